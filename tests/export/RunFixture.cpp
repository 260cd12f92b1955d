#include "tests/export/RunFixture.h"

#include "data/CaseSchema.h"
#include "export/Windows1250.h"
#include "tests/support/CaseDb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vindora::exporttest {

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vindora-export-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

void createCaseDb(const std::filesystem::path& file, const std::string& fixtureSql) {
    data::casedb::createCaseDatabase(file.string(), {}, fixtureSql);
}

OpenCaseDb::OpenCaseDb(const std::filesystem::path& file) {
    test::openDataModule(dm, file.string());
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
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
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbFile.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + dbFile.string());
    }
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* st = nullptr;
    std::string result;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(message + ": " + sql);
    }
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) {
        result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return result;
}

} // namespace vindora::exporttest
