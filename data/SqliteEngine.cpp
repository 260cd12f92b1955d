#include "data/SqliteEngine.h"

#include "data/CaseFold.h"
#include "data/Error.h"
#include "data/RowBlob.h"
#include "data/StoredValue.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vindora::data {

namespace {

// The engine's message, or for a database that another program holds locked one that says so
// in the user's language, with the database's file and what to do.
[[noreturn]] void throwFailure(sqlite3* db, int rc, const std::string& message) {
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        const char* file = sqlite3_db_filename(db, "main");
        throw DatabaseLockedError(std::string(file ? file : ""));
    }
    throw DatabaseError(message);
}

} // namespace

class SqliteStatement : public Statement {
public:
    SqliteStatement(sqlite3* db, const std::string& sql) : m_db(db) {
        const int rc =
            sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &m_st, nullptr);
        if (rc != SQLITE_OK) {
            const std::string msg = sqlite3_errmsg(db);
            sqlite3_finalize(m_st);
            m_st = nullptr;
            throwFailure(db, rc, msg + " (in: " + sql + ")");
        }
    }
    ~SqliteStatement() override { sqlite3_finalize(m_st); }

    void bind(int index, const Value& v) override {
        int rc;
        if (v.isNull())
            rc = sqlite3_bind_null(m_st, index);
        else if (v.isInteger())
            rc = sqlite3_bind_int64(m_st, index, v.integer());
        else if (v.isReal())
            rc = sqlite3_bind_double(m_st, index, v.real());
        else
            rc = sqlite3_bind_text(m_st, index, v.text().data(), static_cast<int>(v.text().size()),
                                   SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            throw DatabaseError(sqlite3_errmsg(m_db));
    }
    bool step() override {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE) {
            m_changes = sqlite3_changes64(m_db);
            return false;
        }
        const std::string msg = sqlite3_errmsg(m_db);
        sqlite3_reset(m_st);
        throwFailure(m_db, rc, msg);
    }
    void reset() override {
        sqlite3_reset(m_st);
        sqlite3_clear_bindings(m_st);
    }
    int columnCount() const override { return sqlite3_column_count(m_st); }
    std::string columnName(int i) const override {
        const char* n = sqlite3_column_name(m_st, i);
        return n ? n : "";
    }
    Value column(int i) const override {
        switch (sqlite3_column_type(m_st, i)) {
        case SQLITE_INTEGER:
            return Value(static_cast<std::int64_t>(sqlite3_column_int64(m_st, i)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(m_st, i));
        case SQLITE_NULL:
            return Value();
        default: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_st, i));
            return Value(
                std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(m_st, i))));
        }
        }
    }
    long long changes() const override { return m_changes; }
    void appendColumn(int i, std::string& b) const override { appendColumns(i, 1, b); }

    void appendColumns(int first, int count, std::string& b) const override {
        // The columns' sizes first, then the row written in place: growing the blob column by
        // column costs more than reading the column.
        m_columns.resize(static_cast<std::size_t>(count));
        std::size_t need = 0;
        for (int i = 0; i < count; ++i) {
            Column& c = m_columns[static_cast<std::size_t>(i)];
            sqlite3_value* v = sqlite3_column_value(m_st, first + i);
            c.type = sqlite3_value_type(v);
            switch (c.type) {
            case SQLITE_INTEGER:
                c.integer = sqlite3_value_int64(v);
                need += blob::kMostIntegerBytes;
                break;
            case SQLITE_FLOAT:
                c.real = sqlite3_value_double(v);
                need += blob::kRealBytes;
                break;
            case SQLITE_NULL:
                need += 1;
                break;
            default: {
                const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
                c.text =
                    std::string_view(p ? p : "", static_cast<std::size_t>(sqlite3_value_bytes(v)));
                need += blob::mostTextBytes(c.text.size());
            }
            }
        }
        const std::size_t at = b.size();
        b.resize(at + need);
        char* out = b.data() + at;
        for (const Column& c : m_columns) {
            switch (c.type) {
            case SQLITE_INTEGER:
                out = blob::putInteger(out, c.integer);
                break;
            case SQLITE_FLOAT:
                out = blob::putReal(out, c.real);
                break;
            case SQLITE_NULL:
                out = blob::putNull(out);
                break;
            default:
                out = blob::putText(out, c.text);
            }
        }
        b.resize(static_cast<std::size_t>(out - b.data()));
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_st = nullptr;
    long long m_changes = 0;
    // A row's columns as appendColumns reads them; the texts are SQLite's until the next step.
    struct Column {
        int type = SQLITE_NULL;
        std::int64_t integer = 0;
        double real = 0;
        std::string_view text;
    };
    mutable std::vector<Column> m_columns;
};

namespace {

Value valueOf(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return Value(static_cast<std::int64_t>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return Value(sqlite3_value_double(v));
    case SQLITE_NULL:
        return Value();
    default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return Value(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_value_bytes(v))));
    }
    }
}

void sameStoredFunction(sqlite3_context* ctx, int, sqlite3_value** args) {
    const auto kind = static_cast<jet::Kind>(sqlite3_value_int(args[2]));
    sqlite3_result_int(ctx, sameStoredValue(valueOf(args[0]), valueOf(args[1]), kind) ? 1 : 0);
}

std::uint32_t bigEndian32(const unsigned char* b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           std::uint32_t{b[3]};
}

std::string quoteId(const std::string& name) {
    std::string s = "\"";
    for (char c : name) {
        if (c == '"')
            s += '"';
        s += c;
    }
    return s + '"';
}

} // namespace

SqliteEngine::SqliteEngine(const std::string& path, int lockTimeoutMs) : m_path(path) {
    // SQLite's count of its memory takes a lock around every allocation; nothing reads it.
    // Only possible before SQLite's first use in the process, and harmless when refused.
    static const int noMemoryStatus = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)noMemoryStatus;
    // Shared and writable, never created: a missing file is an error, not an empty database.
    const int rc =
        sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string msg = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DatabaseError("databázu spisov " + path + " nemožno otvoriť: " + msg);
    }
    try {
        if (sqlite3_db_readonly(m_db, "main") == 1)
            throw DatabaseError("databázu spisov " + path +
                                " možno iba čítať: zápis do nej nie je dovolený");
        sqlite3_busy_timeout(m_db, lockTimeoutMs);
        sqlite3_extended_result_codes(m_db, 1);
        // The file is read with system calls only: a map of it would turn the file cut short
        // by another program into a signal that ends the process.
        exec("PRAGMA mmap_size = 0");
        exec("SELECT count(*) FROM sqlite_master");
        if (sqlite3_create_function(m_db, "vindora_same_stored", 3,
                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                    &sameStoredFunction, nullptr, nullptr) != SQLITE_OK)
            throw DatabaseError(sqlite3_errmsg(m_db));
        m_dataVersion = prepare("PRAGMA data_version");
    } catch (const DatabaseError& e) {
        m_dataVersion.reset();
        sqlite3_close(m_db);
        m_db = nullptr;
        const std::string what = e.what();
        if (what.rfind("databázu spisov", 0) == 0)
            throw;
        throw DatabaseError("databázu spisov " + path + " nemožno otvoriť: " + what);
    }
    sqlite3_update_hook(m_db, &SqliteEngine::onUpdate, this);
    sqlite3_rollback_hook(m_db, &SqliteEngine::onRollback, this);
    sqlite3_commit_hook(m_db, &SqliteEngine::onCommit, this);
    try {
        auto jm = prepare("PRAGMA journal_mode");
        m_wal = jm->step() && jm->column(0).isText() && jm->column(0).text() == "wal";
    } catch (const DatabaseError&) {
        m_wal = true; // unknown: ask SQLite every time
    }
    m_header = std::fopen(path.c_str(), "rb");
    if (m_header) {
        std::setvbuf(m_header, nullptr, _IONBF, 0);
        externalVersion();
    }
}

SqliteEngine::~SqliteEngine() {
    if (m_header)
        std::fclose(m_header);
    m_dataVersion.reset();
    m_kept.clear();
    if (m_db) {
        sqlite3_update_hook(m_db, nullptr, nullptr);
        sqlite3_rollback_hook(m_db, nullptr, nullptr);
        sqlite3_commit_hook(m_db, nullptr, nullptr);
        sqlite3_close_v2(m_db);
    }
}

void SqliteEngine::onUpdate(void* self, int, const char*, const char* table, long long) {
    auto* e = static_cast<SqliteEngine*>(self);
    e->m_ownWrites.note(table); // as the schema spells it, like TableInfo::name
    ++e->m_hookedRows;
}

void SqliteEngine::onRollback(void* self) {
    auto* e = static_cast<SqliteEngine*>(self);
    e->m_ownWrites.all();
    e->m_ownWrites.transactionEnded();
}

std::unique_ptr<Statement> SqliteEngine::prepare(const std::string& sql) {
    return std::make_unique<SqliteStatement>(m_db, sql);
}

std::vector<std::string> SqliteEngine::tables() {
    std::vector<std::string> out;
    auto st = prepare("SELECT name FROM sqlite_master WHERE type IN ('table', 'view')");
    while (st->step())
        out.push_back(st->column(0).text());
    return out;
}

std::vector<ColumnInfo> SqliteEngine::columns(const std::string& table) {
    return sqliteTableColumns(*this, table);
}

std::string SqliteEngine::quoteIdentifier(const std::string& name) const {
    return quoteId(name);
}

std::string SqliteEngine::rowIdExpression(const std::string& table) {
    // A WITHOUT ROWID table has no row id to find its rows again by, as a view has none.
    sqlite3_stmt* probe = nullptr;
    const std::string sql = "SELECT rowid FROM " + quoteId(table) + " LIMIT 0";
    const int rc = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &probe, nullptr);
    sqlite3_finalize(probe);
    if (rc != SQLITE_OK)
        throw DatabaseError("table " + table +
                            " of the case database has rows without a row id (WITHOUT ROWID); "
                            "the program needs a table whose rows have one");
    return "rowid";
}

void SqliteEngine::addBooleanColumn(const std::string& table, const std::string& column) {
    // The program writes 1 and 0, never NULL, into the columns it adds.
    exec("ALTER TABLE " + quoteId(table) + " ADD COLUMN " + quoteId(column) +
         " INTEGER NOT NULL DEFAULT 0");
    m_ownWrites.all(); // a schema change: every cache starts again
}

void SqliteEngine::execKept(const std::string& sql) {
    auto& st = m_kept[sql];
    if (!st)
        st = prepare(sql);
    st->reset();
    try {
        while (st->step()) {
        }
    } catch (...) {
        st->reset();
        throw;
    }
    st->reset();
}

void SqliteEngine::keepPagesOf(std::size_t bytes, std::size_t upTo, std::size_t most) {
    // SQLite's own cache of 2 MiB holds a few hundred pages: a table written row by row across
    // more pages reads each page back and writes it out again for nearly every row. A larger
    // table keeps the default, as the memory of the run must not grow with the database.
    if (bytes > upTo || bytes <= m_keptPages)
        return;
    m_keptPages = bytes;
    exec("PRAGMA cache_size = -" + std::to_string(std::min(bytes, most) / 1024 + 2048));
}

void SqliteEngine::begin() {
    execKept("BEGIN");
    m_writeLocked = false;
}
void SqliteEngine::beginWrite() {
    execKept("BEGIN IMMEDIATE");
    // Other programs' last commits are seen once now, under the lock, and none comes after.
    m_lockedVersion = currentExternalVersion();
    m_writeLocked = true;
    unsigned char b[28];
    if (!m_wal && readHeader(b, sizeof b))
        m_writeCounter = bigEndian32(b + 24);
    else
        m_writeCounter.reset();
}
void SqliteEngine::commit() {
    execKept("COMMIT");
    m_writeCounter.reset();
    m_ownWrites.transactionEnded();
}
void SqliteEngine::rollback() {
    m_writeCounter.reset();
    if (!sqlite3_get_autocommit(m_db))
        execKept("ROLLBACK");
}
bool SqliteEngine::inTransaction() const {
    return !sqlite3_get_autocommit(m_db);
}
void SqliteEngine::savepoint(const std::string& name) {
    execKept("SAVEPOINT " + quoteId(name));
    m_ownWrites.savepoint(name);
}
void SqliteEngine::release(const std::string& name) {
    execKept("RELEASE " + quoteId(name));
    m_ownWrites.release(name);
}
void SqliteEngine::rollbackTo(const std::string& name) {
    execKept("ROLLBACK TO " + quoteId(name));
    m_ownWrites.rollbackTo(name);
}

void SqliteEngine::beginReads() {
    // One look at the other programs' changes serves the whole group of re-reads; it is taken
    // at the group's first re-read (a move that re-reads nothing costs nothing).
    if (m_readDepth++ > 0)
        return;
    m_groupVersionValid = false;
}

void SqliteEngine::endReads() {
    if (m_readDepth > 0 && --m_readDepth == 0)
        m_groupVersionValid = false;
}

int SqliteEngine::onCommit(void* self) {
    ++static_cast<SqliteEngine*>(self)->m_commits;
    return 0;
}

std::uint64_t SqliteEngine::externalVersion() {
    // While this connection holds the write lock nobody else commits: nothing to look at.
    if (m_writeLocked && !sqlite3_get_autocommit(m_db))
        return m_lockedVersion;
    m_writeLocked = false;
    m_lockedVersion = currentExternalVersion();
    return m_lockedVersion;
}

std::uint64_t SqliteEngine::currentExternalVersion() {
    if (!m_wal && m_header) {
        // In rollback-journal mode every commit raises the change counter in the file header
        // (offset 24). Reading it takes no lock: a commit under way is seen either before or
        // after, and the rows are read under SQLite's own lock when they change. Commits of
        // this connection raise it too; they are told apart by counting them.
        unsigned char b[28];
        const bool read = readHeader(b, sizeof b);
        if (read) {
            const std::uint32_t counter = bigEndian32(b + 24);
            if (counter != m_lastCounter) {
                const std::uint64_t own = m_commits - m_lastCommits;
                if (own != static_cast<std::uint32_t>(counter - m_lastCounter))
                    ++m_externalEpoch;
                m_lastCounter = counter;
            }
            m_lastCommits = m_commits;
            return m_externalEpoch;
        }
    }
    m_dataVersion->reset();
    const std::uint64_t v =
        m_dataVersion->step() ? static_cast<std::uint64_t>(m_dataVersion->column(0).integer()) : 0;
    m_dataVersion->reset();
    return v + (std::uint64_t{1} << 62);
}

bool SqliteEngine::readHeader(unsigned char* b, std::size_t n) {
    if (!m_header)
        return false;
#ifdef _WIN32
    return std::fseek(m_header, 0, SEEK_SET) == 0 && std::fread(b, 1, n, m_header) == n;
#else
    return ::pread(fileno(m_header), b, n, 0) == static_cast<ssize_t>(n);
#endif
}

void SqliteEngine::checkFileIntact() {
    // The header of the file as it is now: SQLite's own pages are in its cache, and a file cut
    // short or written over by another program shows only here before the commit would write
    // the marks into it.
    unsigned char b[100];
    const bool read = readHeader(b, sizeof b);
    bool intact = read && std::memcmp(b, "SQLite format 3", 16) == 0;
    if (intact && m_writeCounter) {
        // Nobody else commits while the write lock is held: the counter is the one at the start,
        // or one more where this transaction has written pages out already.
        const std::uint32_t counter = bigEndian32(b + 24);
        intact = counter == *m_writeCounter || counter == *m_writeCounter + 1;
    }
#ifndef _WIN32
    if (intact) {
        // The size the header gives, where it is valid, against the file's.
        std::uint32_t pageSize = (std::uint32_t{b[16]} << 8) | b[17];
        if (pageSize == 1)
            pageSize = 65536;
        const std::uint32_t pages = bigEndian32(b + 28);
        struct stat st {};
        if (pages != 0 && bigEndian32(b + 92) == bigEndian32(b + 24) &&
            ::fstat(fileno(m_header), &st) == 0)
            intact = static_cast<std::uint64_t>(st.st_size) >=
                     static_cast<std::uint64_t>(pages) * pageSize;
    }
#endif
    if (!intact)
        throw DatabaseError("databázu spisov " + m_path +
                            " počas exportu prepísal alebo skrátil iný program");
}

std::optional<ChangeStamp> SqliteEngine::changeStamp(const std::string& table) {
    ChangeStamp s;
    if (m_readDepth > 0 && !m_groupVersionValid) {
        m_groupVersion = externalVersion();
        m_groupVersionValid = true;
    }
    s.external = m_groupVersionValid ? m_groupVersion : externalVersion();
    // Rows changed without the hook seeing them (the truncate optimisation of DELETE) make every
    // cache start again.
    const auto total = static_cast<std::uint64_t>(sqlite3_total_changes64(m_db));
    if (total - m_lastTotal != m_hookedRows - m_lastHooked)
        m_ownWrites.all();
    m_lastTotal = total;
    m_lastHooked = m_hookedRows;
    s.own = m_ownWrites.of(table);
    return s;
}

} // namespace vindora::data
