/*
 * Asks reports::Dialogs::current() anew for every message and keeps no reference, so the dialogs
 * in force at that moment show it.
 */
#include "app/MessageBox.h"

#include "reports/Dialogs.h"

#include <QApplication>

namespace vindora::app {

void MessageBox::showError(QWidget* parent, const QString& text) {
    reports::Dialogs::current().showError(parent, QApplication::applicationName(), text);
}

void MessageBox::showMessage(QWidget* parent, const QString& text) {
    reports::Dialogs::current().showMessage(parent, QApplication::applicationName(), text);
}

} // namespace vindora::app
