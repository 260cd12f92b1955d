/*
 * Runs the data layer's SQL over ODBC: statements are prepared at once, their parameters are sent
 * at the first step, and rows come back as Values. Statements share the engine's Impl, which holds
 * the connection, the transaction state and the record of own writes, so they must be gone before
 * the engine is. Where the driver's own savepoints are not used, an UPDATE under a savepoint first
 * copies the old values into a journal, and a rollback writes them back, newest first. Change
 * stamps join other programs' commits with own writes, so that a reader can tell when kept rows
 * are stale.
 */
#include "data/OdbcEngine.h"

#include "data/CaseFold.h"
#include "data/Currency.h"
#include "data/Error.h"
#include "data/RowBlob.h"
#include "data/Utf8.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstring>
#include <map>

namespace vindora::data {

namespace {

// Windows programs speak UTF-16 to the driver manager (the narrow entry points are code-page
// bound there, and stubs under wine); unixODBC hands UTF-8 through the narrow ones unchanged,
// whereas its own wide-to-narrow conversion depends on the process locale.
#ifdef _WIN32
using OChar = SQLWCHAR;
// The C type of the buffers and the two SQL types that texts are bound as must agree with the
// width of OChar; change one of them alone and the driver misreads both characters and byte
// lengths.
constexpr SQLSMALLINT kCText = SQL_C_WCHAR;
constexpr SQLSMALLINT kSqlText = SQL_WVARCHAR;
constexpr SQLSMALLINT kSqlLongText = SQL_WLONGVARCHAR;
// ODBC_FN(SQLPrepare) becomes SQLPrepareW here and stays SQLPrepare on other platforms. It is for
// the entry points that take or return names and messages; calls without them are made directly.
#define ODBC_FN(f) f##W
#else
using OChar = SQLCHAR;
constexpr SQLSMALLINT kCText = SQL_C_CHAR;
constexpr SQLSMALLINT kSqlText = SQL_VARCHAR;
constexpr SQLSMALLINT kSqlLongText = SQL_LONGVARCHAR;
#define ODBC_FN(f) f
#endif
using OString = std::basic_string<OChar>;

OString toOdbc(const std::string& s) {
#ifndef _WIN32
    return OString(reinterpret_cast<const OChar*>(s.data()), s.size());
#else
    {
        OString out;
        out.reserve(s.size());
        for (std::size_t i = 0; i < s.size();) {
            char32_t cp = asValidCodePoint(decodeUtf8(s, i));
            // A character above U+FFFF becomes two units: U+1F600 less 0x10000 is 0xF600, whose
            // upper ten bits (0x3D) give D83D and whose lower ten (0x200) give DE00.
            if (cp >= 0x10000) {
                cp -= 0x10000;
                out += static_cast<OChar>(0xD800 + (cp >> 10));
                out += static_cast<OChar>(0xDC00 + (cp & 0x3FF));
            } else {
                out += static_cast<OChar>(cp);
            }
        }
        return out;
    }
#endif
}

std::string fromOdbc(const OChar* p, std::size_t n) {
#ifndef _WIN32
    return std::string(reinterpret_cast<const char*>(p), n);
#else
    {
        std::string out;
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            char32_t cp = p[i];
            // Joins a surrogate pair again: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // U+1F600. The test of i + 1 keeps a high half in the last place from reading past the
            // buffer; a half without its partner is passed on as it stands.
            if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00 &&
                p[i + 1] < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (p[i + 1] - 0xDC00);
                ++i;
            }
            appendUtf8(out, cp);
        }
        return out;
    }
#endif
}

std::string fromOdbc(const OString& s) {
    return fromOdbc(s.data(), s.size());
}

// A name or message of at most len characters in a buffer of room: up to its first NUL, since
// some driver managers (wine's forwarding to unixODBC) report the length in UTF-8 bytes.
std::string fromOdbc(const OChar* p, SQLSMALLINT len, std::size_t room) {
    // A negative length counts as 0, and one larger than the buffer is cut to room: ODBC reports
    // the full length of a text even when it had to truncate it.
    const std::size_t most =
        std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(len, 0)), room);
    std::size_t n = 0;
    while (n < most && p[n] != 0)
        ++n;
    return fromOdbc(p, n);
}

// ODBC declares its text arguments non-const even where it only reads them. data() ends in a NUL,
// which the calls that pass SQL_NTS as the length rely on.
OChar* mut(OString& s) {
    return s.data();
}

// SQL_NO_DATA does not count as ok: the fetch loops end on it, and code for which it is a normal
// outcome has to test for it separately.
bool ok(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// The driver's diagnostics, "[SQLSTATE] message; ...". They never hold the connection string.
std::string diagnostics(SQLSMALLINT type, SQLHANDLE h, std::string* firstState = nullptr,
                        SQLINTEGER* firstNative = nullptr) {
    std::string out;
    // Diagnostic records are numbered from 1. The loop ends at the first one the driver does not
    // have, and after eight at the latest, so that a message stays of readable length.
    for (SQLSMALLINT i = 1; i <= 8; ++i) {
        OChar state[6] = {};
        SQLINTEGER native = 0;
        OChar text[1024] = {};
        SQLSMALLINT len = 0;
        const SQLRETURN rc = ODBC_FN(SQLGetDiagRec)(type, h, i, state, &native, text, 1024, &len);
        if (!ok(rc))
            break;
        const std::string s = fromOdbc(state, 5);
        if (firstState && firstState->empty())
            *firstState = s;
        // The native code is taken from the first record only, since fail decides by it whether
        // the database is locked.
        if (firstNative && i == 1)
            *firstNative = native;
        if (!out.empty())
            out += "; ";
        out += "[" + s + "] " + fromOdbc(text, len, 1023);
    }
    return out.empty() ? "the ODBC driver reported an error without a message" : out;
}

// Owns one ODBC handle and frees it with the type it was allocated under. It cannot be copied, as
// two owners would free the same handle twice.
struct Handle {
    SQLSMALLINT type = 0;
    SQLHANDLE h = SQL_NULL_HANDLE;
    Handle() = default;
    Handle(SQLSMALLINT t, SQLHANDLE parent, const char* what) { alloc(t, parent, what); }
    void alloc(SQLSMALLINT t, SQLHANDLE parent, const char* what) {
        type = t;
        if (!ok(SQLAllocHandle(t, parent, &h))) {
            // After a failed allocation h goes back to null, so that reset does not hand the
            // driver manager a handle that was never given out.
            h = SQL_NULL_HANDLE;
            throw DatabaseError(std::string("the ODBC driver manager cannot allocate ") + what);
        }
    }
    ~Handle() { reset(); }
    void reset() {
        if (h != SQL_NULL_HANDLE)
            SQLFreeHandle(type, h);
        h = SQL_NULL_HANDLE;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

std::string upperAscii(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The first n characters after leading white space, in upper case: enough to recognise the kind of
// a statement without copying a long text.
std::string trimmedUpperStart(const std::string& sql, std::size_t n) {
    std::size_t i = 0;
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i])))
        ++i;
    return upperAscii(sql.substr(i, n));
}

bool isIntegerType(SQLSMALLINT t) {
    return t == SQL_BIT || t == SQL_TINYINT || t == SQL_SMALLINT || t == SQL_INTEGER ||
           t == SQL_BIGINT;
}
bool isNumberType(SQLSMALLINT t) {
    return isIntegerType(t) || t == SQL_REAL || t == SQL_FLOAT || t == SQL_DOUBLE ||
           t == SQL_NUMERIC || t == SQL_DECIMAL;
}
bool isFloatType(SQLSMALLINT t) {
    return t == SQL_REAL || t == SQL_FLOAT || t == SQL_DOUBLE;
}
bool isDecimalType(SQLSMALLINT t) {
    return t == SQL_NUMERIC || t == SQL_DECIMAL;
}
// The names without TYPE_ are the date codes of ODBC 2, which a driver written for it may still
// report; both sets are accepted.
bool isDateType(SQLSMALLINT t) {
    return t == SQL_TYPE_DATE || t == SQL_TYPE_TIMESTAMP || t == SQL_TYPE_TIME || t == SQL_DATE ||
           t == SQL_TIMESTAMP || t == SQL_TIME;
}

// A number written as text, read back as the value it is; nullopt when it is no number.
std::optional<Value> parseNumber(const std::string& s) {
    if (s.empty())
        return std::nullopt;
    // The whole text must be used up by the number: "12" gives the integer 12, "1e3" stops the
    // integer read at the e and gives the real 1000, and "12a" gives nothing. A whole number
    // beyond 64 bits fails as an integer and comes back as a real.
    std::int64_t i = 0;
    const char* end = s.data() + s.size();
    auto r = std::from_chars(s.data(), end, i);
    if (r.ec == std::errc() && r.ptr == end)
        return Value(i);
    double d = 0;
    auto rd = std::from_chars(s.data(), end, d);
    if (rd.ec == std::errc() && rd.ptr == end)
        return Value(d);
    return std::nullopt;
}

} // namespace

// One row as it was before an UPDATE under a savepoint. The names keep their quotes because
// rollbackTo pastes them straight into the statement that writes the row back.
struct UndoRow {
    std::string table;                // quoted, as the statement named it
    std::vector<std::string> columns; // quoted
    std::string rowId;
    std::int64_t id = 0;
    // Runs parallel to columns: before[k] is the old value of columns[k].
    std::vector<Value> before;
};

// State shared by the engine and its statements. Members are destroyed in reverse order, so the
// connection handle is freed before the environment it was allocated from, as ODBC requires.
struct OdbcEngine::Impl {
    Handle env;
    Handle dbc;
    std::string name;
    std::string dbms;
    std::string quote = "\"";
    std::string escape;
    bool sqlite = false;
    // True when SAVEPOINT, RELEASE and ROLLBACK TO are sent to the driver; the savepoints and
    // journal below then stay empty.
    bool native = false;
    // True while autocommit is off, whether the caller began the transaction or a savepoint did.
    bool inTx = false;
    bool implicitTx = false; // begun by a journal savepoint outside a transaction
    std::vector<std::pair<std::string, std::size_t>> savepoints; // name, journal size at it
    // In the order of the writes. Each savepoint remembers the journal's size when it was set, so
    // the entries from that index on are what a rollback to it must undo.
    std::vector<UndoRow> journal;
    OwnWrites ownWrites; // by folded table name
    int readDepth = 0;
    // While set, changeStamp answers with groupExternal instead of asking the database again;
    // beginReads and endReads switch it.
    bool groupValid = false;
    std::uint64_t groupExternal = 0;
    std::unique_ptr<Statement> dataVersion;
    std::uint64_t epoch = 0;
    std::chrono::steady_clock::time_point epochAt{};
    // Quoted key column by table name, filled by rowIdExpression so that the driver's catalog is
    // asked once per table.
    std::map<std::string, std::string> rowIds;

    [[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE h, const std::string& context) const {
        SQLINTEGER native = 0;
        // The diagnostics have to be read before another call on the same handle, since each ODBC
        // call discards the records of the one before.
        const std::string message = diagnostics(type, h, nullptr, &native);
        // The SQLite driver passes the engine's own code on: SQLITE_BUSY, SQLITE_LOCKED.
        if (sqlite && (native == 5 || native == 6))
            throw DatabaseLockedError(name);
        throw DatabaseError(message + context);
    }
    void check(SQLRETURN rc, const char* what) {
        if (!ok(rc))
            fail(SQL_HANDLE_DBC, dbc.h, std::string(" (") + what + " on " + name + ")");
    }
    // Turning autocommit off lets the next statement open a transaction. Turning it on commits
    // whatever is still open, so a rollback must have been carried out before.
    void setAutocommit(bool on) {
        check(SQLSetConnectAttr(dbc.h, SQL_ATTR_AUTOCOMMIT,
                                reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(
                                    on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)),
                                SQL_IS_UINTEGER),
              "setting the commit mode");
    }
    void endTran(bool commitIt) {
        // Ends the transaction first and resets the state after: if the driver refuses a commit,
        // check throws with inTx and the journal untouched, and the transaction can still be
        // rolled back.
        check(SQLEndTran(SQL_HANDLE_DBC, dbc.h, commitIt ? SQL_COMMIT : SQL_ROLLBACK),
              commitIt ? "commit" : "rollback");
        setAutocommit(true);
        inTx = false;
        implicitTx = false;
        savepoints.clear();
        journal.clear();
        // Rows that were read and stamped after the writes now hold other values, and which tables
        // they belong to is not looked up here: all count as written.
        if (!commitIt)
            ownWrites.all();
        ownWrites.transactionEnded();
    }
    std::string info(SQLUSMALLINT what) {
        OChar buf[256] = {};
        SQLSMALLINT len = 0;
        // The length is given in bytes and leaves one character free, so buf keeps a NUL at its
        // end from its initialisation. A property the driver will not tell comes back as an empty
        // string.
        if (!ok(ODBC_FN(SQLGetInfo)(dbc.h, what, buf, sizeof buf - sizeof(OChar), &len)))
            return {};
        return fromOdbc(buf, 255, 255); // up to the NUL: the reported length is not always in bytes
    }
    // Journalling is needed only when a savepoint is set that the driver does not know of and that
    // a plain rollback of the transaction cannot serve.
    bool journalling() const { return !native && !savepoints.empty() && !onlyImplicit(); }
    OdbcEngine* self = nullptr;
    void noteWrite(const std::string& table) {
        // An empty name means that the statement's table could not be told, so every table is
        // counted as written rather than risk a stale read.
        if (table.empty())
            ownWrites.all();
        else
            ownWrites.note(foldCase(table));
    }
    // Undoes quoteIdentifier: with the quote \", the text \"a\"\"b\" gives a\"b, each doubled
    // quote being copied once and then skipped as a pair. Names in square brackets lose the
    // brackets, and a bare name is returned unchanged.
    std::string unquote(const std::string& q) const {
        const std::size_t n = quote.size();
        if (q.size() >= 2 * n && q.compare(0, n, quote) == 0 &&
            q.compare(q.size() - n, n, quote) == 0) {
            std::string out;
            for (std::size_t i = n; i < q.size() - n; ++i) {
                out += q[i];
                if (q.compare(i, n, quote) == 0)
                    i += 2 * n - 1;
            }
            return out;
        }
        if (q.size() >= 2 && q.front() == '[' && q.back() == ']')
            return q.substr(1, q.size() - 2);
        return q;
    }
    // Only the savepoint that a lone statement set outside a transaction: rolling back to it is
    // rolling the transaction back.
    bool onlyImplicit() const { return implicitTx && savepoints.size() == 1; }
};

namespace {

// The UPDATE texts of the data layer, "UPDATE t SET a = ?, b = ? [WHERE k = ?]", taken apart
// so that the undo journal can read the rows before they change.
struct UpdateShape {
    std::string table;
    std::vector<std::string> columns;
    std::string rowId; // empty: every row
};

// Copies the identifier at i into out, still quoted, and returns the position after it; npos when
// there is none or its closing quote or bracket is missing. A bare name is a run of ASCII letters,
// digits and underscores. The quote must not be empty, as an empty one would match everywhere.
std::size_t readIdentifier(const std::string& s, std::size_t i, const std::string& quote,
                           std::string& out) {
    const std::size_t start = i;
    if (s.compare(i, quote.size(), quote) == 0) {
        i += quote.size();
        while (i < s.size()) {
            if (s.compare(i, quote.size(), quote) == 0) {
                // A doubled quote belongs to the name and does not end it: both are stepped over
                // and the search for the closing quote goes on.
                if (s.compare(i + quote.size(), quote.size(), quote) == 0) {
                    i += 2 * quote.size();
                    continue;
                }
                i += quote.size();
                out = s.substr(start, i - start);
                return i;
            }
            ++i;
        }
        return std::string::npos;
    }
    if (i < s.size() && s[i] == '[') {
        const std::size_t e = s.find(']', i);
        if (e == std::string::npos)
            return e;
        out = s.substr(i, e + 1 - i);
        return e + 1;
    }
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_'))
        ++i;
    if (i == start)
        return std::string::npos;
    out = s.substr(start, i - start);
    return i;
}

// Moves i past word if the text has it there, in either letter case; word itself must be in upper
// case. An i of npos gives false, so a failed readIdentifier can be passed straight in and tested
// here.
bool eat(const std::string& s, std::size_t& i, const char* word) {
    const std::size_t n = std::strlen(word);
    if (i == std::string::npos || upperAscii(s.substr(i, n)) != word)
        return false;
    i += n;
    return true;
}

// Accepts exactly the spacing and form the data layer writes. \"UPDATE t SET a = ?, b = ? WHERE k
// = ?\" gives table t, columns a and b and rowId k; a literal in place of a ?, a second condition
// or trailing text gives nullopt, and such a statement cannot be journalled.
std::optional<UpdateShape> updateShape(const std::string& sql, const std::string& quote) {
    UpdateShape u;
    std::size_t i = 0;
    if (!eat(sql, i, "UPDATE "))
        return std::nullopt;
    i = readIdentifier(sql, i, quote, u.table);
    if (!eat(sql, i, " SET "))
        return std::nullopt;
    for (;;) {
        std::string col;
        i = readIdentifier(sql, i, quote, col);
        if (!eat(sql, i, " = ?"))
            return std::nullopt;
        u.columns.push_back(col);
        if (i == sql.size())
            return u;
        if (eat(sql, i, ", "))
            continue;
        if (!eat(sql, i, " WHERE "))
            return std::nullopt;
        i = readIdentifier(sql, i, quote, u.rowId);
        if (!eat(sql, i, " = ?") || i != sql.size())
            return std::nullopt;
        return u;
    }
}

// The table a write statement changes, as written in it; empty when it is not a plain write.
std::string writtenTable(const std::string& sql, const std::string& quote) {
    std::size_t i = 0;
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i])))
        ++i;
    // Other statements, such as CREATE or ALTER, give an empty name, which execute turns into a
    // write to every table.
    if (!eat(sql, i, "UPDATE ") && !eat(sql, i, "INSERT INTO ") && !eat(sql, i, "DELETE FROM "))
        return {};
    std::string t;
    return readIdentifier(sql, i, quote, t) == std::string::npos ? std::string() : t;
}

// A prepared statement whose parameters are kept as Values and reach the driver only when the
// first step executes it. Each step then fetches one row and reads it whole into m_row, from which
// column answers.
class OdbcStatement : public Statement {
public:
    OdbcStatement(OdbcEngine::Impl& e, const std::string& sql)
        : m_e(e), m_sql(sql), m_st(SQL_HANDLE_STMT, e.dbc.h, "a statement") {
        OString text = toOdbc(sql);
        if (!ok(ODBC_FN(SQLPrepare)(m_st.h, mut(text), static_cast<SQLINTEGER>(text.size()))))
            e.fail(SQL_HANDLE_STMT, m_st.h, " (in: " + sql + ")");
        // Seven characters are enough to tell the kinds apart, which is why the longer words below
        // are cut to SAVEPOI and ROLLBAC.
        const std::string head = trimmedUpperStart(sql, 7);
        m_query = head.rfind("SELECT", 0) == 0 || head.rfind("PRAGMA", 0) == 0 ||
                  head.rfind("WITH", 0) == 0;
        // Setting or releasing a savepoint changes no row; a rollback to one is counted by
        // rollbackTo, for the tables written since the savepoint.
        m_neutral = head.rfind("SAVEPOI", 0) == 0 || head.rfind("RELEASE", 0) == 0 ||
                    head.rfind("ROLLBAC", 0) == 0;
        if (!m_query) {
            const std::string q = writtenTable(sql, e.quote);
            m_table = e.unquote(q);
            m_update = updateShape(sql, e.quote);
        }
    }

    void bind(int index, const Value& v) override {
        if (index < 1)
            throw DatabaseError("parameter " + std::to_string(index) +
                                " does not exist (in: " + m_sql + ")");
        // Indexes start at 1. Binding 3 before 1 and 2 makes room for all three, and those not
        // bound by the time of execution are sent as NULL.
        if (m_params.size() < static_cast<std::size_t>(index))
            m_params.resize(static_cast<std::size_t>(index));
        m_params[static_cast<std::size_t>(index) - 1] = v;
    }

    bool step() override {
        // The first step executes. A statement without a result set is then done and returns
        // false; one with rows goes on to fetch the first. If execute throws, m_executed stays
        // false and the next step tries again.
        if (!m_executed) {
            execute();
            m_executed = true;
            if (!m_hasResult)
                return false;
        }
        if (!m_hasResult)
            return false;
        const SQLRETURN rc = SQLFetch(m_st.h);
        // Closes the cursor at the end of the rows so that the statement holds no read open.
        // Further steps return false without running the statement again until reset.
        if (rc == SQL_NO_DATA) {
            SQLFreeStmt(m_st.h, SQL_CLOSE);
            m_hasResult = false;
            return false;
        }
        if (!ok(rc))
            m_e.fail(SQL_HANDLE_STMT, m_st.h, " (in: " + m_sql + ")");
        readRow();
        return true;
    }

    // Makes the statement ready to run again without preparing it anew. The parameters are dropped
    // as well, so a caller has to bind them all again.
    void reset() override {
        SQLFreeStmt(m_st.h, SQL_CLOSE);
        SQLFreeStmt(m_st.h, SQL_RESET_PARAMS);
        m_params.clear();
        m_executed = false;
        m_hasResult = false;
        m_row.clear();
    }

    int columnCount() const override {
        SQLSMALLINT n = 0;
        SQLNumResultCols(m_st.h, &n);
        return n;
    }
    // Callers count columns from 0, ODBC from 1. A column the driver cannot describe gives an
    // empty name.
    std::string columnName(int i) const override {
        OChar name[256] = {};
        SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!ok(ODBC_FN(SQLDescribeCol)(m_st.h, static_cast<SQLUSMALLINT>(i + 1), name, 256, &len,
                                        &type, &size, &digits, &nullable)))
            return {};
        return fromOdbc(name, len, 255);
    }
    Value column(int i) const override {
        // Before the first step m_row is empty, so reading a column then throws as well.
        if (i < 0 || static_cast<std::size_t>(i) >= m_row.size())
            throw DatabaseError("column " + std::to_string(i) +
                                " is not in the result (in: " + m_sql + ")");
        return m_row[static_cast<std::size_t>(i)];
    }
    long long changes() const override { return m_changes; }

private:
    // Storage for one bound parameter. ODBC keeps the addresses of the value and of ind and reads
    // them at SQLExecute, so both have to stay where they are until then.
    struct Buffer {
        OString text;
        SQLINTEGER i32 = 0;
        SQLBIGINT i64 = 0;
        double real = 0;
        SQLLEN ind = 0;
    };

    void bindAll(std::vector<Buffer>& bufs, const std::vector<Value>& values) {
        SQLFreeStmt(m_st.h, SQL_RESET_PARAMS);
        // All buffers are made before the first is bound: growing the vector later would move them
        // and leave the driver with dead addresses, even for texts, as short strings are stored
        // inside the object.
        bufs.assign(values.size(), Buffer{});
        for (std::size_t k = 0; k < values.size(); ++k) {
            const Value& v = values[k];
            Buffer& b = bufs[k];
            const auto n = static_cast<SQLUSMALLINT>(k + 1);
            SQLRETURN rc;
            if (v.isNull()) {
                // A NULL carries no type of its own here, so it goes as a text one character wide
                // with only the indicator set.
                b.ind = SQL_NULL_DATA;
                rc = SQLBindParameter(m_st.h, n, SQL_PARAM_INPUT, kCText, kSqlText, 1, 0, nullptr,
                                      0, &b.ind);
            } else if (v.isInteger() && v.integer() >= INT32_MIN && v.integer() <= INT32_MAX) {
                // The narrower type is used where the value fits: 2147483647 goes as SQL_INTEGER,
                // 2147483648 as SQL_BIGINT.
                b.i32 = static_cast<SQLINTEGER>(v.integer());
                rc = SQLBindParameter(m_st.h, n, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                      &b.i32, 0, nullptr);
            } else if (v.isInteger()) {
                b.i64 = v.integer();
                rc = SQLBindParameter(m_st.h, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                      &b.i64, 0, nullptr);
            } else if (v.isExact()) {
                // Written back as exactly as it was read: a double would lose its last digits.
                b.text = toOdbc(decimalText(v.exactCurrency()));
                // The indicator counts bytes, not characters: on Windows a text of three units
                // gives 6. Precision 19 with 4 decimals covers the range of Jet's Currency.
                b.ind = static_cast<SQLLEN>(b.text.size() * sizeof(OChar));
                rc = SQLBindParameter(m_st.h, n, SQL_PARAM_INPUT, kCText, SQL_DECIMAL, 19, 4,
                                      mut(b.text), b.ind, &b.ind);
            } else if (v.isReal()) {
                b.real = v.real();
                rc = SQLBindParameter(m_st.h, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                                      &b.real, 0, nullptr);
            } else {
                b.text = toOdbc(v.text());
                b.ind = static_cast<SQLLEN>(b.text.size() * sizeof(OChar));
                // An empty text is still declared one character wide, since some drivers refuse a
                // size of 0. From 256 units on it is bound as long text, because a Jet Text column
                // ends at 255.
                const SQLULEN chars = std::max<SQLULEN>(b.text.size(), 1);
                rc = SQLBindParameter(m_st.h, n, SQL_PARAM_INPUT, kCText,
                                      chars > 255 ? kSqlLongText : kSqlText, chars, 0, mut(b.text),
                                      b.ind, &b.ind);
            }
            if (!ok(rc))
                m_e.fail(SQL_HANDLE_STMT, m_st.h,
                         " (binding parameter " + std::to_string(n) + " in: " + m_sql + ")");
        }
    }

    void execute() {
        // A statement that fails changes nothing, so only what a successful one overwrote is kept.
        std::vector<UndoRow> undo;
        // The old values must be read before SQLExecute, after which they are gone.
        if (!m_query && !m_neutral && m_e.journalling())
            journalBefore(undo);
        bindAll(m_buffers, m_params);
        const SQLRETURN rc = SQLExecute(m_st.h);
        // SQL_NO_DATA is how ODBC 3 reports an UPDATE or DELETE that met no row: a success with
        // zero changes, not an error.
        if (rc != SQL_NO_DATA && !ok(rc))
            m_e.fail(SQL_HANDLE_STMT, m_st.h, " (in: " + m_sql + ")");
        for (auto& u : undo)
            m_e.journal.push_back(std::move(u));
        SQLSMALLINT cols = 0;
        SQLNumResultCols(m_st.h, &cols);
        m_hasResult = cols > 0;
        if (m_hasResult) {
            describe(cols);
            return;
        }
        SQLLEN n = 0;
        // A driver that cannot count the rows reports a negative number, which becomes 0.
        m_changes = rc == SQL_NO_DATA ? 0 : (ok(SQLRowCount(m_st.h, &n)) && n > 0 ? n : 0);
        if (m_query || m_neutral)
            return;
        // A plain write marks its own table when rows were changed. A statement whose table is
        // unknown marks all tables whatever its count, since a change of schema reports no rows.
        if (m_changes > 0)
            m_e.noteWrite(m_table);
        else if (m_table.empty())
            m_e.noteWrite({});
    }

    // Without savepoints in the driver, the values an UPDATE is about to overwrite are kept so
    // that rolling back to a savepoint can write them back inside the same transaction.
    void journalBefore(std::vector<UndoRow>& undo) {
        // An INSERT or DELETE cannot be written back from column values, so under a journalled
        // savepoint it is refused before it runs rather than left impossible to undo.
        if (!m_update)
            throw DatabaseError(
                "the ODBC driver of " + m_e.name +
                " has no savepoints, and this statement cannot be undone: " + m_sql);
        // Without a WHERE the rows are told apart by the table's own key; with one, the column it
        // compares serves as the key. That column must hold whole numbers that name a single row,
        // as rollbackTo finds the row again by id.
        const bool everyRow = m_update->rowId.empty();
        const std::string rowId =
            everyRow ? m_e.self->rowIdExpression(m_e.unquote(m_update->table)) : m_update->rowId;
        std::string sql = "SELECT " + rowId;
        for (const auto& c : m_update->columns)
            sql += ", " + c;
        sql += " FROM " + m_update->table;
        if (!everyRow)
            sql += " WHERE " + rowId + " = ?";
        // This read is itself an OdbcStatement on the same connection, so it sees the
        // transaction's own earlier writes. As a SELECT it does not journal in turn.
        OdbcStatement read(m_e, sql);
        // The key's parameter follows those of the SET list: with two columns set it is
        // m_params[2]. If it was never bound, NULL is used, which matches no row, just as in the
        // UPDATE.
        if (!everyRow)
            read.bind(1, m_params.size() > m_update->columns.size()
                             ? m_params[m_update->columns.size()]
                             : Value());
        while (read.step()) {
            UndoRow u;
            u.table = m_update->table;
            u.columns = m_update->columns;
            u.rowId = rowId;
            u.id = read.column(0).isInteger() ? read.column(0).integer() : 0;
            for (std::size_t k = 0; k < u.columns.size(); ++k)
                u.before.push_back(read.column(static_cast<int>(k) + 1));
            undo.push_back(std::move(u));
        }
    }

    void describe(SQLSMALLINT cols) {
        m_types.assign(static_cast<std::size_t>(cols), 0);
        m_typeless.assign(static_cast<std::size_t>(cols), false);
        for (SQLSMALLINT c = 0; c < cols; ++c) {
            // Only the type is wanted, so the name gets a buffer of one character and its
            // truncation is of no account. If the call fails the type stays 0, and the column is
            // read as text.
            OChar name[2] = {};
            SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            ODBC_FN(SQLDescribeCol)
            (m_st.h, static_cast<SQLUSMALLINT>(c + 1), name, 1, &len, &type, &size, &digits,
             &nullable);
            m_types[static_cast<std::size_t>(c)] = type;
            if (m_e.sqlite) {
                // A SQLite column holds what its declared type's affinity made of the value, and
                // the driver maps only the type names it knows: the affinity tells text from
                // numbers as the SQLite engine sees them.
                OChar tn[128] = {};
                SQLSMALLINT tl = 0;
                std::string declared;
                if (ok(ODBC_FN(SQLColAttribute)(m_st.h, static_cast<SQLUSMALLINT>(c + 1),
                                                SQL_DESC_TYPE_NAME, tn, sizeof tn, &tl, nullptr)))
                    declared = upperAscii(
                        fromOdbc(tn, std::min<std::size_t>(
                                         static_cast<std::size_t>(std::max<SQLSMALLINT>(tl, 0)),
                                         sizeof tn - sizeof(OChar)) /
                                         sizeof(OChar)));
                // INT is looked for first, as in SQLite's own rules: VARCHAR(20) is text, but a
                // declared type holding both INT and CHAR is a number.
                const bool textAffinity = declared.find("INT") == std::string::npos &&
                                          (declared.find("CHAR") != std::string::npos ||
                                           declared.find("CLOB") != std::string::npos ||
                                           declared.find("TEXT") != std::string::npos);
                m_types[static_cast<std::size_t>(c)] = textAffinity ? SQL_VARCHAR : type;
                // Columns without text affinity are marked typeless: interpret makes a number of
                // each value that reads as one and leaves the rest as text.
                m_typeless[static_cast<std::size_t>(c)] = !textAffinity;
            }
        }
    }

    void readRow() {
        m_row.assign(m_types.size(), Value());
        OChar buf[2048];
        // Columns are read from left to right and each one once, because many drivers do not let
        // SQLGetData go back to an earlier column.
        for (std::size_t c = 0; c < m_types.size(); ++c) {
            if (!m_typeless[c] && isFloatType(m_types[c])) {
                // The double itself: a driver's text of it has 15 digits.
                double d = 0;
                SQLLEN ind = 0;
                const SQLRETURN rc = SQLGetData(m_st.h, static_cast<SQLUSMALLINT>(c + 1),
                                                SQL_C_DOUBLE, &d, sizeof d, &ind);
                if (!ok(rc))
                    m_e.fail(SQL_HANDLE_STMT, m_st.h,
                             " (reading column " + std::to_string(c + 1) + " in: " + m_sql + ")");
                if (ind != SQL_NULL_DATA)
                    m_row[c] = Value(d);
                continue;
            }
            OString text;
            bool null = false;
            // A long text arrives in pieces, each call going on where the last stopped. With
            // one-byte characters, 5000 of them come as 2047, 2047 and 906. The pieces are joined
            // before conversion, so a surrogate pair cut at the edge of one is whole again.
            for (;;) {
                SQLLEN ind = 0;
                const SQLRETURN rc = SQLGetData(m_st.h, static_cast<SQLUSMALLINT>(c + 1), kCText,
                                                buf, sizeof buf, &ind);
                if (rc == SQL_NO_DATA)
                    break;
                if (!ok(rc))
                    m_e.fail(SQL_HANDLE_STMT, m_st.h,
                             " (reading column " + std::to_string(c + 1) + " in: " + m_sql + ")");
                if (ind == SQL_NULL_DATA) {
                    null = true;
                    break;
                }
                // One character of the buffer is taken by the NUL that the driver adds to each
                // piece and that must not be copied. ind is the length still left before this
                // call, so a value above room means that more follows.
                constexpr std::size_t room = sizeof buf / sizeof(OChar) - 1;
                const bool more =
                    ind == SQL_NO_TOTAL || static_cast<std::size_t>(ind) / sizeof(OChar) > room;
                text.append(buf, more ? room : static_cast<std::size_t>(ind) / sizeof(OChar));
                if (rc == SQL_SUCCESS || !more)
                    break;
            }
            if (!null)
                m_row[c] = interpret(m_types[c], m_typeless[c], fromOdbc(text));
        }
    }

    static Value interpret(SQLSMALLINT type, bool typeless, std::string s) {
        // The exact form is tried first; a decimal that valueOfDecimal does not accept falls
        // through to the general number reading below.
        if (!typeless && isDecimalType(type))
            if (auto v = valueOfDecimal(s))
                return *v; // exactly, as Jet's Currency holds it
        if (isNumberType(type) || typeless) {
            if (auto n = parseNumber(s))
                return *n;
            return Value(std::move(s));
        }
        if (isDateType(type)) {
            if (auto n = parseNumber(s))
                return *n; // an OLE date
            // \"YYYY-MM-DD HH:MM:SS\" is 19 characters long, so a fraction's dot stands at index
            // 19 or later; a dot further left is not a fraction of a second and is kept.
            const auto dot = s.find('.');
            if (dot != std::string::npos && dot >= 19)
                s.resize(dot); // fractions of a second: Jet keeps none
            return Value(std::move(s));
        }
        return Value(std::move(s));
    }

    OdbcEngine::Impl& m_e;
    std::string m_sql;
    Handle m_st;
    bool m_query = true;
    bool m_neutral = false;
    std::string m_table;
    std::optional<UpdateShape> m_update;
    std::vector<Value> m_params;
    // A member and not a local of execute, as the driver holds pointers into it for as long as the
    // parameters are bound.
    std::vector<Buffer> m_buffers;
    bool m_executed = false;
    bool m_hasResult = false;
    long long m_changes = 0;
    // Set by describe at each execution and read by readRow; m_types, m_typeless and m_row have
    // one entry per result column.
    std::vector<SQLSMALLINT> m_types;
    std::vector<bool> m_typeless;
    std::vector<Value> m_row;
};

} // namespace

OdbcEngine::OdbcEngine(const std::string& connectionString, const std::string& name)
    : OdbcEngine(connectionString, name, Options{}) {}

OdbcEngine::OdbcEngine(const std::string& connectionString, const std::string& name,
                       Options options)
    : m_d(std::make_unique<Impl>()) {
    Impl& d = *m_d;
    d.self = this;
    d.name = name;
    d.env.alloc(SQL_HANDLE_ENV, SQL_NULL_HANDLE, "an environment");
    // The ODBC version has to be set before a connection is allocated from the environment; the
    // driver manager refuses the allocation otherwise.
    SQLSetEnvAttr(d.env.h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    d.dbc.alloc(SQL_HANDLE_DBC, d.env.h, "a connection");
    OString cs = toOdbc(connectionString);
    OChar out[1024] = {};
    SQLSMALLINT outLen = 0;
    const SQLRETURN rc =
        ODBC_FN(SQLDriverConnect)(d.dbc.h, nullptr, mut(cs), static_cast<SQLSMALLINT>(cs.size()),
                                  out, 1024, &outLen, SQL_DRIVER_NOPROMPT);
    // The completed connection string in out may repeat the password: it is dropped unread.
    std::memset(out, 0, sizeof out);
    std::fill(cs.begin(), cs.end(), OChar{});
    if (!ok(rc)) {
        std::string state;
        const std::string why = diagnostics(SQL_HANDLE_DBC, d.dbc.h, &state);
        // IM002/IM003: no such driver, or it cannot be loaded (unixODBC says so under 01000).
        if (state == "IM002" || state == "IM003" || why.find("[IM002]") != std::string::npos ||
            why.find("[IM003]") != std::string::npos ||
            why.find("Can't open lib") != std::string::npos)
            throw DatabaseError("databázu spisov " + name +
                                " nemožno otvoriť: jej ovládač ODBC nie je nainštalovaný (" + why +
                                ")");
        throw DatabaseError("databázu spisov " + name + " nemožno otvoriť: " + why);
    }
    d.dbms = d.info(SQL_DBMS_NAME);
    // What the database calls itself decides, not the driver's name or the connection string. The
    // flag must be set before the lines below, which choose savepoints and change detection by it.
    d.sqlite = upperAscii(d.dbms).find("SQLITE") != std::string::npos;
    const std::string q = d.info(SQL_IDENTIFIER_QUOTE_CHAR);
    // A blank is ODBC's way of saying that identifiers cannot be quoted; the default double quote
    // then stays, so quote is never empty for readIdentifier and quoteIdentifier.
    if (!q.empty() && q != " ")
        d.quote = q;
    d.escape = d.info(SQL_SEARCH_PATTERN_ESCAPE);
    d.native = d.sqlite && options.savepoints == Savepoints::Automatic;
    // Prepared once and run again for each stamp. The number moves when another connection commits
    // but not for this one's writes, which is why ownWrites counts those separately.
    if (d.sqlite)
        d.dataVersion = prepare("PRAGMA data_version");
    std::string readOnly = d.info(SQL_DATA_SOURCE_READ_ONLY);
    if (readOnly == "Y")
        throw DatabaseError("databázu spisov " + name +
                            " možno iba čítať: zápis do nej nie je dovolený");
}

OdbcEngine::~OdbcEngine() {
    if (!m_d)
        return;
    // The order matters: the kept statement is freed while its connection is alive, and an open
    // transaction is ended because SQLDisconnect fails while there is one. The plain calls are
    // used, as endTran could throw out of a destructor. Impl then frees the handles.
    m_d->dataVersion.reset();
    if (m_d->inTx)
        SQLEndTran(SQL_HANDLE_DBC, m_d->dbc.h, SQL_ROLLBACK);
    if (m_d->dbc.h)
        SQLDisconnect(m_d->dbc.h);
}

const std::string& OdbcEngine::dbmsName() const {
    return m_d->dbms;
}
bool OdbcEngine::nativeSavepoints() const {
    return m_d->native;
}

bool OdbcEngine::driverInstalled(const std::string& driver) {
    // Works without a connection: it has an environment of its own, and the names are compared
    // with letter case folded.
    Handle env(SQL_HANDLE_ENV, SQL_NULL_HANDLE, "an environment");
    SQLSetEnvAttr(env.h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    OChar desc[512];
    OChar attrs[2048];
    SQLSMALLINT dl = 0, al = 0;
    SQLUSMALLINT dir = SQL_FETCH_FIRST;
    while (ok(ODBC_FN(SQLDrivers)(env.h, dir, desc, 512, &dl, attrs, 2048, &al))) {
        dir = SQL_FETCH_NEXT;
        if (foldCase(fromOdbc(desc, dl, 511)) == foldCase(driver))
            return true;
    }
    return false;
}

std::unique_ptr<Statement> OdbcEngine::prepare(const std::string& sql) {
    return std::make_unique<OdbcStatement>(*m_d, sql);
}

std::vector<std::string> OdbcEngine::tables() {
    if (m_d->sqlite) {
        // The driver's catalog functions report a locked database as one without tables.
        std::vector<std::string> out;
        auto st = prepare("SELECT name FROM sqlite_master WHERE type IN ('table', 'view')");
        while (st->step())
            out.push_back(st->column(0).text());
        return out;
    }
    Handle st(SQL_HANDLE_STMT, m_d->dbc.h, "a statement");
    OString pattern = toOdbc("%");
    OString types = toOdbc("TABLE,VIEW");
    if (!ok(ODBC_FN(SQLTables)(st.h, nullptr, 0, nullptr, 0, mut(pattern), SQL_NTS, mut(types),
                               SQL_NTS)))
        m_d->fail(SQL_HANDLE_STMT, st.h, " (listing the tables of " + m_d->name + ")");
    std::vector<std::string> out;
    OChar buf[512];
    SQLRETURN rc;
    while (ok(rc = SQLFetch(st.h))) {
        SQLLEN ind = 0;
        if (ok(SQLGetData(st.h, 3, kCText, buf, sizeof buf, &ind)) && ind > 0)
            out.push_back(fromOdbc(
                buf, std::min<std::size_t>(static_cast<std::size_t>(ind) / sizeof(OChar), 511)));
    }
    // The loop ends on an error as well as on the last row; without this test a listing cut short
    // would pass for a complete one.
    if (rc != SQL_NO_DATA)
        m_d->fail(SQL_HANDLE_STMT, st.h, " (listing the tables of " + m_d->name + ")");
    return out;
}

std::vector<ColumnInfo> OdbcEngine::columns(const std::string& table) {
    if (m_d->sqlite)
        return sqliteTableColumns(*this, table);
    Handle st(SQL_HANDLE_STMT, m_d->dbc.h, "a statement");
    std::string pattern;
    for (char c : table) {
        if ((c == '_' || c == '%') && !m_d->escape.empty())
            pattern += m_d->escape;
        pattern += c;
    }
    OString t = toOdbc(pattern);
    OString all = toOdbc("%");
    if (!ok(ODBC_FN(SQLColumns)(st.h, nullptr, 0, nullptr, 0, mut(t), SQL_NTS, mut(all), SQL_NTS)))
        m_d->fail(SQL_HANDLE_STMT, st.h, " (reading the columns of table " + table + ")");
    struct Col {
        int ordinal;
        ColumnInfo info;
    };
    std::vector<Col> cols;
    auto text = [&](SQLUSMALLINT n) {
        OChar buf[512];
        SQLLEN ind = 0;
        if (!ok(SQLGetData(st.h, n, kCText, buf, sizeof buf, &ind)) || ind <= 0)
            return std::string();
        return fromOdbc(buf,
                        std::min<std::size_t>(static_cast<std::size_t>(ind) / sizeof(OChar), 511));
    };
    // Gives -1 for a missing value, which is not SQL_NO_NULLS, so a column the driver says nothing
    // about counts as one that may hold NULL.
    auto number = [&](SQLUSMALLINT n) {
        SQLINTEGER v = 0;
        SQLLEN ind = 0;
        if (!ok(SQLGetData(st.h, n, SQL_C_SLONG, &v, 0, &ind)) || ind == SQL_NULL_DATA)
            return -1;
        return static_cast<int>(v);
    };
    SQLRETURN rc;
    while (ok(rc = SQLFetch(st.h))) {
        // The fields are fetched in rising order (3, 4, 6, 11, 17), even for rows dropped below,
        // since many drivers cannot go back within a row.
        const std::string tableName = text(3);
        Col c;
        c.info.name = text(4);
        c.info.declaredType = text(6);
        c.info.notNull = number(11) == SQL_NO_NULLS;
        c.ordinal = number(17);
        // Where the driver has no escape character the pattern may match other tables too; only
        // rows whose table name is exactly the one asked for are kept.
        if (tableName == table)
            cols.push_back(std::move(c));
    }
    if (rc != SQL_NO_DATA)
        m_d->fail(SQL_HANDLE_STMT, st.h, " (reading the columns of table " + table + ")");
    // Stable, so that columns without an ordinal, all -1, keep the order in which the driver
    // listed them.
    std::stable_sort(cols.begin(), cols.end(),
                     [](const Col& a, const Col& b) { return a.ordinal < b.ordinal; });
    std::vector<ColumnInfo> out;
    for (auto& c : cols)
        out.push_back(std::move(c.info));
    return out;
}

std::string OdbcEngine::quoteIdentifier(const std::string& name) const {
    const std::string& q = m_d->quote;
    std::string s = q;
    // A quote inside the name is doubled: a\"b becomes \"a\"\"b\". unquote reads it back.
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name.compare(i, q.size(), q) == 0)
            s += q;
        s += name[i];
    }
    return s + q;
}

std::string OdbcEngine::rowIdExpression(const std::string& table) {
    if (m_d->sqlite)
        return "rowid";
    auto it = m_d->rowIds.find(table);
    if (it != m_d->rowIds.end())
        return it->second;
    // Elsewhere a row is found by the table's key: a single integer column (Access: the
    // AutoNumber key).
    Handle st(SQL_HANDLE_STMT, m_d->dbc.h, "a statement");
    OString t = toOdbc(table);
    std::vector<std::pair<std::string, SQLSMALLINT>> key;
    if (ok(ODBC_FN(SQLSpecialColumns)(st.h, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, mut(t), SQL_NTS,
                                      SQL_SCOPE_SESSION, SQL_NO_NULLS))) {
        OChar buf[256];
        while (ok(SQLFetch(st.h))) {
            SQLLEN ind = 0;
            SQLSMALLINT type = 0;
            SQLLEN tind = 0;
            if (ok(SQLGetData(st.h, 2, kCText, buf, sizeof buf, &ind)) && ind > 0 &&
                ok(SQLGetData(st.h, 3, SQL_C_SSHORT, &type, 0, &tind)))
                key.emplace_back(
                    fromOdbc(buf, std::min<std::size_t>(
                                      static_cast<std::size_t>(ind) / sizeof(OChar), 255)),
                    type);
        }
    }
    // A key of several columns, or one that is not a whole number, is refused because the journal
    // stores a single integer per row. A failed lookup leaves key empty and ends here too; only a
    // found key is remembered.
    if (key.size() != 1 || !isIntegerType(key[0].second))
        throw DatabaseError("table " + table + " of " + m_d->name +
                            " has no single whole-number key column to identify its rows");
    return m_d->rowIds[table] = quoteIdentifier(key[0].first);
}

void OdbcEngine::addBooleanColumn(const std::string& table, const std::string& column) {
    const std::string t = quoteIdentifier(table);
    const std::string c = quoteIdentifier(column);
    if (m_d->sqlite) {
        // The same column as the SQLite engine adds: the program writes 1 and 0, never NULL.
        exec("ALTER TABLE " + t + " ADD COLUMN " + c + " INTEGER NOT NULL DEFAULT 0");
    } else {
        // Jet's Yes/No column; a driver whose BIT column can hold NULL gets False written in.
        exec("ALTER TABLE " + t + " ADD COLUMN " + c + " BIT");
        exec("UPDATE " + t + " SET " + c + " = 0 WHERE " + c + " IS NULL");
    }
    // The table's shape has changed, so rows kept from before count as stale and keys are looked
    // up afresh.
    m_d->ownWrites.all();
    m_d->rowIds.clear();
}

void OdbcEngine::begin() {
    // A transaction that a savepoint opened by itself is taken over, not refused: autocommit is
    // already off, and clearing implicitTx makes it the caller's own to commit or roll back.
    if (m_d->inTx && !m_d->implicitTx)
        throw DatabaseError("a transaction is already under way on " + m_d->name);
    if (!m_d->inTx) {
        m_d->setAutocommit(false);
        m_d->inTx = true;
    }
    m_d->implicitTx = false;
}

void OdbcEngine::commit() {
    if (!m_d->inTx)
        throw DatabaseError("no transaction is under way on " + m_d->name);
    m_d->endTran(true);
}

// Does nothing when no transaction is open, so it can be called while cleaning up after an error;
// commit throws in that case.
void OdbcEngine::rollback() {
    if (m_d->inTx)
        m_d->endTran(false);
}

// A transaction opened only to carry a savepoint is not reported, since the caller did not begin
// it.
bool OdbcEngine::inTransaction() const {
    return m_d->inTx && !m_d->implicitTx;
}

void OdbcEngine::savepoint(const std::string& name) {
    if (m_d->native) {
        exec("SAVEPOINT " + quoteIdentifier(name));
        m_d->ownWrites.savepoint(name);
        return;
    }
    // A savepoint set outside a transaction opens one itself, as in SQLite; releasing the last
    // savepoint then commits it.
    if (!m_d->inTx) {
        m_d->setAutocommit(false);
        m_d->inTx = true;
        m_d->implicitTx = true;
    }
    m_d->savepoints.emplace_back(name, m_d->journal.size());
    m_d->ownWrites.savepoint(name);
}

void OdbcEngine::release(const std::string& name) {
    if (m_d->native) {
        exec("RELEASE " + quoteIdentifier(name));
        m_d->ownWrites.release(name);
        return;
    }
    auto& sps = m_d->savepoints;
    // Searched from the newest, so that of several savepoints with the same name the innermost is
    // meant.
    auto it =
        std::find_if(sps.rbegin(), sps.rend(), [&](const auto& s) { return s.first == name; });
    if (it == sps.rend())
        throw DatabaseError("no such savepoint: " + name);
    // Releases the named savepoint together with those set after it. prev(it.base()) is the
    // forward position of the element that the reverse iterator points at. Their journal entries
    // stay as long as an outer savepoint may still need them.
    sps.erase(std::prev(it.base()), sps.end());
    m_d->ownWrites.release(name);
    if (sps.empty()) {
        if (m_d->implicitTx)
            m_d->endTran(true);
        else
            m_d->journal
                .clear(); // nothing left to roll back to: the transaction's rollback undoes all
    }
}

void OdbcEngine::rollbackTo(const std::string& name) {
    if (m_d->native) {
        try {
            exec("ROLLBACK TO " + quoteIdentifier(name));
        } catch (...) {
            m_d->ownWrites.all(); // what it took back is not known
            throw;
        }
        m_d->ownWrites.rollbackTo(name);
        return;
    }
    auto& sps = m_d->savepoints;
    auto it =
        std::find_if(sps.rbegin(), sps.rend(), [&](const auto& s) { return s.first == name; });
    if (it == sps.rend())
        throw DatabaseError("no such savepoint: " + name);
    // Going back to the savepoint that opened the transaction undoes everything in it, so the
    // driver's rollback does the work. The savepoint is then set again in a new implicit
    // transaction, because ROLLBACK TO leaves it standing.
    if (m_d->implicitTx && it == std::prev(sps.rend())) {
        m_d->endTran(false);
        savepoint(name);
        return;
    }
    const std::size_t mark = it->second;
    // The savepoint stays, as SQL's ROLLBACK TO leaves it; those after it go.
    sps.erase(it.base(), sps.end());
    auto& j = m_d->journal;
    const auto saved = m_d->savepoints;
    m_d->savepoints.clear(); // the undo writes themselves are not journalled
    try {
        // Newest first, so that a row changed twice ends at its oldest value: after 1, 2, 3 the
        // last entry writes back 2 and the one before it 1. With a mark of 3 and five entries, two
        // are undone.
        while (j.size() > mark) {
            const UndoRow& u = j.back();
            std::string set;
            for (const auto& c : u.columns)
                set += (set.empty() ? "" : ", ") + c + " = ?";
            auto st = prepare("UPDATE " + u.table + " SET " + set + " WHERE " + u.rowId + " = ?");
            for (std::size_t k = 0; k < u.before.size(); ++k)
                st->bind(static_cast<int>(k) + 1, u.before[k]);
            st->bind(static_cast<int>(u.before.size()) + 1, Value(u.id));
            st->step();
            // Dropped only after its row has been written back, so after a failure the journal
            // still holds what remains to be undone.
            j.pop_back();
        }
    } catch (...) {
        // Puts the list back, without the savepoints after the named one, so that the caller can
        // try the rollback again or roll back the whole transaction.
        m_d->savepoints = saved;
        m_d->ownWrites.all(); // some rows may be written back, some not
        throw;
    }
    m_d->savepoints = saved;
    m_d->ownWrites.rollbackTo(name);
}

void OdbcEngine::beginReads() {
    // Groups nest, and only the outermost asks for a stamp. Until the matching endReads, reads
    // share that answer about other programs, while own writes still show in each stamp.
    if (m_d->readDepth++ > 0)
        return;
    m_d->groupValid = false;
    if (auto s = changeStamp({}))
        m_d->groupExternal = s->external;
    m_d->groupValid = true;
}

void OdbcEngine::endReads() {
    // An endReads without a beginReads is ignored, so the depth never falls below zero.
    if (m_d->readDepth > 0 && --m_d->readDepth == 0)
        m_d->groupValid = false;
}

std::optional<ChangeStamp> OdbcEngine::changeStamp(const std::string& table) {
    Impl& d = *m_d;
    ChangeStamp s;
    if (d.groupValid) {
        s.external = d.groupExternal;
    } else if (d.dataVersion) {
        // The first reset closes what an earlier failed call may have left open. The second ends
        // the read after its single row, since step closes the cursor by itself only once the rows
        // have run out. Without an integer answer a new epoch is given, so that kept data is not
        // taken for current.
        d.dataVersion->reset();
        s.external = d.dataVersion->step() && d.dataVersion->column(0).isInteger()
                         ? static_cast<std::uint64_t>(d.dataVersion->column(0).integer())
                         : ++d.epoch;
        d.dataVersion->reset();
    } else {
        // A driver that cannot tell of other programs' commits: what they wrote is seen at the
        // latest a second later, as Jet's own page cache sees it a while late.
        const auto now = std::chrono::steady_clock::now();
        // If one call sets the epoch to 1, another 0.4 seconds later still gets 1, and one 1.1
        // seconds after the first gets 2.
        if (now - d.epochAt >= std::chrono::seconds(1)) {
            ++d.epoch;
            d.epochAt = now;
        }
        s.external = d.epoch;
    }
    // With no table named the stamp speaks of other programs' commits only, which is what
    // beginReads asks for. The name is folded as in noteWrite, or the two would not meet.
    if (!table.empty()) {
        s.own = d.ownWrites.of(foldCase(table));
    }
    return s;
}

} // namespace vindora::data
