#include "app/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace vindora::app {

namespace {

MessageBox::Handler& handler() {
    static MessageBox::Handler h;
    return h;
}

void show(QWidget* parent, MessageBoxKind kind, const QString& text) {
    if (handler()) {
        handler()(parent, kind, text);
        return;
    }
    const QString title = QApplication::applicationDisplayName();
    if (kind == MessageBoxKind::Error) {
        QMessageBox::critical(parent, title, text);
    } else {
        QMessageBox::information(parent, title, text);
    }
}

} // namespace

void MessageBox::showError(QWidget* parent, const QString& text) {
    show(parent, MessageBoxKind::Error, text);
}

void MessageBox::showMessage(QWidget* parent, const QString& text) {
    show(parent, MessageBoxKind::Information, text);
}

MessageBox::Handler MessageBox::setHandler(Handler h) {
    Handler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}

} // namespace vindora::app
