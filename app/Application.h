#pragma once

#include <QApplication>

namespace vindora::app {

// The application object of the window. Qt shows nothing for an exception that leaves an event
// handler, so every error that reaches the event loop is caught here, once, and shown in the
// error box; the window stays as the handler left it.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace vindora::app
