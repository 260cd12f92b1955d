#pragma once

#include "data/Engine.h"

#include <memory>
#include <string>

namespace vindora::data {

// The ODBC engine: one shared, writable connection through the ODBC driver manager (unixODBC
// here, the Windows driver manager there). Text crosses the API as UTF-8 with the narrow entry
// points, and as UTF-16 with the wide ones on Windows. Values are read by what they hold, as
// the SQLite engine reads them: dates as 'YYYY-MM-DD[ HH:MM:SS]' text or an OLE day number.
class OdbcEngine : public Engine {
public:
    enum class Savepoints {
        Automatic, // the driver's SQL savepoints where it has them, else the undo journal
        Journal,   // always the undo journal (what a Jet driver gets)
    };
    struct Options {
        Savepoints savepoints = Savepoints::Automatic;
    };

    // The connection string may hold a password: it never appears in a message. name is what
    // messages call the database (its file).
    OdbcEngine(const std::string& connectionString, const std::string& name);
    OdbcEngine(const std::string& connectionString, const std::string& name, Options options);
    ~OdbcEngine() override;

    std::unique_ptr<Statement> prepare(const std::string& sql) override;
    std::vector<std::string> tables() override;
    std::vector<ColumnInfo> columns(const std::string& table) override;
    std::string quoteIdentifier(const std::string& name) const override;
    std::string rowIdExpression(const std::string& table) override;
    void addBooleanColumn(const std::string& table, const std::string& column) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;
    void savepoint(const std::string& name) override;
    void release(const std::string& name) override;
    void rollbackTo(const std::string& name) override;
    void beginReads() override;
    void endReads() override;
    std::optional<ChangeStamp> changeStamp(const std::string& table) override;

    // The DBMS the driver reports ("SQLite", "ACCESS"...).
    const std::string& dbmsName() const;
    bool nativeSavepoints() const;

    // Whether the driver manager knows a driver of that name (e.g. "Microsoft Access Driver
    // (*.mdb)").
    static bool driverInstalled(const std::string& driver);

    struct Impl;

private:
    std::unique_ptr<Impl> m_d;
};

} // namespace vindora::data
