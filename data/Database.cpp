/*
 * Opens a case database with an engine picked from the file's first bytes, and runs UPDATE
 * statements and schema changes on it. open() builds a chain: the engine, a catalog over it and a
 * row source over one of the two; close() takes the chain down in reverse, and the connection
 * settings can be changed only while it is down. execute() parses Jet SQL, binds its names to
 * columns or parameters and writes inside a savepoint of its own. It opens the database when
 * needed, whereas the transaction calls go straight to the engine and throw if there is none.
 */
#include "data/Database.h"

#include "data/CachedRows.h"
#include "data/CaseFold.h"
#include "data/Catalog.h"
#include "data/Error.h"
#include "data/FileIdentity.h"
#include "data/JetSql.h"
#include "data/PlainRows.h"
#include "data/Select.h"
#ifdef VINDORA_WITH_SQLITE
#include "data/SqliteEngine.h"
#endif
#include "data/OdbcEngine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vindora::data {

// The order of engine, catalog and rows matters: members are destroyed in reverse, so the row
// source and the catalog go before the engine they were built on.
struct Database::Impl {
    std::string path;
    std::string engineVersion = "3.6";
    std::string systemDatabase = "system.mdb";
    std::string userName = "admin";
    std::string password;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Catalog> catalog;
    std::unique_ptr<RowSource> rows;
    int execCounter = 0;
    int lockTimeoutMs = defaultLockTimeout();
    std::optional<FileIdentity> opened; // the file the connection opened
    std::string head;                   // its first bytes, which say what kind of database it is

    static int defaultLockTimeout() {
        // Tests of locks wait milliseconds, not the seconds an office's other programs need.
        if (const char* v = std::getenv("VINDORA_LOCK_TIMEOUT_MS")) {
            char* end = nullptr;
            const long ms = std::strtol(v, &end, 10);
            // The whole text must be a number from 0 to 600000 (ten minutes); "", "500ms" or an
            // overflowing value falls back to the engine's default.
            if (end != v && *end == '\0' && ms >= 0 && ms <= 600000)
                return static_cast<int>(ms);
        }
        return Engine::kDefaultLockTimeoutMs;
    }
};

namespace {

// A value of an ODBC connection string, braced when it holds ";", "{" or "}" (a password may),
// so that it cannot end the value or add an attribute.
std::string connectionValue(const std::string& v) {
    // Spaces at either end call for braces too. Inside them a closing brace is doubled, so "a}b"
    // becomes "{a}}b}".
    if (v.find_first_of(";{}") == std::string::npos &&
        (v.empty() || (v.front() != ' ' && v.back() != ' ')))
        return v;
    std::string s = "{";
    for (char c : v) {
        s += c;
        if (c == '}')
            s += '}';
    }
    return s + "}";
}

// Keeps the trailing separator so that a file name can be appended directly; a path without a
// folder gives "", which leaves the appended name relative.
std::string folderOf(const std::string& path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Accepts both kinds of slash and a drive prefix such as "C:", whatever platform the program runs
// on.
bool isAbsolute(const std::string& p) {
    return (!p.empty() && (p[0] == '/' || p[0] == '\\')) || (p.size() >= 2 && p[1] == ':');
}

// VINDORA_TEST_ENGINE=odbc opens a SQLite case database through the ODBC driver manager and
// the SQLite ODBC driver, so that the tests and benchmarks run the ODBC engine; "odbc-journal"
// does the same without the driver's savepoints, as on a Jet driver.
std::unique_ptr<Engine> sqliteThroughOdbc(const std::string& path, const char* mode,
                                          int lockTimeoutMs) {
    {
        // Opening for reading and writing changes nothing in the file and does not create a
        // missing one, so it tests write access before the driver is involved. The block closes
        // the stream again before the engine connects.
        std::fstream w(path, std::ios::binary | std::ios::in | std::ios::out);
        if (!w)
            throw DatabaseError("databázu spisov " + path +
                                " možno iba čítať: zápis do nej nie je dovolený");
    }
    OdbcEngine::Options options;
    if (std::strcmp(mode, "odbc-journal") == 0)
        options.savepoints = OdbcEngine::Savepoints::Journal;
    return std::make_unique<OdbcEngine>("Driver=SQLite3;Database=" + connectionValue(path) +
                                            ";Timeout=" + std::to_string(lockTimeoutMs) + ";",
                                        path, options);
}

// The engine is chosen by the file's first bytes.
std::unique_ptr<Engine> openEngine(const std::string& path, const std::string& systemDatabase,
                                   const std::string& userName, const std::string& password,
                                   int lockTimeoutMs) {
    // A FIFO would hold the open until something writes into it, a device or a folder is no
    // database either: only a regular file (or a link to one) is opened.
    std::error_code ec;
    const auto status =
        std::filesystem::status(std::filesystem::path(std::u8string(path.begin(), path.end())), ec);
    // status() follows links, so the target's type counts. A missing file passes on purpose: the
    // open below then reports the system's own reason.
    if (!ec && std::filesystem::exists(status) &&
        status.type() != std::filesystem::file_type::regular)
        throw DatabaseError("databázu spisov " + path + " nemožno otvoriť: nie je to súbor, ale " +
                            (status.type() == std::filesystem::file_type::directory
                                 ? "priečinok"
                                 : "špeciálny súbor (zariadenie, rúra alebo soket)"));
    // Cleared first, so that an error left over from an earlier call is not reported as the reason
    // for this failure.
    errno = 0;
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        const int error = errno;
        throw DatabaseError("databázu spisov " + path + " nemožno otvoriť: " +
                            (error ? std::strerror(error) : "súbor sa nedá čítať"));
    }
    char head[32] = {};
    f.read(head, sizeof head);
    const auto got = f.gcount();
    f.close();
    // The 16 bytes compared are the 15 characters and the terminating zero of the literal; the
    // test of got keeps a shorter file from matching.
    if (got >= 16 && std::memcmp(head, "SQLite format 3", 16) == 0) {
        const char* mode = std::getenv("VINDORA_TEST_ENGINE");
        // The prefix test admits "odbc" and "odbc-journal"; sqliteThroughOdbc tells them apart.
        if (mode && std::strncmp(mode, "odbc", 4) == 0)
            return sqliteThroughOdbc(path, mode, lockTimeoutMs);
#ifdef VINDORA_WITH_SQLITE
        return std::make_unique<SqliteEngine>(path, lockTimeoutMs);
#else
        return sqliteThroughOdbc(path, "odbc", lockTimeoutMs);
#endif
    }
    // The signature starts at offset 4 and is 15 bytes long, hence at least 19 bytes must have
    // been read.
    if (got >= 19 && std::memcmp(head + 4, "Standard Jet DB", 15) == 0) {
        for (const char* driver :
             {"Microsoft Access Driver (*.mdb)", "Microsoft Access Driver (*.mdb, *.accdb)"}) {
            // The first installed driver is used. If connecting through it throws, the error goes
            // to the caller and the second name is not tried.
            if (!OdbcEngine::driverInstalled(driver))
                continue;
            std::string system = systemDatabase;
            // A relative system database is looked for beside the case database, not in the
            // working directory: "system.mdb" with "/data/a.mdb" becomes "/data/system.mdb". An
            // empty name leaves SystemDB out of the connection string.
            if (!system.empty() && !isAbsolute(system))
                system = folderOf(path) + system;
            std::string cs =
                std::string("Driver={") + driver + "};DBQ=" + connectionValue(path) + ";";
            if (!system.empty())
                cs += "SystemDB=" + connectionValue(system) + ";";
            cs += "UID=" + connectionValue(userName) + ";PWD=" + connectionValue(password) + ";";
            // The caller reports the reason (start-up prints it once).
            return std::make_unique<OdbcEngine>(cs, path);
        }
        throw DatabaseError("databázu spisov " + path +
                            " nemožno otvoriť: je to databáza Jet a nie je nainštalovaný "
                            "žiadny ovládač ODBC pre Access");
    }
    throw DatabaseError("databázu spisov " + path +
                        " nemožno otvoriť: súbor nie je databáza spisov");
}

// The bytes that chose the engine (the SQLite and the Jet header both lie in them).
constexpr std::size_t kHeadBytes = 16;

std::string fileHead(const std::string& path) {
    std::ifstream f(std::filesystem::path(std::u8string(path.begin(), path.end())),
                    std::ios::binary);
    std::string head(kHeadBytes, '\0');
    f.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A short file yields just the bytes it has, and one that cannot be opened yields an empty
    // string, so truncation shows up as a difference when checkFileUnchanged compares heads.
    head.resize(f ? head.size()
                  : static_cast<std::size_t>(std::max<std::streamsize>(0, f.gcount())));
    return head;
}

// Shared by the setters: open() reads the settings once, so a change made while connected would
// not reach the running engine.
[[noreturn]] void failOpen(const char* what) {
    throw DatabaseError(std::string(what) + " can only be set while the database is closed");
}

} // namespace

Database::Database() : m_d(std::make_unique<Impl>()) {}
Database::~Database() = default;

void Database::setPath(std::string path) {
    if (connected())
        failOpen("the database file");
    m_d->path = std::move(path);
}
const std::string& Database::path() const {
    return m_d->path;
}
void Database::setEngineVersion(std::string v) {
    if (connected())
        failOpen("the engine version");
    m_d->engineVersion = std::move(v);
}
void Database::setSystemDatabase(std::string v) {
    if (connected())
        failOpen("the system database");
    m_d->systemDatabase = std::move(v);
}
void Database::setUserName(std::string v) {
    if (connected())
        failOpen("the user name");
    m_d->userName = std::move(v);
}
void Database::setPassword(std::string v) {
    if (connected())
        failOpen("the password");
    m_d->password = std::move(v);
}

void Database::setLockTimeout(int milliseconds) {
    if (connected())
        failOpen("the lock timeout");
    // A negative timeout counts as 0. The value set here replaces the one taken from the
    // environment.
    m_d->lockTimeoutMs = milliseconds < 0 ? 0 : milliseconds;
}
int Database::lockTimeout() const {
    return m_d->lockTimeoutMs;
}

// Calling this while connected does nothing, which lets execute() call it each time. If openEngine
// throws, the engine stays null, so connected() remains false and the settings can still be
// corrected.
void Database::open() {
    if (connected())
        return;
    if (m_d->path.empty())
        throw DatabaseError("databázu spisov nemožno otvoriť: nie je zadaný jej súbor");
    const RowSource::Kind rows = rowSourceOfEnvironment();
    m_d->engine = openEngine(m_d->path, m_d->systemDatabase, m_d->userName, m_d->password,
                             m_d->lockTimeoutMs);
    m_d->catalog = std::make_unique<Catalog>(*m_d->engine);
    // PlainRows works on the engine directly, while CachedRows goes through the catalog, so the
    // catalog has to exist first.
    if (rows == RowSource::Kind::Plain)
        m_d->rows = std::make_unique<PlainRows>(*m_d->engine);
    else
        m_d->rows = std::make_unique<CachedRows>(*m_d->catalog);
    // Identity and head are recorded together as the reference that checkFileUnchanged compares
    // with later.
    m_d->opened = fileIdentity(m_d->path);
    m_d->head = fileHead(m_d->path);
}

// Goes from the outside in. The identity reveals a deleted file or another one put under the same
// path; a program that overwrites the file in place keeps its identity, so the head is compared
// next; damage beyond the first bytes is left to the engine's own check.
void Database::checkFileUnchanged() const {
    if (!m_d->engine || !m_d->opened)
        return; // nothing opened, or a file the system cannot tell apart
    const std::optional<FileIdentity> now = fileIdentity(m_d->path);
    if (!now)
        throw DatabaseError("databázu spisov " + m_d->path + " počas exportu niekto zmazal");
    if (*now != *m_d->opened)
        throw DatabaseError("databázu spisov " + m_d->path + " počas exportu nahradil iný súbor");
    if (fileHead(m_d->path) != m_d->head)
        throw DatabaseError("databázu spisov " + m_d->path +
                            " počas exportu prepísal alebo skrátil iný program");
    m_d->engine->checkFileIntact();
}

void Database::close() {
    // The dependents go first, since they hold on to the engine. Settings and path stay, so open()
    // can connect again, and closing twice is harmless.
    m_d->rows.reset();
    m_d->catalog.reset();
    m_d->engine.reset();
}

bool Database::connected() const {
    return m_d->engine != nullptr;
}

// This and the next two accessors throw rather than open the database. The references they return
// end with close().
Engine& Database::engine() {
    if (!m_d->engine)
        throw DatabaseError("databáza spisov nie je otvorená");
    return *m_d->engine;
}

Catalog& Database::catalog() {
    if (!m_d->catalog)
        throw DatabaseError("databáza spisov nie je otvorená");
    return *m_d->catalog;
}

RowSource& Database::rows() {
    if (!m_d->rows)
        throw DatabaseError("databáza spisov nie je otvorená");
    return *m_d->rows;
}

// Returns the name as the catalog has it, which may differ from the caller's spelling.
std::string Database::fieldName(const std::string& table, const std::string& field) {
    const TableInfo& t = catalog().table(table);
    return t.columns[static_cast<std::size_t>(t.require(field))].name;
}

void Database::createBooleanField(const std::string& table, const std::string& field) {
    const TableInfo& t = catalog().table(table);
    if (t.find(field) >= 0)
        throw DatabaseError("column " + field + " of table " + t.name + " already exists");
    // Copied because t refers into the catalog, which is invalidated below before the name is used
    // for the last time.
    const std::string name = t.name;
    engine().addBooleanColumn(name, field);
    catalog().invalidate();
    // Given after invalidate(), so that dropping the old schema cannot drop the hint as well.
    catalog().hintKind(name, field, FieldType::Boolean);
}

namespace {

// The two vectors mirror each other: slotOf[columns[s]] == s for each read slot s. The table
// belongs to the catalog and must outlive this.
struct Bound {
    const TableInfo* table;
    std::vector<int> columns; // table column index per read slot
    std::vector<int> slotOf;  // table column -> read slot, -1 when not read
};

// Rewrites the expression in place, pointing column references at slots of the row to be read. A
// column takes precedence over a parameter of the same name; a name qualified with something other
// than this table can only be a parameter.
void bindUpdate(jet::Expr* e, Bound& b, const std::vector<std::pair<std::string, Value>>& params) {
    jet::forEachColumn(e, [&](jet::Expr& c) {
        const int col = c.qualifier.empty() || foldCase(c.qualifier) == foldCase(b.table->name)
                            ? b.table->find(c.name)
                            : -1;
        if (col >= 0) {
            // A slot is given at first use and shared afterwards. Reading columns 2, 0 and 2 of a
            // three-column table leaves columns = {2, 0} and slotOf = {1, -1, 0}.
            if (b.slotOf[static_cast<std::size_t>(col)] < 0) {
                b.slotOf[static_cast<std::size_t>(col)] = static_cast<int>(b.columns.size());
                b.columns.push_back(col);
            }
            c.source = 0;
            c.column = b.slotOf[static_cast<std::size_t>(col)];
            c.kind = b.table->kinds[static_cast<std::size_t>(col)];
            return;
        }
        if (bindParameter(c, params))
            return;
        throw DatabaseError("column or parameter " + c.name + " is unknown in table " +
                            b.table->name);
    });
}

// A literal never touches row, which is why execute() may pass an empty one for constant
// assignments. Anything but a literal or a column is evaluated as a condition giving 1, 0 or, when
// Unknown, NULL.
Value evaluateAssignment(const jet::Expr& e, const std::vector<Value>& row, bool boolean) {
    Value v;
    if (e.op == jet::Op::Literal)
        v = e.literal;
    else if (e.op == jet::Op::Column)
        v = row[static_cast<std::size_t>(e.column)];
    else {
        // A single source, matching the source number 0 that bindUpdate writes into the columns.
        const std::vector<Value>* rows[] = {&row};
        const jet::Truth t = jet::evaluate(e, jet::RowContext{rows});
        v = t == jet::Truth::Unknown ? Value() : Value(t == jet::Truth::True ? 1 : 0);
    }
    if (boolean) {
        // A Jet Yes/No column cannot hold NULL: assigning NULL stores False.
        if (v.isNull())
            return Value(0);
        // Reduces whatever counts as true to 1, so that the column holds nothing but 0 and 1.
        const jet::JValue j = jet::columnValue(v, jet::Kind::Boolean);
        return Value(j.boolean ? 1 : 0);
    }
    return v;
}

} // namespace

long long Database::execute(const std::string& jetSql,
                            const std::vector<std::pair<std::string, Value>>& params) {
    // Parsed before open(), so a statement that is malformed or no UPDATE fails without
    // connecting.
    jet::Statement parsed = jet::parseStatement(jetSql);
    auto* u = std::get_if<jet::UpdateStatement>(&parsed);
    if (!u)
        throw DatabaseError("not an action query: " + jetSql);
    open();
    Catalog& cat = catalog();
    const TableInfo& t = cat.table(u->table);
    Bound b{&t, {}, std::vector<int>(t.columns.size(), -1)};
    // Runs parallel to u->assignments: entry i is the column that assignment i writes and the
    // placeholder i + 1 in the SQL.
    std::vector<int> targets;
    bool constant = true;
    for (auto& [column, expr] : u->assignments) {
        targets.push_back(t.require(column));
        bindUpdate(expr.get(), b, params);
        // Looked at after binding, so it judges the expression in its bound form.
        if (expr->op != jet::Op::Literal)
            constant = false;
    }
    bindUpdate(u->where.get(), b, params);

    std::string set;
    for (std::size_t i = 0; i < targets.size(); ++i)
        set += (i ? ", " : "") +
               engine().quoteIdentifier(t.columns[static_cast<std::size_t>(targets[i])].name) +
               " = ?";

    // Fail-on-error: the statement runs inside a savepoint, so one failing row leaves no row
    // changed.
    const std::string sp = "vindora_execute_" + std::to_string(++m_d->execCounter);
    Engine& eng = engine();
    eng.savepoint(sp);
    try {
        long long changed = 0;
        const std::vector<Value> none;
        // With no condition and nothing but literals the rows need not be read: one UPDATE covers
        // the table and the engine counts the changes.
        if (!u->where && constant) {
            auto st = eng.prepare("UPDATE " + t.quotedName + " SET " + set);
            for (std::size_t i = 0; i < targets.size(); ++i)
                st->bind(static_cast<int>(i) + 1,
                         evaluateAssignment(*u->assignments[i].second, none,
                                            t.booleans[static_cast<std::size_t>(targets[i])]));
            st->step();
            changed = st->changes();
        } else {
            // The rows the condition admits, with the columns read; every row is tried before
            // the first is written.
            std::vector<std::vector<Value>> rows;
            std::vector<std::int64_t> ids;
            // Reading finishes before writing starts, so the updates cannot influence which rows
            // the scan finds. "this->" is needed because the local rows hides the method.
            this->rows().scan(
                t, b.columns, u->where.get(),
                [&](std::vector<Value>& row, std::int64_t id) {
                    rows.push_back(std::move(row));
                    ids.push_back(id);
                },
                RowSource::ScanFor::Update);
            // Rows are addressed by their row id, so the condition is not evaluated a second time
            // after earlier rows have changed.
            auto st = eng.prepare("UPDATE " + t.quotedName + " SET " + set + " WHERE " + t.rowId +
                                  " = ?");
            for (std::size_t r = 0; r < rows.size(); ++r) {
                st->reset();
                // The values come from the row as it was read, so SET A = B, B = A swaps the two
                // columns.
                for (std::size_t i = 0; i < targets.size(); ++i)
                    st->bind(static_cast<int>(i) + 1,
                             evaluateAssignment(*u->assignments[i].second, rows[r],
                                                t.booleans[static_cast<std::size_t>(targets[i])]));
                // The row id follows the assignments: with two targets it is parameter 3.
                st->bind(static_cast<int>(targets.size()) + 1, Value(ids[r]));
                st->step();
                ++changed;
            }
        }
        eng.release(sp);
        return changed;
    } catch (...) {
        // Rolling back undoes the changes but keeps the savepoint, so it is released as well. An
        // error during this cleanup is swallowed, so that the caller sees the one that caused it.
        try {
            eng.rollbackTo(sp);
            eng.release(sp);
        } catch (...) {
        }
        throw;
    }
}

void Database::beginTransaction() {
    engine().begin();
}
void Database::beginWriteTransaction() {
    engine().beginWrite();
}
void Database::commit() {
    engine().commit();
}
void Database::rollback() {
    engine().rollback();
}
// Answers false when the database is closed, where the other transaction calls throw.
bool Database::inTransaction() const {
    return m_d->engine && m_d->engine->inTransaction();
}
void Database::savepoint(const std::string& name) {
    engine().savepoint(name);
}
void Database::releaseSavepoint(const std::string& name) {
    engine().release(name);
}
// Can be run repeatedly, since columns already present are left alone.
void Database::addMarkColumns() {
    static constexpr struct {
        const char* table;
        const char* column;
    } kMarkColumns[] = {
        {"Register", "CEENAR"},
        {"Register", "CEEUK"},
        {"Kniha úkonov", "CEEODKLAD"},
    };
    for (const auto& c : kMarkColumns) {
        bool present = true;
        try {
            fieldName(c.table, c.column);
        } catch (const std::exception&) {
            present = false; // whatever the reason
        }
        if (!present)
            createBooleanField(c.table, c.column);
    }
}

// The savepoint remains after the rollback; releaseSavepoint ends it.
void Database::rollbackToSavepoint(const std::string& name) {
    engine().rollbackTo(name);
}

} // namespace vindora::data
