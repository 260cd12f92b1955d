#pragma once

#include "data/casedb/CaseSchema.h"
#include "data/RegionalSettings.h"
#include "tests/support/Files.h"

#include <optional>
#include <string>
#include <vector>

namespace vindora::data {
class TDM;
} // namespace vindora::data

namespace vindora::test {

struct CaseDbOptions {
    bool indexes = false;    // an office's database may have none
    bool markColumns = true; // CEENAR, CEEUK, CEEODKLAD present
    bool schema = true;      // false: only the fixture runs (a database of another layout)
};

// A temporary case database: the schema of the case-management product plus a fixture in SQL,
// e.g. CaseDb db(R"(INSERT INTO "Register" ("Číslo") VALUES ('1/09');)"). The file is
// folder()/data.mdb and disappears with the object.
class CaseDb {
public:
    using Options = CaseDbOptions;
    explicit CaseDb(const std::string& fixtureSql = {});
    CaseDb(const std::string& fixtureSql, Options options);
    static CaseDb fromFile(const std::string& sqlFile, Options options = {});

    const std::string& path() const { return m_path; }
    std::string folder() const { return m_dir.path().generic_string(); }

    // Through a connection of its own, as another program would.
    void exec(const std::string& sql) const;
    // Every row of a query; NULL is nullopt.
    std::vector<std::vector<std::optional<std::string>>> rows(const std::string& sql) const;
    // The first column of the first row as text; "" for NULL or no row.
    std::string scalar(const std::string& sql) const;

    CaseDb(CaseDb&&) = delete;

private:
    TempDir m_dir;
    std::string m_path;
};

// Every row of a query on a case database file, through a connection of its own, as another
// program would read it; NULL is nullopt.
std::vector<std::vector<std::optional<std::string>>> queryRows(const std::string& dbFile,
                                                               const std::string& sql);

// Opens DATA on the file and the datasets in the order of start-up (without start-up's other
// steps): Register, Povinny, AdresaPov, Uroky, Prisl, NepPln, ZozExist.
void openDataModule(data::TDM& dm, const std::string& path);

// Replaces the regional settings for the lifetime of the object.
using ScopedRegionalSettings = data::RegionalSettingsInForce;

// Settings as cs_CZ.UTF-8 gives them: d.M.yyyy, HH:mm:ss, decimal comma, "1 234,50 Kč".
data::RegionalSettings czechSettings();

} // namespace vindora::test
