/*
 * Lays out a throwaway office in a temporary folder and runs the real program on it. The registry
 * file, the drives, the case database and the current folder are in place before the Program is
 * constructed, and the Program is destroyed before the folder is left. The tests then drive the
 * window through form() and check the outcome from outside: query() and exec() open the database
 * file over a connection of their own, and the log is read from the memo or from the file. At the
 * end stand the helpers that type text and start a test program.
 */
#include "tests/app/WindowFixture.h"

#include "data/casedb/CaseSchema.h"
#include "data/Unit2.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>

#ifdef _WIN32
#include "data/casedb/OdbcScript.h"
#else
#include <sqlite3.h>
#endif

#include <stdexcept>

namespace vindora::test {

namespace {

#ifndef _WIN32
// Holds one SQLite connection for a scope. Opening without the create flag makes a missing
// database file an error instead of a new empty database.
struct SqliteHandle {
    sqlite3* db = nullptr;
    explicit SqliteHandle(const QString& file) {
        if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK) {
            throw std::runtime_error("cannot open " + file.toStdString());
        }
        // The window has the same file open, so a lock it holds is waited out for up to 5000 ms
        // before a statement fails as busy.
        sqlite3_busy_timeout(db, 5000);
    }
    ~SqliteHandle() { sqlite3_close(db); }
};
#endif

// Replaces the file's content. A short write counts as a failure too, and the bytes go out
// untranslated, so the caller's line ends stay as given.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

void createCaseDatabase(const QString& file, const std::string& fixtureSql) {
    data::casedb::CreateOptions options;
    options.indexes = false; // an office's database may have none
    data::casedb::createCaseDatabase(file.toStdString(), options, fixtureSql);
}

} // namespace

WindowFixture::WindowFixture(const std::string& fixtureSql)
    : WindowFixture(fixtureSql, Options{}) {}

WindowFixture::WindowFixture(const std::string& fixtureSql, const Options& options) {
    QDir root(folder());
    root.mkpath(QStringLiteral("registry"));
    // The working folders exist, as after an earlier start: start-up logs nothing.
    root.mkpath(QStringLiteral("drives/c/ceedata/out"));
    root.mkpath(QStringLiteral("drives/c/ceedata/in"));
    root.mkpath(QStringLiteral("tavrex"));
    qputenv("VINDORA_REGISTRY", root.filePath(QStringLiteral("registry")).toUtf8());
    qputenv("VINDORA_DRIVES", root.filePath(QStringLiteral("drives")).toUtf8());
    // Read before the folder changes, because the destructor goes back to it.
    m_previousFolder = QDir::currentPath();
    QDir::setCurrent(folder());

    // Without a database the tavrex folder still exists and the registry still names it; just
    // data.mdb is absent.
    if (options.database) {
        createCaseDatabase(databaseFile(), fixtureSql);
    }
    QByteArray reg = "Windows Registry Editor Version 5.00\r\n\r\n"
                     "[HKEY_CURRENT_USER\\SOFTWARE\\Tavrex98]\r\n";
    // The path comes with forward slashes, so it needs no doubling of backslashes inside the
    // quoted value. The bailiff number below goes in as it is and must hold no quote or backslash.
    reg += "\"DATA\"=\"" + root.filePath(QStringLiteral("tavrex")).toUtf8() + "\"\r\n";
    reg += "\"CisloExekutora\"=\"" + QByteArray::fromStdString(options.bailiffNumber) + "\"\r\n";
    writeFile(registryFile(), reg);

    m_program = std::make_unique<app::Program>();
    if (options.show) {
        form().show();
        // Lets the events posted by showing the window be handled before the test's first step.
        QCoreApplication::processEvents();
    }
}

void WindowFixture::restart() {
    // Reset first: assigning the new Program directly would construct it while the old one still
    // had its window and data module. The folder, the environment and the database stay as the
    // earlier run left them.
    m_program.reset();
    m_program = std::make_unique<app::Program>();
    form().show();
    QCoreApplication::processEvents();
}

// The program goes while its folder is still there and still current. The current folder is then
// moved away, since m_dir is destroyed after this body and Windows does not remove a folder that
// is a process's current one.
WindowFixture::~WindowFixture() {
    m_program.reset();
    QDir::setCurrent(m_previousFolder);
}

QString WindowFixture::databaseFile() const {
    return QDir(folder()).filePath(QStringLiteral("tavrex/data.mdb"));
}

QString WindowFixture::registryFile() const {
    return QDir(folder()).filePath(QStringLiteral("registry/HKEY_CURRENT_USER.reg"));
}

// An empty memo gives a list with one empty string, not an empty list, so last() can be called on
// the result.
QStringList WindowFixture::memoLines() const {
    return m_program->window().Memo1->toPlainText().split(QLatin1Char('\n'));
}

bool WindowFixture::logFileExists() const {
    return QFile::exists(logFile());
}

QByteArray WindowFixture::logFileBytes() const {
    QFile f(logFile());
    // A missing file and an empty one both give an empty array; logFileExists() tells them apart.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

#ifdef _WIN32
// The Windows build has no SQLite library: the fixture's own connection goes through the SQLite
// ODBC driver, as the window's does.
std::vector<std::vector<QVariant>> WindowFixture::query(const std::string& sql) const {
    data::casedb::OdbcScriptDb db(databaseFile().toStdString(), false);
    auto st = db.engine().prepare(sql);
    std::vector<std::vector<QVariant>> rows;
    while (st->step()) {
        std::vector<QVariant> row;
        for (int i = 0; i < st->columnCount(); ++i) {
            const data::Value v = st->column(i);
            // Gives the same QVariant types as the SQLite branch below: null, qlonglong, QString
            // or double.
            if (v.isNull())
                row.emplace_back();
            else if (v.isInteger())
                row.emplace_back(static_cast<qlonglong>(v.integer()));
            else if (v.isText())
                row.emplace_back(QString::fromStdString(v.text()));
            else
                row.emplace_back(v.real());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void WindowFixture::exec(const std::string& sql) const {
    data::casedb::OdbcScriptDb db(databaseFile().toStdString(), false);
    db.exec(sql);
}
#else
std::vector<std::vector<QVariant>> WindowFixture::query(const std::string& sql) const {
    SqliteHandle h(databaseFile());
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h.db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(h.db));
    }
    std::vector<std::vector<QVariant>> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<QVariant> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_NULL:
                // A database NULL becomes an invalid QVariant, which differs from an empty string
                // when variants are compared.
                row.emplace_back();
                break;
            case SQLITE_INTEGER:
                row.emplace_back(static_cast<qlonglong>(sqlite3_column_int64(st, i)));
                break;
            case SQLITE_FLOAT:
                row.emplace_back(sqlite3_column_double(st, i));
                break;
            default:
                row.emplace_back(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
            }
        }
        rows.push_back(std::move(row));
    }
    // Must come before h goes out of scope: sqlite3_close refuses to close a connection that still
    // has an open statement.
    sqlite3_finalize(st);
    return rows;
}

// Runs every statement in the string, unlike query(), which compiles just the first.
void WindowFixture::exec(const std::string& sql) const {
    SqliteHandle h(databaseFile());
    char* err = nullptr;
    if (sqlite3_exec(h.db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        // The message is copied before SQLite's buffer is freed, because the exception outlives
        // it.
        const std::string msg = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(msg);
    }
}

#endif

void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            // A line break goes as the Return key, the way a user enters it, and not as a
            // character.
            QTest::keyClick(widget, Qt::Key_Return);
            continue;
        }
        // The key code says nothing here; the character travels as the event's text. sendEvent
        // delivers at once, so the events can live on the stack.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QCoreApplication::sendEvent(widget, &release);
    }
}

int runWindowTests(int argc, char** argv, QObject& tests) {
    // Has to be set before the Application is constructed, because Qt picks its platform plugin
    // there. A platform already named in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    app::Application application(argc, argv);
    // The tests close windows and go on.
    application.setQuitOnLastWindowClosed(false);
    return QTest::qExec(&tests, argc, argv);
}

} // namespace vindora::test
