#pragma once

#include "data/Engine.h"

#include <memory>
#include <string>

// SQL scripts on a SQLite file through the SQLite ODBC driver, for building case databases where
// the program has no SQLite engine of its own (the Windows build).
namespace vindora::data::casedb {

class OdbcScriptDb {
public:
    // create: a missing file becomes a new, empty database; otherwise it is an Error.
    OdbcScriptDb(const std::string& path, bool create);
    ~OdbcScriptDb();
    // Each statement of the script in turn (texts, comments and trigger bodies kept whole).
    void exec(const std::string& sql);
    Engine& engine() { return *m_engine; }

private:
    std::unique_ptr<Engine> m_engine;
};

class OdbcScriptStmt {
public:
    OdbcScriptStmt(OdbcScriptDb& db, const char* sql);
    ~OdbcScriptStmt();
    OdbcScriptStmt& text(int i, const std::string& v);
    OdbcScriptStmt& integer(int i, long long v);
    OdbcScriptStmt& real(int i, double v);
    OdbcScriptStmt& null(int i);
    void run();

private:
    std::unique_ptr<Statement> m_st;
};

// The statements of a script, split at the semicolons that end them.
std::vector<std::string> splitSqlScript(const std::string& sql);

} // namespace vindora::data::casedb
