#pragma once

#include "app/Application.h"
#include "app/Program.h"
#include "tests/support/Files.h"
#include "tests/support/qt/RecordingDialogs.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <string>
#include <vector>

namespace vindora::test {

// One main window over a fixture case database, in a folder of its own: the registry, the
// drives and the current folder (where Vindora.log goes) all lie in it.
class WindowFixture {
public:
    struct Options {
        bool show = true;
        bool database = true; // false: "DATA" points at a folder without a case database
        std::string bailiffNumber = "092";
    };

    explicit WindowFixture(const std::string& fixtureSql);
    WindowFixture(const std::string& fixtureSql, const Options& options);
    ~WindowFixture();
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    app::TForm1& form() { return m_program->window(); }
    app::ProgramState& state() { return m_program->state(); }
    // A new start of the program on the same folder: a new window and data module.
    void restart();
    RecordingDialogs& boxes() { return m_boxes; }

    QString folder() const { return QString::fromStdString(m_dir.path().generic_string()); }
    QString databaseFile() const;
    QString logFile() const { return QDir(folder()).filePath(QStringLiteral("Vindora.log")); }
    QString registryFile() const;

    // The log lines as the window shows them.
    QStringList memoLines() const;
    // Vindora.log as saved: decoded from Windows-1250; empty list when the file is missing.
    bool logFileExists() const;
    QByteArray logFileBytes() const;

    // Straight to the case database file, beside the window's own connection.
    std::vector<std::vector<QVariant>> query(const std::string& sql) const;
    void exec(const std::string& sql) const;

private:
    // Under $VINDORA_TEST_TMP on Windows, as given: under wine the SQLite ODBC driver is the
    // host's and needs a host path, which QTemporaryDir would turn into one on drive Z:.
    TempDir m_dir{"vindora-window"};
    QString m_previousFolder;
    RecordingDialogs m_boxes;
    std::unique_ptr<app::Program> m_program;
};

// Types text the way a user does, one key event with its text per character (QTest::keyClicks
// cannot send letters outside Latin-1).
void typeText(QWidget* widget, const QString& text);

// The application object of the window tests, with the offscreen platform.
int runWindowTests(int argc, char** argv, QObject& tests);

} // namespace vindora::test
