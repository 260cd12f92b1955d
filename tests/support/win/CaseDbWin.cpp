// The parts of the fixture databases that differ on Windows: no SQLite library, so fixtures go
// through the SQLite ODBC driver, and temporary folders are host paths, because under wine the
// driver is the Linux one and takes the path as it is given.
#include "tests/support/CaseDb.h"

#include "data/OdbcEngine.h"
#include "data/OdbcScript.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <windows.h>

namespace vindora::test {

namespace {

std::string temporaryBase() {
    if (const char* t = std::getenv("VINDORA_TEST_TMP"); t && *t)
        return t;
    return std::filesystem::temp_directory_path().string();
}

} // namespace

TempDir::TempDir(const std::string& prefix) {
    static std::atomic<unsigned> counter{0};
    const std::string base = temporaryBase();
    const auto seed = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = base + "/" + prefix + "-" + std::to_string(GetCurrentProcessId()) +
                                 "-" + std::to_string(seed % 1000000) + "-" +
                                 std::to_string(++counter);
        std::error_code ec;
        if (std::filesystem::create_directory(path, ec)) {
            m_path = path;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder under " + base);
}

void CaseDb::exec(const std::string& sql) const {
    try {
        data::casedb::OdbcScriptDb db(m_path, false);
        db.exec(sql);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("fixture SQL failed: ") + e.what());
    }
}

std::vector<std::vector<std::optional<std::string>>> queryRows(const std::string& dbFile,
                                                               const std::string& sql) {
    std::vector<std::vector<std::optional<std::string>>> out;
    try {
        data::casedb::OdbcScriptDb db(dbFile, false);
        auto st = db.engine().prepare(sql);
        while (st->step()) {
            std::vector<std::optional<std::string>> row;
            for (int i = 0; i < st->columnCount(); ++i) {
                const data::Value v = st->column(i);
                if (v.isNull())
                    row.emplace_back(std::nullopt);
                else if (v.isText())
                    row.emplace_back(v.text());
                else if (v.isInteger())
                    row.emplace_back(std::to_string(v.integer()));
                else {
                    // As SQLite writes a REAL as text.
                    char buf[64];
                    std::snprintf(buf, sizeof buf, "%.15g", v.real());
                    std::string t = buf;
                    if (t.find_first_of(".eEn") == std::string::npos)
                        t += ".0";
                    row.emplace_back(t);
                }
            }
            out.push_back(std::move(row));
        }
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("query failed: ") + e.what());
    }
    return out;
}

} // namespace vindora::test
