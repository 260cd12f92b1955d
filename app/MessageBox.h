#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace vindora::app {

enum class MessageBoxKind {
    Error,       // the error box of an error that reached the event loop
    Information, // a plain message (the start-up's database-open failure)
};

// Every message box of the window goes through here, so that tests can answer them without a
// modal loop.
class MessageBox {
public:
    using Handler = std::function<void(QWidget* parent, MessageBoxKind kind, const QString& text)>;

    static void showError(QWidget* parent, const QString& text);
    static void showMessage(QWidget* parent, const QString& text);

    // Replaces the real, modal QMessageBox; an empty handler restores it. Returns the previous.
    static Handler setHandler(Handler handler);
};

} // namespace vindora::app
