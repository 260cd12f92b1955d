/*
 * Creates a database file in a temporary folder and gives tests SQL access to it. The constructor
 * either hands the fixture to the schema builder or makes an empty file and runs the fixture
 * through exec. Each exec or query then opens its own connection and closes it before returning,
 * and failures surface as std::runtime_error.
 */
#include "tests/support/CaseDb.h"

#include "data/Error.h"
#include "data/RegionalSettings.h"
#include "data/Unit2.h"

#ifndef _WIN32
#include <sqlite3.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace vindora::test {

CaseDb::CaseDb(const std::string& fixtureSql) : CaseDb(fixtureSql, Options{}) {}

// m_dir is declared before m_path, so the folder already exists when the path is built from it.
CaseDb::CaseDb(const std::string& fixtureSql, Options options)
    : m_dir("vindora-casedb"), m_path(m_dir.file("data.mdb")) {
    if (options.schema) {
        data::casedb::CreateOptions o;
        o.indexes = options.indexes;
        o.markColumns = options.markColumns;
        data::casedb::createCaseDatabase(m_path, o, fixtureSql);
    } else {
#ifdef _WIN32
        std::ofstream(m_path, std::ios::binary); // an empty file is an empty SQLite database
#else
        sqlite3* db = nullptr;
        sqlite3_open(m_path.c_str(), &db);
        // Opening and closing leaves a file behind, which exec relies on because Conn does not
        // create one.
        sqlite3_close(db);
#endif
        if (!fixtureSql.empty())
            exec(fixtureSql);
    }
}

CaseDb CaseDb::fromFile(const std::string& sqlFile, Options options) {
    // readFile returns an empty string for a missing file, so without this check a wrong name
    // would give a database without its fixture.
    if (!std::filesystem::exists(sqlFile))
        throw std::runtime_error("the fixture " + sqlFile + " is missing");
    // Returned as a temporary, which C++17 builds directly in the caller; a named local would need
    // the deleted move constructor.
    return CaseDb(readFile(sqlFile), options);
}

#ifndef _WIN32 // Windows: support/win/CaseDbWin.cpp
namespace {

struct Conn {
    sqlite3* h = nullptr;
    explicit Conn(const std::string& path) {
        // Without SQLITE_OPEN_CREATE a wrong path is an error, not a new empty database.
        if (sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            // Copied before the close, since the text belongs to the handle. The close is done
            // here because the destructor does not run when the constructor throws.
            const std::string msg = sqlite3_errmsg(h);
            sqlite3_close(h);
            throw std::runtime_error("cannot open " + path + ": " + msg);
        }
        sqlite3_busy_timeout(h, 10000);
    }
    ~Conn() { sqlite3_close(h); }
};

} // namespace

void CaseDb::exec(const std::string& sql) const {
    Conn c(m_path);
    char* err = nullptr;
    if (sqlite3_exec(c.h, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        // Copied first, as sqlite3_free releases the text err points to.
        const std::string msg = err ? err : "error";
        sqlite3_free(err);
        throw std::runtime_error("fixture SQL failed: " + msg);
    }
}

std::vector<std::vector<std::optional<std::string>>> queryRows(const std::string& dbFile,
                                                               const std::string& sql) {
    Conn c(dbFile);
    sqlite3_stmt* st = nullptr;
    // Only the first statement in sql is compiled; anything after it is not run.
    if (sqlite3_prepare_v2(c.h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("query failed: ") + sqlite3_errmsg(c.h));
    std::vector<std::vector<std::optional<std::string>>> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<std::optional<std::string>> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            // The type is asked before sqlite3_column_text, which may convert the value. Passing
            // the byte count keeps text with embedded zero bytes whole.
            if (sqlite3_column_type(st, i) == SQLITE_NULL)
                row.emplace_back(std::nullopt);
            else
                row.emplace_back(
                    std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                static_cast<std::size_t>(sqlite3_column_bytes(st, i))));
        }
        out.push_back(std::move(row));
    }
    // Read before sqlite3_finalize can change it; it is used only when the loop ended on something
    // other than SQLITE_DONE.
    const std::string msg = sqlite3_errmsg(c.h);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw std::runtime_error("query failed: " + msg);
    return out;
}
#endif

std::vector<std::vector<std::optional<std::string>>> CaseDb::rows(const std::string& sql) const {
    return queryRows(m_path, sql);
}

std::string CaseDb::scalar(const std::string& sql) const {
    auto r = rows(sql);
    if (r.empty() || r[0].empty() || !r[0][0])
        return {};
    return *r[0][0];
}

void openDataModule(data::TDM& dm, const std::string& path) {
    dm.DATA.setPath(path);
    dm.DATA.open();
    dm.openCaseTables();
    dm.ZozExist.open();
}

data::RegionalSettings czechSettings() {
    data::RegionalSettings s;
    s.shortDateFormat = "d.M.yyyy";
    s.longTimeFormat = "HH:mm:ss";
    s.decimalSeparator = ",";
    s.thousandSeparator = "\xC2\xA0";
    s.currencySymbol = "Kč";
    s.currencyFormat = 3;
    s.negativeCurrencyFormat = 8;
    s.currencyDigits = 2;
    return s;
}

} // namespace vindora::test
