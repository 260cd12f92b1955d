#pragma once

#include "data/Value.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vindora::data {

// A prepared statement of an engine, parameters bound by position (1-based).
class Statement {
public:
    virtual ~Statement() = default;
    virtual void bind(int index, const Value& v) = 0;
    // Runs to the next row; false when done. Engine errors are DatabaseErrors.
    virtual bool step() = 0;
    virtual void reset() = 0; // also clears the bindings
    virtual int columnCount() const = 0;
    virtual std::string columnName(int i) const = 0;
    virtual Value column(int i) const = 0;
    // Appends column i to a row blob (see RowBlob.h); engines may do it without making a Value.
    virtual void appendColumn(int i, std::string& blob) const;
    // Appends columns first to first + count - 1 in turn, as appendColumn does.
    virtual void appendColumns(int first, int count, std::string& blob) const;
    // Rows changed by the last step of an action statement.
    virtual long long changes() const = 0;
};

struct ColumnInfo {
    std::string name;
    std::string declaredType;
    bool notNull = false;
};

// Which version of a table's rows the engine holds: equal stamps, equal rows.
struct ChangeStamp {
    std::uint64_t external = 0; // changes committed by other connections
    std::uint64_t own = 0;      // this connection's writes to the table (and every rollback)
    bool operator==(const ChangeStamp&) const = default;
};

// A connection's own writes to each table, as the engines count them for ChangeStamp::own. A
// rollback to a savepoint raises the count of each table written since the savepoint, and no
// other: a case that fails in the middle of a run must not make the caches of tables it did not
// write start again, which at a large office reads every detail table anew for each such case.
class OwnWrites {
public:
    void note(const std::string& table) { ++m_counts[table]; }
    // Every table at once: a whole transaction rolled back, a schema changed, a write the engine
    // cannot tell the table of.
    void all() { ++m_all; }
    std::uint64_t of(const std::string& table) const;
    void savepoint(const std::string& name);
    void release(const std::string& name);    // that savepoint and those after it go
    void rollbackTo(const std::string& name); // that savepoint stays, those after it go
    void transactionEnded() { m_savepoints.clear(); }

private:
    std::map<std::string, std::uint64_t> m_counts;
    std::uint64_t m_all = 0;
    struct Savepoint {
        std::string name;
        std::map<std::string, std::uint64_t> counts;
        std::uint64_t all = 0;
    };
    std::vector<Savepoint> m_savepoints;
    std::vector<Savepoint>::iterator find(const std::string& name);
};

// The seam between the datasets and an engine (SQLite, ODBC). The datasets evaluate
// Jet's semantics themselves; the engine only stores, finds rows by key and keeps transactions.
class Engine {
public:
    virtual ~Engine() = default;

    virtual std::unique_ptr<Statement> prepare(const std::string& sql) = 0;
    void exec(const std::string& sql);

    // Table names as the database spells them, and a table's columns in table order.
    virtual std::vector<std::string> tables() = 0;
    virtual std::vector<ColumnInfo> columns(const std::string& table) = 0;
    virtual std::string quoteIdentifier(const std::string& name) const = 0;
    // The expression that identifies a row of a table (SQLite: rowid).
    virtual std::string rowIdExpression(const std::string& table) = 0;

    // A Boolean column that reads False on every existing row.
    virtual void addBooleanColumn(const std::string& table, const std::string& column) = 0;

    virtual void begin() = 0;
    // A transaction that holds the database's write lock from its start, where the engine can
    // take it then (SQLite: BEGIN IMMEDIATE); elsewhere as begin(), the lock coming with the
    // first write.
    virtual void beginWrite() { begin(); }
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
    virtual void savepoint(const std::string& name) = 0;
    virtual void release(const std::string& name) = 0;
    virtual void rollbackTo(const std::string& name) = 0;

    // Brackets a group of reads (one move of the case table and the re-reads it sets off) so
    // that the engine may take its read lock once for all of them. Nests.
    virtual void beginReads() {}
    virtual void endReads() {}

    // For caches: the stamp of a table's rows; nullopt when the engine cannot tell (no cache).
    virtual std::optional<ChangeStamp> changeStamp(const std::string& table) = 0;

    // Whether SQL may call vindora_same_stored(stored, value, kind), which is 1 where
    // sameStoredValue (StoredValue.h) holds for a column of that jet::Kind (as an integer), so
    // that an UPDATE can skip, in its own WHERE, a row it would not change.
    virtual bool comparesStoredValues() const { return false; }

    // Room in the engine's page cache, where it keeps one, for a table of about this many bytes
    // whose rows are about to be written one by one in an order of their own (the marks of a
    // run), so that each page is read and written once, not once a row: up to `most` (by default
    // kKeptPages) for a table of up to `upTo` bytes (kKeepPagesUpTo; as the rows are kept in
    // memory, somewhat more than the engine keeps), none for a larger one, whose pages would not
    // fit anyway.
    static constexpr std::size_t kKeptPages = std::size_t{14} << 20;
    static constexpr std::size_t kKeepPagesUpTo = std::size_t{24} << 20;
    virtual void keepPagesOf(std::size_t bytes, std::size_t upTo = kKeepPagesUpTo,
                             std::size_t most = kKeptPages) {
        (void)bytes;
        (void)upTo;
        (void)most;
    }

    // A DatabaseError when the file the connection has open no longer holds the database it
    // opened (cut short, or overwritten in place by another file), where the engine can tell.
    virtual void checkFileIntact() {}

    // How long a lock another connection holds is waited for, unless the database says otherwise.
    static constexpr int kDefaultLockTimeoutMs = 2000;
};

// A SQLite database's columns of a table, read with SQL (the SQLite engine, and the SQLite
// ODBC driver, whose catalogue functions report a locked database as one without tables).
std::vector<ColumnInfo> sqliteTableColumns(Engine& engine, const std::string& table);

} // namespace vindora::data
