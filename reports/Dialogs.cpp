/*
 * Shows the program's message boxes, file chooser and preview through Qt's modal dialogs, unless a
 * substitute is in force. One static pointer decides: current() reads it on each call, a
 * DialogsReplacement sets it when constructed and puts the earlier value back when destroyed.
 */
#include "reports/Dialogs.h"

#include "reports/ReportPreview.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace vindora::reports {

namespace {

// Returns the pointer by reference so that the replacement's constructor and destructor can assign
// through it; null means the real dialogs.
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

QString Dialogs::chooseFile(QWidget* parent, const FileChoice& choice) {
    QFileDialog dlg(parent, choice.title, QString(), choice.filter);
    dlg.setAcceptMode(choice.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(choice.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The dialog adds the suffix before its replace question, not the caller after it.
    dlg.setDefaultSuffix(choice.suffix);
    const QFileInfo start(choice.startPath);
    // "/tmp/out.pdf" opens /tmp with out.pdf filled in, an existing folder opens with no name, and
    // an empty path leaves the start to Qt.
    if (!choice.startPath.isEmpty()) {
        if (start.isDir()) {
            dlg.setDirectory(choice.startPath);
        } else {
            dlg.setDirectory(start.absolutePath());
            dlg.selectFile(start.fileName());
        }
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().constFirst();
}

void Dialogs::showPreview(ReportPreview& preview) {
    // Must come first, since exec() returns only once the preview is closed.
    preview.startBuilding();
    preview.exec();
}

// The initializer reads the old pointer before the body overwrites it.
DialogsReplacement::DialogsReplacement() : m_previous(replacement()) {
    replacement() = this;
}

DialogsReplacement::~DialogsReplacement() {
    // Replacements must end in reverse order: with A then B, B restores A and A restores null.
    replacement() = m_previous;
}

} // namespace vindora::reports
