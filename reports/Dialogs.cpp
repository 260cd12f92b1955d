#include "reports/Dialogs.h"

#include "reports/ReportPreview.h"

#include <QFileDialog>
#include <QMessageBox>

namespace vindora::reports {

namespace {

Dialogs*& replacement() {
    static Dialogs* inForce = nullptr;
    return inForce;
}

} // namespace

Dialogs& Dialogs::current() {
    if (Dialogs* d = replacement())
        return *d;
    static Dialogs real;
    return real;
}

void Dialogs::showError(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

void Dialogs::showMessage(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

bool Dialogs::ask(QWidget* parent, const QString& title, const QString& text,
                  Default defaultButton) {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 defaultButton == Default::No
                                     ? QMessageBox::No
                                     : QMessageBox::Yes) == QMessageBox::Yes;
}

QString Dialogs::chooseFile(QWidget* parent, const QString& title, const QString& filter,
                            bool save) {
    return save ? QFileDialog::getSaveFileName(parent, title, QString(), filter)
                : QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

void Dialogs::showPreview(ReportPreview& preview) {
    preview.startBuilding();
    preview.exec();
}

DialogsReplacement::DialogsReplacement() : m_previous(replacement()) {
    replacement() = this;
}

DialogsReplacement::~DialogsReplacement() {
    replacement() = m_previous;
}

} // namespace vindora::reports
