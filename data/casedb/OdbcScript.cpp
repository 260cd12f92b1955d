/*
 * Cuts an SQL script into single statements and runs them one by one on a SQLite file over ODBC.
 * The splitter copies the text into a buffer character by character, takes quoted parts whole,
 * replaces comments with whitespace and ends a statement at a semicolon outside a trigger body.
 * The database class owns the engine, and a prepared statement is made from that engine, bound and
 * then run. Engine errors raised while connecting, executing or stepping are rethrown as Error.
 */
#include "data/casedb/OdbcScript.h"

#include "data/Error.h"
#include "data/OdbcEngine.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace vindora::data::casedb {

namespace {

// The word must be given in upper case, since only the script's side is converted. Letters and
// digits on either side rule out a match, so END is not found in APPEND or ENDED, but an
// underscore counts as a boundary.
bool wordAt(const std::string& s, std::size_t i, const char* word) {
    std::size_t k = 0;
    for (; word[k]; ++k)
        if (i + k >= s.size() || std::toupper(static_cast<unsigned char>(s[i + k])) != word[k])
            return false;
    const auto after = i + k;
    return (i == 0 || !std::isalnum(static_cast<unsigned char>(s[i - 1]))) &&
           (after >= s.size() || !std::isalnum(static_cast<unsigned char>(s[after])));
}

bool blank(const std::string& s) {
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

std::vector<std::string> splitSqlScript(const std::string& sql) {
    std::vector<std::string> out;
    std::string cur;
    // Both flags are needed: BEGIN opens a body only after TRIGGER was seen, so a BEGIN that
    // starts a transaction still ends at its own semicolon.
    bool trigger = false; // inside CREATE TRIGGER ... BEGIN ... END
    bool body = false;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '[' || c == '`') {
            const char close = c == '[' ? ']' : c;
            std::size_t j = i + 1;
            while (j < sql.size()) {
                if (sql[j] == close) {
                    if (close != ']' && j + 1 < sql.size() && sql[j + 1] == close) {
                        j += 2; // a doubled quote stands for itself
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Copying the quoted part in one go hides its semicolons, dashes and keywords from the
            // tests below. If the closing quote is missing, j equals the size and the rest of the
            // script is taken.
            cur.append(sql, i, std::min(j, sql.size() - 1) + 1 - i);
            i = j;
            continue;
        }
        if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const std::size_t e = sql.find('\n', i);
            i = e == std::string::npos ? sql.size() : e;
            cur += '\n';
            continue;
        }
        if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t e = sql.find("*/", i + 2);
            i = e == std::string::npos ? sql.size() : e + 1;
            cur += ' ';
            continue;
        }
        if (blank(cur) && (wordAt(sql, i, "CREATE")))
            trigger = false, body = false;
        if (!trigger && wordAt(sql, i, "TRIGGER") && !blank(cur))
            trigger = true;
        if (trigger && wordAt(sql, i, "BEGIN"))
            body = true;
        if (body && wordAt(sql, i, "END")) {
            body = false;
            trigger = false;
        }
        if (c == ';' && !body) {
            if (!blank(cur))
                out.push_back(cur);
            cur.clear();
            trigger = false;
            continue;
        }
        cur += c;
    }
    if (!blank(cur))
        out.push_back(cur);
    return out;
}

OdbcScriptDb::OdbcScriptDb(const std::string& path, bool create) {
    std::error_code ec;
    // The connection string carries no create flag, so a missing file has to be refused before
    // connecting.
    if (!create && !std::filesystem::exists(path, ec))
        throw Error("cannot open " + path + ": the file does not exist");
    try {
        m_engine = std::make_unique<OdbcEngine>(
            "Driver=SQLite3;Database=" + path + ";Timeout=5000;", path);
    } catch (const DatabaseError& e) {
        throw Error("cannot open " + path + ": " + e.what());
    }
}

OdbcScriptDb::~OdbcScriptDb() = default;

void OdbcScriptDb::exec(const std::string& sql) {
    // The first failing statement ends the loop, and the ones after it are not run.
    for (const auto& st : splitSqlScript(sql)) {
        try {
            m_engine->exec(st);
        } catch (const DatabaseError& e) {
            throw Error(std::string("SQL failed: ") + e.what());
        }
    }
}

OdbcScriptStmt::OdbcScriptStmt(OdbcScriptDb& db, const char* sql)
    : m_st(db.engine().prepare(sql)) {}
OdbcScriptStmt::~OdbcScriptStmt() = default;

OdbcScriptStmt& OdbcScriptStmt::text(int i, const std::string& v) {
    m_st->bind(i, Value(v));
    return *this;
}
OdbcScriptStmt& OdbcScriptStmt::integer(int i, long long v) {
    m_st->bind(i, Value(static_cast<std::int64_t>(v)));
    return *this;
}
OdbcScriptStmt& OdbcScriptStmt::real(int i, double v) {
    m_st->bind(i, Value(v));
    return *this;
}
OdbcScriptStmt& OdbcScriptStmt::null(int i) {
    m_st->bind(i, Value());
    return *this;
}
void OdbcScriptStmt::run() {
    try {
        while (m_st->step()) {
        }
    } catch (const DatabaseError& e) {
        throw Error(std::string("SQL failed: ") + e.what());
    }
    // Resetting after the last step lets the same statement be bound and run again for the next
    // row.
    m_st->reset();
}

} // namespace vindora::data::casedb
