#pragma once

#include <QApplication>

#include <functional>

namespace vindora::app {

// The application object of the window. Qt shows nothing for an error that leaves a handler,
// and an exception must not unwind through Qt's signal delivery, so every handler of the window
// runs through guard(), and notify() catches whatever else reaches the event loop. Both show
// the error box with the error's message; the window stays as the handler left it.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs a handler; an error it throws is shown in the error box and goes no further.
    static void guard(const std::function<void()>& handler) noexcept;
};

} // namespace vindora::app
