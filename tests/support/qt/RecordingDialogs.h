#pragma once

#include "reports/Dialogs.h"
#include "reports/ReportPreview.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vindora::test {

// The dialogs in force while it lives: records every message box, question, file chooser and
// preview instead of opening it, and answers each from its fields.
class RecordingDialogs : public reports::DialogsReplacement {
public:
    enum class Kind { Error, Information };
    struct Shown {
        Kind kind;
        QString title;
        QString text;
    };

    // The answers.
    bool answer = true; // to every question
    QString nextFile;   // from every file chooser; empty: cancelled
    // Default: the report is built to the end.
    std::function<void(reports::ReportPreview&)> onPreview = [](reports::ReportPreview& p) {
        p.startBuilding();
        p.finishBuilding();
    };

    // What was shown: the message boxes, the questions' texts, the choosers' titles.
    const std::vector<Shown>& shown() const { return m_shown; }
    QStringList texts() const {
        QStringList t;
        for (const Shown& s : m_shown) {
            t << s.text;
        }
        return t;
    }
    const QStringList& questions() const { return m_questions; }
    // Each question's default button, in the order asked.
    const std::vector<Default>& questionDefaults() const { return m_defaults; }
    const QStringList& choosers() const { return m_choosers; }
    int previews() const { return m_previews; }
    void clear() {
        m_shown.clear();
        m_questions.clear();
        m_defaults.clear();
        m_choosers.clear();
        m_previews = 0;
    }

    void showError(QWidget*, const QString& title, const QString& text) override {
        m_shown.push_back({Kind::Error, title, text});
    }
    void showMessage(QWidget*, const QString& title, const QString& text) override {
        m_shown.push_back({Kind::Information, title, text});
    }
    bool ask(QWidget*, const QString&, const QString& text,
             Default defaultButton = Default::Yes) override {
        m_questions << text;
        m_defaults.push_back(defaultButton);
        return answer;
    }
    QString chooseFile(QWidget*, const reports::FileChoice& choice) override {
        m_choosers << choice.title;
        m_lastChoice = choice;
        return nextFile;
    }
    // The last file chooser's request: its suffix and where it started.
    const reports::FileChoice& lastChoice() const { return m_lastChoice; }
    void showPreview(reports::ReportPreview& preview) override {
        ++m_previews;
        onPreview(preview);
    }

private:
    std::vector<Shown> m_shown;
    QStringList m_questions;
    std::vector<Default> m_defaults;
    QStringList m_choosers;
    int m_previews = 0;
    reports::FileChoice m_lastChoice;
};

} // namespace vindora::test
