#pragma once

#include <QString>

class QWidget;

namespace vindora::reports {

class ReportPreview;

struct FileChoice {
    QString title;
    QString filter;
    bool save = false;
    QString suffix;    // added to a name typed without one ("pdf")
    QString startPath; // the folder, or the folder and a suggested name
};

// Every message box, question, file chooser and modal preview of the program (the window, the
// report launchers, the preview) goes through the dialogs in force, so that a test answers them
// without a modal loop and sees what was shown. The reports are the lowest layer with widgets,
// so the seam lives here and the window uses it too.
class Dialogs {
public:
    Dialogs() = default;
    virtual ~Dialogs() = default;
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;

    // The innermost DialogsReplacement alive, else the real, modal dialogs.
    static Dialogs& current();

    virtual void showError(QWidget* parent, const QString& title, const QString& text);
    virtual void showMessage(QWidget* parent, const QString& title, const QString& text);
    enum class Default { Yes, No };
    // A question box with Yes and No, the default the button that Return presses (No before
    // what cannot be undone); true for Yes, false for No or closed.
    virtual bool ask(QWidget* parent, const QString& title, const QString& text,
                     Default defaultButton = Default::Yes);
    // The file to open or save as; empty when the chooser was cancelled. A file to save gets
    // the suffix before the chooser asks whether to replace it, so the question sees the name
    // that will be written.
    virtual QString chooseFile(QWidget* parent, const FileChoice& choice);
    // Starts building the report and runs the preview modal; returns when it is closed.
    virtual void showPreview(ReportPreview& preview);
};

// Dialogs that are in force while they live (a test's, which record and answer); the dialogs
// in force before come back when they end.
class DialogsReplacement : public Dialogs {
public:
    DialogsReplacement();
    ~DialogsReplacement() override;

private:
    Dialogs* m_previous;
};

} // namespace vindora::reports
