#pragma once

#include <QString>

class QWidget;

namespace vindora::app {

// The window's message boxes, titled with the program's name, through the dialogs in force
// (reports::Dialogs), so that tests answer them without a modal loop.
class MessageBox {
public:
    static void showError(QWidget* parent, const QString& text);
    static void showMessage(QWidget* parent, const QString& text);
};

} // namespace vindora::app
