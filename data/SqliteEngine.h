#pragma once

#include "data/Engine.h"

#include <cstdio>
#include <map>
#include <string>

struct sqlite3;

namespace vindora::data {

// The SQLite engine: one shared, writable connection to a case database file.
class SqliteEngine : public Engine {
public:
    // DatabaseError naming the file and the reason when it cannot be opened as a database.
    // A lock another connection holds is waited for up to lockTimeoutMs.
    explicit SqliteEngine(const std::string& path, int lockTimeoutMs = kDefaultLockTimeoutMs);
    ~SqliteEngine() override;

    std::unique_ptr<Statement> prepare(const std::string& sql) override;
    std::vector<std::string> tables() override;
    std::vector<ColumnInfo> columns(const std::string& table) override;
    std::string quoteIdentifier(const std::string& name) const override;
    std::string rowIdExpression(const std::string& table) override;
    void addBooleanColumn(const std::string& table, const std::string& column) override;
    void begin() override;
    void beginWrite() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;
    void savepoint(const std::string& name) override;
    void release(const std::string& name) override;
    void rollbackTo(const std::string& name) override;
    std::optional<ChangeStamp> changeStamp(const std::string& table) override;
    void beginReads() override;
    void endReads() override;
    bool comparesStoredValues() const override { return true; }
    void keepPagesOf(std::size_t bytes, std::size_t upTo, std::size_t most) override;
    void checkFileIntact() override;

    sqlite3* handle() const { return m_db; }

private:
    static void onUpdate(void* self, int op, const char* dbName, const char* table,
                         long long rowid);
    static void onRollback(void* self);
    static int onCommit(void* self);

    // Transaction control run again and again (a savepoint per case): prepared once.
    void execKept(const std::string& sql);
    std::map<std::string, std::unique_ptr<Statement>> m_kept;

    sqlite3* m_db = nullptr;
    std::string m_path;
    OwnWrites m_ownWrites; // by table name as SQLite reports it
    std::uint64_t m_hookedRows = 0;
    std::uint64_t m_lastTotal = 0;
    std::uint64_t m_lastHooked = 0;
    std::unique_ptr<Statement> m_dataVersion;
    int m_readDepth = 0;
    bool m_groupVersionValid = false;
    std::uint64_t m_groupVersion = 0;
    // Other programs' commits, seen from the file's change counter without taking a lock.
    std::uint64_t externalVersion();
    std::uint64_t currentExternalVersion(); // looked at now
    bool m_writeLocked = false;             // in a transaction begun by beginWrite()
    std::uint64_t m_lockedVersion = 0;      // the external version when last looked at
    // Reads the file's first bytes into b; false when the file holds fewer.
    bool readHeader(unsigned char* b, std::size_t n);
    std::FILE* m_header = nullptr;
    bool m_wal = false;
    std::size_t m_keptPages = 0; // the bytes the page cache was given room for
    std::uint64_t m_commits = 0;
    std::uint64_t m_lastCommits = 0;
    std::uint32_t m_lastCounter = 0;
    std::uint64_t m_externalEpoch = 0;
    // The change counter when the write transaction began (see checkFileIntact).
    std::optional<std::uint32_t> m_writeCounter;
};

} // namespace vindora::data
