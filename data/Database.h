#pragma once

#include "data/Value.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vindora::data {

class Engine;
class Catalog;
class RowSource;

// The database component DATA: one shared, writable connection to the case database.
// The engine behind it is chosen by the file's first bytes: ODBC for a Jet database (and for
// every database on Windows), SQLite for a SQLite file.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Settable only while closed (a DatabaseError otherwise).
    void setPath(std::string path); // native path of the database file
    const std::string& path() const;
    void setEngineVersion(std::string v);  // "3.6"; kept for completeness
    void setSystemDatabase(std::string v); // "system.mdb"
    void setUserName(std::string v);       // "admin"
    void setPassword(std::string v);       // never logged
    // How long a lock held by another program is waited for before the statement fails
    // (default 2 s, or VINDORA_LOCK_TIMEOUT_MS milliseconds when that is set).
    void setLockTimeout(int milliseconds);
    int lockTimeout() const;

    void open(); // DatabaseError naming the file and the reason (or a VINDORA_ROWS it cannot take)
    // A DatabaseError naming the file when the file at path() is no longer the one opened:
    // deleted, or replaced by another, while the connection still writes into the old one; or
    // when the engine sees that the file was cut short or written over in place.
    void checkFileUnchanged() const;
    void close();
    bool connected() const;

    // Schema probe: the field's name as the table holds it; DatabaseError when the table or
    // the field is absent.
    std::string fieldName(const std::string& table, const std::string& field);
    // CreateField(name, 1 /* Boolean */, 1) and Append: the column exists at once for every
    // row and reads False on each.
    void createBooleanField(const std::string& table, const std::string& field);
    // The columns of the send marks ("Register".CEENAR and CEEUK, "Kniha úkonov".CEEODKLAD),
    // each added as by createBooleanField where the probe does not find it, in that order: a
    // database that lacks "Kniha úkonov" still gets both marks of "Register". Only the probe's
    // failure is expected; an error while adding a column is thrown.
    void addMarkColumns();

    // A Jet SQL action query with named parameters ("[NovySud]" -> value), fail-on-error:
    // atomic, a failing row leaves no row changed. Opens the database if needed. Returns the
    // number of rows changed.
    long long execute(const std::string& jetSql,
                      const std::vector<std::pair<std::string, Value>>& params = {});

    // Transactions with savepoints (the export run keeps its marks in one transaction).
    void beginTransaction();
    // As beginTransaction(), the database's write lock taken at once where the engine can: no
    // other program writes until the transaction ends (DatabaseError when one holds it beyond
    // the lock timeout).
    void beginWriteTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;
    void savepoint(const std::string& name);
    void releaseSavepoint(const std::string& name);
    void rollbackToSavepoint(const std::string& name);

    Engine& engine(); // DatabaseError when not connected
    // The layer's view of the schema and its row caches (used by the datasets).
    Catalog& catalog(); // DatabaseError when not connected
    // Where the datasets, queries and updates take their rows from (RowSource.h): chosen at open,
    // by VINDORA_ROWS. DatabaseError when not connected.
    RowSource& rows();

private:
    struct Impl;
    std::unique_ptr<Impl> m_d;
};

} // namespace vindora::data
