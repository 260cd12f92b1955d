#include "tests/export/RunFixture.h"

#include "data/casedb/CaseSchema.h"
#include "export/Windows1250.h"
#include "tests/support/CaseDb.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vindora::test {

// The database file's name as the engines get it: with "/" also on Windows, where under wine
// the SQLite ODBC driver is the host's and would take a "\" as part of a file name.
void createCaseDb(const std::filesystem::path& file, const std::string& fixtureSql) {
    data::casedb::createCaseDatabase(file.generic_string(), {}, fixtureSql);
}

OpenCaseDb::OpenCaseDb(const std::filesystem::path& file) {
    openDataModule(dm, file.generic_string());
}

std::string fixture(const std::string& name) {
    const std::filesystem::path file = std::filesystem::path(VINDORA_EXPORT_FIXTURES) / name;
    if (!std::filesystem::exists(file)) {
        throw std::runtime_error("the fixture " + file.string() + " is missing");
    }
    return readFile(file);
}

std::vector<std::string> splitCrLf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "the last line has no CR LF";
        if (end == std::string::npos) {
            break;
        }
        lines.push_back(cee::fromWindows1250(bytes.substr(start, end - start)));
        start = end + 2;
    }
    return lines;
}

std::string queryText(const std::filesystem::path& dbFile, const std::string& sql) {
    const auto rows = test::queryRows(dbFile.generic_string(), sql);
    if (rows.empty() || rows[0].empty() || !rows[0][0]) {
        return {};
    }
    return *rows[0][0];
}

} // namespace vindora::test
