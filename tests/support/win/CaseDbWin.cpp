// The parts of the fixture databases that differ on Windows: no SQLite library, so fixtures go
// through the SQLite ODBC driver (under wine the host's, which takes a path as it is given).
#include "tests/support/CaseDb.h"

#include "data/OdbcEngine.h"
#include "data/casedb/OdbcScript.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <windows.h>

namespace vindora::test {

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
