/*
 * Turns Jet SQL text (conditions, sort lists, SELECT and UPDATE statements) into trees and
 * evaluates conditions against a row with Jet's comparison rules and three-valued logic. The lexer
 * splits the whole text into tokens first, and a recursive descent parser builds Expr nodes from
 * them. Column nodes must be bound to a source and a column before evaluation, which reads a row
 * either as a vector of Values or as a blob and brings both to the same JValue form.
 * parseConditionCached keeps a tree and only swaps its text literals when the next text has the
 * same shape. Evaluation writes scratch data into the nodes, so one tree must not be evaluated by
 * two threads at once.
 */
#include "data/JetSql.h"

#include "data/CaseFold.h"
#include "data/Error.h"
#include "data/RowBlob.h"
#include "data/Utf8.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>

namespace vindora::data::jet {

namespace {

// One lexical unit. pos is the zero-based byte offset in the text, which the error messages report
// plus one.
struct Token {
    enum class T { End, Ident, String, Number, Symbol } t = T::End;
    std::string text; // identifier (without brackets), string contents, number, symbol
    bool bracketed = false;
    std::size_t pos = 0;
};

// Bytes from 0x80 up count as letters, so names with accented UTF-8 letters need no brackets. The
// parameter is unsigned because isalpha is undefined for negative values.
bool identStart(unsigned char c) {
    return std::isalpha(c) || c == '_' || c >= 0x80;
}
bool identChar(unsigned char c) {
    return std::isalnum(c) || c == '_' || c >= 0x80;
}

class Lexer {
public:
    explicit Lexer(std::string_view s) : m_s(s) {}

    // The result always ends with an End token, even for an empty text; Parser::peek relies on
    // there being at least one token. Signs are not part of numbers: "-5" becomes a symbol and a
    // number, joined later by unary().
    std::vector<Token> run() {
        std::vector<Token> out;
        std::size_t i = 0;
        while (true) {
            while (i < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[i])))
                ++i;
            Token t;
            t.pos = i;
            if (i >= m_s.size()) {
                out.push_back(t);
                return out;
            }
            const auto c = static_cast<unsigned char>(m_s[i]);
            if (c == '[') {
                // A bracketed name runs to the first closing bracket, with no way to escape one.
                // Blanks, quotes and reserved words inside it are plain characters of the name.
                const auto end = m_s.find(']', i + 1);
                if (end == std::string_view::npos)
                    fail(i, "missing ]");
                t.t = Token::T::Ident;
                t.bracketed = true;
                t.text = std::string(m_s.substr(i + 1, end - i - 1));
                i = end + 1;
            } else if (c == '"' || c == '\'') {
                t.t = Token::T::String;
                std::size_t j = i + 1;
                while (true) {
                    if (j >= m_s.size())
                        fail(i, "unterminated text literal");
                    if (static_cast<unsigned char>(m_s[j]) == c) {
                        // A doubled quote stands for one quote of the contents: 'O''Brien' reads
                        // O'Brien. The other kind of quote needs no doubling. shapeOf, refill and
                        // refillLast follow this same rule and have to change along with it.
                        if (j + 1 < m_s.size() && static_cast<unsigned char>(m_s[j + 1]) == c) {
                            t.text += static_cast<char>(c);
                            j += 2;
                            continue;
                        }
                        break;
                    }
                    t.text += m_s[j++];
                }
                // A point starts a number only when a digit follows, so that the point in "t.col"
                // stays a symbol. Exponents are not read: "1e5" gives the number 1 and the name
                // e5.
                i = j + 1;
            } else if (std::isdigit(c) || (c == '.' && i + 1 < m_s.size() &&
                                           std::isdigit(static_cast<unsigned char>(m_s[i + 1])))) {
                t.t = Token::T::Number;
                std::size_t j = i;
                while (j < m_s.size() &&
                       (std::isdigit(static_cast<unsigned char>(m_s[j])) || m_s[j] == '.'))
                    ++j;
                t.text = std::string(m_s.substr(i, j - i));
                i = j;
            } else if (identStart(c)) {
                t.t = Token::T::Ident;
                std::size_t j = i;
                while (j < m_s.size() && identChar(static_cast<unsigned char>(m_s[j])))
                    ++j;
                t.text = std::string(m_s.substr(i, j - i));
                i = j;
            } else {
                t.t = Token::T::Symbol;
                static const char* two[] = {"<>", "<=", ">=", "!="};
                bool done = false;
                // Pairs are tried before single characters, otherwise "<=" would come out as "<"
                // and "=".
                for (const char* s : two)
                    if (m_s.substr(i, 2) == s) {
                        t.text = s;
                        i += 2;
                        done = true;
                        break;
                    }
                if (!done) {
                    if (!std::strchr("=<>(),.;*-+&", c))
                        fail(i, std::string("unexpected character '") + static_cast<char>(c) + "'");
                    t.text = std::string(1, static_cast<char>(c));
                    ++i;
                }
            }
            out.push_back(std::move(t));
        }
    }

    [[noreturn]] void fail(std::size_t pos, const std::string& what) const {
        throw SqlSyntaxError("Jet SQL syntax error (" + what + ") at position " +
                             std::to_string(pos + 1) + " in \"" + std::string(m_s) + "\"");
    }

private:
    std::string_view m_s;
};

// Words that cannot be a column, table or alias unless bracketed. fromTerm depends on the list: an
// alias may follow a table without AS, and "a left join b" must not make "left" the alias of a.
const char* const kReserved[] = {"select", "from",  "where", "group",  "order",   "by",     "inner",
                                 "left",   "right", "join",  "on",     "as",      "and",    "or",
                                 "not",    "like",  "is",    "null",   "set",     "having", "asc",
                                 "desc",   "true",  "false", "update", "distinct"};

// Recursive descent over the token list, one method per level of precedence. From loosest to
// tightest these are OR, AND, NOT, comparison, sign and single value, so "a or b and not c = 1"
// reads as a or (b and (not (c = 1))). Methods advance m_i past what they accept, and a mismatch
// throws SqlSyntaxError, so no caller sees a half-built tree.
class Parser {
public:
    explicit Parser(std::string_view s) : m_text(s), m_lexer(s), m_toks(m_lexer.run()) {}

    // One level of nesting for as long as it lives.
    class Nested {
    public:
        // Each recursive rule holds one of these, which bounds the use of the call stack: too deep
        // a nesting ends in a syntax error instead of a stack overflow.
        explicit Nested(Parser& p) : m_p(p) {
            if (++m_p.m_depth > kMaxNesting)
                m_p.fail("nested deeper than " + std::to_string(kMaxNesting) + " levels");
        }
        ~Nested() { --m_p.m_depth; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;

    private:
        Parser& m_p;
    };

    const Token& peek(std::size_t k = 0) const {
        // Looking past the end yields the End token again, so lookahead such as peek(1) needs no
        // range check.
        return m_toks[std::min(m_i + k, m_toks.size() - 1)];
    }
    bool atEnd() const { return peek().t == Token::T::End; }

    bool isKeyword(const Token& t, std::string_view kw) const {
        // A bracketed word is a name and never a keyword: [order] can be a column, order cannot.
        return t.t == Token::T::Ident && !t.bracketed && equalsIgnoringAsciiCase(t.text, kw);
    }
    bool acceptKeyword(std::string_view kw) {
        if (isKeyword(peek(), kw)) {
            ++m_i;
            return true;
        }
        return false;
    }
    void expectKeyword(std::string_view kw) {
        if (!acceptKeyword(kw))
            fail("expected " + std::string(kw));
    }
    bool isSymbol(const Token& t, std::string_view s) const {
        return t.t == Token::T::Symbol && t.text == s;
    }
    bool acceptSymbol(std::string_view s) {
        if (isSymbol(peek(), s)) {
            ++m_i;
            return true;
        }
        return false;
    }
    void expectSymbol(std::string_view s) {
        if (!acceptSymbol(s))
            fail("expected " + std::string(s));
    }
    bool isReserved(const Token& t) const {
        if (t.t != Token::T::Ident || t.bracketed)
            return false;
        for (const char* k : kReserved)
            if (equalsIgnoringAsciiCase(t.text, k))
                return true;
        return false;
    }

    [[noreturn]] void fail(const std::string& what) const {
        const Token& t = peek();
        std::string near = t.t == Token::T::End ? "end of text" : "'" + t.text + "'";
        throw SqlSyntaxError("Jet SQL syntax error (" + what + ", found " + near +
                             ") at position " + std::to_string(t.pos + 1) + " in \"" +
                             std::string(m_text) + "\"");
    }

    // One closing semicolon is allowed; anything else left over is an error, so that trailing text
    // is not silently ignored.
    void finish() {
        acceptSymbol(";");
        if (!atEnd())
            fail("unexpected text");
    }

    ExprPtr expression() { return orExpr(); }

    // Chains are built by a loop and lean left: "a or b or c" is ((a or b) or c). They may be far
    // longer than kMaxNesting, which is why evalChain, conjuncts and the destructor of Expr walk
    // them without recursion.
    ExprPtr orExpr() {
        auto l = andExpr();
        while (acceptKeyword("or"))
            l = binary(Op::Or, std::move(l), andExpr());
        return l;
    }
    ExprPtr andExpr() {
        auto l = notExpr();
        while (acceptKeyword("and"))
            l = binary(Op::And, std::move(l), notExpr());
        return l;
    }
    ExprPtr notExpr() {
        // NOT takes the whole comparison after it: "not a = 1" negates a = 1, not a.
        if (acceptKeyword("not")) {
            const Nested level(*this);
            auto e = std::make_unique<Expr>();
            e->op = Op::Not;
            e->a = notExpr();
            return e;
        }
        return comparison();
    }
    // Operators of this level associate to the left, so "a = b = c" compares the truth of a = b
    // with c. The loop ends at the first token that is no comparison operator.
    ExprPtr comparison() {
        auto l = unary();
        while (true) {
            const Token& t = peek();
            if (t.t == Token::T::Symbol) {
                static const std::pair<const char*, Op> ops[] = {
                    {"=", Op::Eq},  {"<>", Op::Ne}, {"!=", Op::Ne}, {"<", Op::Lt},
                    {"<=", Op::Le}, {">", Op::Gt},  {">=", Op::Ge}};
                bool found = false;
                for (auto& [s, op] : ops)
                    if (t.text == s) {
                        ++m_i;
                        l = binary(op, std::move(l), unary());
                        found = true;
                        break;
                    }
                if (found)
                    continue;
                // Another symbol, such as a closing parenthesis or a comma, belongs to the caller
                // and stays unread.
                return l;
            }
            // NOT is taken here only when LIKE follows, which needs a look one token ahead. The
            // negation is kept as a flag on the Like node rather than as a Not node around it.
            if (isKeyword(t, "like") || (isKeyword(t, "not") && isKeyword(peek(1), "like"))) {
                bool neg = acceptKeyword("not");
                expectKeyword("like");
                l = binary(Op::Like, std::move(l), unary());
                l->negated = neg;
                continue;
            }
            if (isKeyword(t, "is")) {
                ++m_i;
                bool neg = acceptKeyword("not");
                expectKeyword("null");
                auto e = std::make_unique<Expr>();
                e->op = Op::IsNull;
                e->negated = neg;
                e->a = std::move(l);
                l = std::move(e);
                continue;
            }
            return l;
        }
    }
    ExprPtr unary() {
        if (acceptSymbol("-")) {
            const Nested level(*this);
            auto e = std::make_unique<Expr>();
            e->op = Op::Neg;
            e->a = unary();
            return e;
        }
        // A plus sign leaves no node behind, but it still counts as a level because unary() calls
        // itself for it.
        if (acceptSymbol("+")) {
            const Nested level(*this);
            return unary();
        }
        return primary();
    }
    ExprPtr primary() {
        const Token t = peek();
        auto e = std::make_unique<Expr>();
        if (t.t == Token::T::String) {
            ++m_i;
            setTextLiteral(*e, t.text);
            // Strings are recorded in the order of the text, the order in which shapeOf and refill
            // count them. The pointers stay good while the tree grows, since moving an ExprPtr
            // does not move its node.
            if (m_literals)
                m_literals->push_back(e.get());
            return e;
        }
        if (t.t == Token::T::Number) {
            ++m_i;
            // Up to 17 digits always fit an int64, so stoll cannot overflow. Longer numbers and
            // those with a point are read as doubles.
            if (t.text.find('.') == std::string::npos && t.text.size() < 18)
                e->literal = Value(static_cast<std::int64_t>(std::stoll(t.text)));
            else {
                double d = 0;
                std::from_chars(t.text.data(), t.text.data() + t.text.size(), d);
                e->literal = Value(d);
            }
            return e;
        }
        if (acceptSymbol("(")) {
            const Nested level(*this);
            auto inner = expression();
            expectSymbol(")");
            return inner;
        }
        // These words are tested before names, so a column called yes or no has to be bracketed.
        // True is -1 as in Jet, and the flag makes evalValue treat it as a Boolean instead of a
        // number.
        if (acceptKeyword("true") || acceptKeyword("yes")) {
            e->literal = Value(std::int64_t{-1});
            e->booleanLiteral = true;
            return e;
        }
        if (acceptKeyword("false") || acceptKeyword("no")) {
            e->literal = Value(std::int64_t{0});
            e->booleanLiteral = true;
            return e;
        }
        if (acceptKeyword("null"))
            return e;
        if (t.t == Token::T::Ident && !isReserved(t)) {
            ++m_i;
            e->op = Op::Column;
            e->name = t.text;
            // After the point any identifier will do, even a reserved word: T.Order needs no
            // brackets, while Order alone does.
            if (isSymbol(peek(), ".") && peek(1).t == Token::T::Ident) {
                ++m_i;
                e->qualifier = e->name;
                e->name = peek().text;
                ++m_i;
            }
            return e;
        }
        fail("expected a value or a column");
    }

    std::vector<SortKey> sortList() {
        std::vector<SortKey> keys;
        do {
            SortKey k;
            k.expr = expression();
            if (acceptKeyword("desc"))
                k.descending = true;
            else
                acceptKeyword("asc");
            keys.push_back(std::move(k));
        } while (acceptSymbol(","));
        return keys;
    }

    std::string name() {
        const Token t = peek();
        if (t.t != Token::T::Ident || isReserved(t))
            fail("expected a name");
        ++m_i;
        return t.text;
    }

    // Parentheses here group joins, as in "(a inner join b on ...) inner join c on ...", and add
    // no node of their own.
    std::unique_ptr<FromNode> fromTerm() {
        if (acceptSymbol("(")) {
            const Nested level(*this);
            auto inner = fromExpr();
            expectSymbol(")");
            return inner;
        }
        auto n = std::make_unique<FromNode>();
        n->table = name();
        if (acceptKeyword("as"))
            n->alias = name();
        else if (peek().t == Token::T::Ident && !isReserved(peek()))
            n->alias = name();
        return n;
    }
    std::unique_ptr<FromNode> fromExpr() {
        auto l = fromTerm();
        // each join nests the joins before it one level deeper
        int joins = 0;
        while (true) {
            if (++joins > kMaxNesting)
                fail("more than " + std::to_string(kMaxNesting) + " joins");
            FromNode::Type type;
            if (acceptKeyword("inner")) {
                type = FromNode::Type::InnerJoin;
            } else if (acceptKeyword("left")) {
                acceptKeyword("outer");
                type = FromNode::Type::LeftJoin;
            } else {
                break;
            }
            expectKeyword("join");
            auto j = std::make_unique<FromNode>();
            j->type = type;
            // The joins so far become the left side, so "a join b join c" nests as ((a, b), c).
            // The right side is a single table or a group in parentheses.
            j->left = std::move(l);
            j->right = fromTerm();
            expectKeyword("on");
            j->on = expression();
            l = std::move(j);
        }
        return l;
    }

    // Clauses are accepted in one fixed order: FROM, WHERE, GROUP BY, ORDER BY. finish() then
    // refuses whatever follows, including a clause out of its turn.
    SelectStatement select() {
        SelectStatement s;
        expectKeyword("select");
        s.distinct = acceptKeyword("distinct");
        if (acceptSymbol("*")) {
            s.star = true;
        } else {
            do {
                SelectItem item;
                item.expr = expression();
                if (acceptKeyword("as"))
                    item.alias = name();
                s.items.push_back(std::move(item));
            } while (acceptSymbol(","));
        }
        expectKeyword("from");
        s.from = fromExpr();
        if (acceptKeyword("where"))
            s.where = expression();
        if (acceptKeyword("group")) {
            expectKeyword("by");
            do
                s.groupBy.push_back(expression());
            while (acceptSymbol(","));
        }
        if (acceptKeyword("order")) {
            expectKeyword("by");
            s.orderBy = sortList();
        }
        finish();
        return s;
    }

    UpdateStatement update() {
        UpdateStatement u;
        expectKeyword("update");
        u.table = name();
        expectKeyword("set");
        do {
            // The target is read with primary(), because expression() would take the "=" after it
            // as a comparison. A table qualifier is accepted, but only the column's name is kept.
            auto target = primary();
            if (target->op != Op::Column)
                fail("expected a column");
            expectSymbol("=");
            u.assignments.emplace_back(target->name, expression());
        } while (acceptSymbol(","));
        if (acceptKeyword("where"))
            u.where = expression();
        finish();
        return u;
    }

    // Where primary() lists the text literals it makes, if set. The nodes remain owned by the
    // tree.
    std::vector<Expr*>* m_literals = nullptr;

private:
    static ExprPtr binary(Op op, ExprPtr a, ExprPtr b) {
        auto e = std::make_unique<Expr>();
        e->op = op;
        e->a = std::move(a);
        e->b = std::move(b);
        return e;
    }

    std::string_view m_text;
    // Declared before m_toks, whose initialiser runs this lexer; members are initialised in the
    // order of their declaration.
    Lexer m_lexer;
    std::vector<Token> m_toks;
    std::size_t m_i = 0;
    int m_depth = 0;
};

// Days from 1970-01-01 in the Gregorian calendar, negative before it. Years are counted from
// March, so that a leap day falls at the end. For 1970-01-01 that gives year 1969, era 4, yoe 369,
// doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
std::int64_t daysFromCivil(int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Reads exactly the given number of digits. On failure neither i nor out changes.
bool readInt(std::string_view s, std::size_t& i, std::size_t digits, int& out) {
    if (i + digits > s.size())
        return false;
    int v = 0;
    for (std::size_t k = 0; k < digits; ++k) {
        const char c = s[i + k];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    i += digits;
    out = v;
    return true;
}

// Orders two texts without regard to case. A side flagged as folded holds no capitals, which saves
// folding a literal again for each row.
int compareFoldedText(std::string_view a, bool aFolded, std::string_view b, bool bFolded) {
    // Fast path: both ASCII, fold bytes on the fly.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (ca < 0x80 && cb < 0x80) {
            // The same byte folds alike on both sides: a folded side holds no capital.
            if (ca == cb) {
                ++i;
                ++j;
                continue;
            }
            const int la = aFolded ? ca : std::tolower(ca);
            const int lb = bFolded ? cb : std::tolower(cb);
            if (la != lb)
                return la < lb ? -1 : 1;
            ++i;
            ++j;
            continue;
        }
        // Only single-byte characters have been passed by now, so both indexes stand at the start
        // of a character and the rest can go to the Unicode comparison.
        break;
    }
    // At least one side has run out: equal when both have, otherwise the shorter text comes first.
    // "ab" against "abc" gives 0 - 1 = -1.
    if (i >= a.size() || j >= b.size())
        return (a.size() - i == 0 ? 0 : 1) - (b.size() - j == 0 ? 0 : 1);
    // Simple case folding is idempotent, so a folded side may be folded again.
    return compareFolded(a.substr(i), b.substr(j));
}

std::string numberText(double v) {
    // Whole numbers below 1e15 are written without point or exponent, so 3.0 becomes "3". Others
    // get 15 significant digits, which hides the rounding of binary fractions: 0.30000000000000004
    // becomes "0.3".
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return std::to_string(static_cast<std::int64_t>(v));
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

// The decimal separator is a point whatever the regional settings say, and after trimming blanks
// the whole text must be a number. When false is returned, out may hold the value of a leading
// part and must not be used.
bool textToNumber(std::string_view s, double& out) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    if (s.empty())
        return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

JValue evalValue(const Expr& e, const RowContext& ctx);

// Compares two non-null values; returns false in 'comparable' when Jet could not compare them.
int compareJ(const JValue& x, const JValue& y) {
    using T = JValue::T;
    auto num = [](const JValue& v) {
        return v.t == T::Boolean ? (v.boolean ? -1.0 : 0.0) : v.number;
    };
    if (x.t != T::Text && y.t != T::Text) {
        // True comes before False, in line with their numbers -1 and 0.
        if (x.t == T::Boolean && y.t == T::Boolean)
            return x.boolean == y.boolean ? 0 : (x.boolean ? -1 : 1);
        const double a = num(x), b = num(y);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    if (x.t == T::Text && y.t == T::Text)
        return compareFoldedText(x.text, x.folded, y.text, y.folded);
    // A text against a number: numerically when the text is a number, else as texts.
    const JValue& t = x.t == T::Text ? x : y;
    const JValue& n = x.t == T::Text ? y : x;
    double tv;
    int c;
    // The text "10" against the number 9 compares as 10 to 9, while "abc" against 5 compares as
    // "abc" to "5". A number written by numberText has no capitals, so it is passed as folded.
    if (textToNumber(t.text, tv)) {
        const double nv = num(n);
        c = tv < nv ? -1 : (tv > nv ? 1 : 0);
    } else {
        const std::string s = numberText(num(n));
        c = compareFoldedText(t.text, t.folded, s, true);
    }
    // c was worked out as the text against the number, so its sign turns when the number is on the
    // left.
    return x.t == T::Text ? c : -c;
}

Truth fromBool(bool b) {
    return b ? Truth::True : Truth::False;
}

// Unknown becomes null, so a comparison used as a value carries its doubt on: "(a = b) = c" is
// Unknown when a is null.
JValue truthValue(Truth t) {
    JValue v;
    if (t == Truth::Unknown)
        return v;
    v.t = JValue::T::Boolean;
    v.boolean = t == Truth::True;
    return v;
}

// How a plain value reads as a condition: null is Unknown, a number is true unless it is 0. Text
// counts by its number if it has one, otherwise only "true" and "yes" in any case are true.
Truth toTruth(const JValue& v) {
    switch (v.t) {
    case JValue::T::Null:
        return Truth::Unknown;
    case JValue::T::Boolean:
        return fromBool(v.boolean);
    case JValue::T::Number:
        return fromBool(v.number != 0);
    case JValue::T::Text: {
        double d;
        if (textToNumber(v.text, d))
            return fromBool(d != 0);
        const std::string f = v.folded ? std::string(v.text) : foldCase(v.text);
        if (f == "true" || f == "yes")
            return Truth::True;
        return Truth::False;
    }
    }
    return Truth::Unknown;
}

std::string textOf(const JValue& v) {
    switch (v.t) {
    case JValue::T::Text:
        return std::string(v.text);
    case JValue::T::Boolean:
        // A Boolean is written as Jet's numbers, so True matches LIKE "-1" and not LIKE "True".
        return v.boolean ? "-1" : "0";
    case JValue::T::Number:
        return numberText(v.number);
    default:
        return {};
    }
}

Truth evalTruth(const Expr& e, const RowContext& ctx);

// "a and b and c" reads as ((a and b) and c), a tree as deep as the chain is long: its terms are
// evaluated in a loop, left to right, until one decides (False for AND, True for OR).
Truth evalChain(const Expr& e, const RowContext& ctx) {
    const Op op = e.op;
    const Truth decisive = op == Op::And ? Truth::False : Truth::True;
    // Up to 32 right-hand terms are kept on the stack, which spares an allocation for each row
    // tested.
    constexpr std::size_t kInline = 32;
    const Expr* inlineTerms[kInline];
    std::vector<const Expr*> moreTerms;
    std::size_t n = 0;
    const Expr* first = &e;
    // Walks down the left side and collects the right-hand terms, last one first. For "a and b and
    // c" first ends at a and the collected terms are c, b.
    for (; first->op == op; first = first->a.get()) {
        // The 33rd term moves the collection to the vector: the 32 already found are copied once,
        // then this and later terms are appended.
        if (n == kInline)
            moreTerms.assign(inlineTerms, inlineTerms + kInline);
        if (n < kInline)
            inlineTerms[n] = first->b.get();
        else
            moreTerms.push_back(first->b.get());
        ++n;
    }
    const Expr* const* rights = n > kInline ? moreTerms.data() : inlineTerms;
    Truth t = evalTruth(*first, ctx);
    if (t == decisive)
        return decisive;
    // An Unknown term does not end the loop, since a later one may still decide: null AND False is
    // False, whereas null AND True stays Unknown.
    bool unknown = t == Truth::Unknown;
    // Runs backwards to restore the order of the text. Terms after the deciding one are not
    // evaluated, so an error they would raise does not occur.
    for (std::size_t i = n; i-- > 0;) {
        t = evalTruth(*rights[i], ctx);
        if (t == decisive)
            return decisive;
        unknown = unknown || t == Truth::Unknown;
    }
    return unknown ? Truth::Unknown : (op == Op::And ? Truth::True : Truth::False);
}

// Handles the operators whose result is a truth, while evalValue handles literals, columns and the
// minus sign. Each passes the rest to the other.
Truth evalTruth(const Expr& e, const RowContext& ctx) {
    switch (e.op) {
    case Op::And:
    case Op::Or:
        return evalChain(e, ctx);
    case Op::Not: {
        const Truth t = evalTruth(*e.a, ctx);
        // NOT leaves Unknown as it is, so a row with a null in the compared column meets neither
        // the condition nor its negation.
        return t == Truth::Unknown ? t : fromBool(t == Truth::False);
    }
    case Op::IsNull: {
        // A shortcut that looks at the stored value alone, without parsing dates or texts. Boolean
        // columns are left out because their NULL reads False and so is not null. An unbound
        // column and the missing side of an outer join fall through to evalValue, which throws for
        // the first and gives null for the second.
        if (e.a->op == Op::Column && e.a->kind != Kind::Boolean && e.a->source >= 0) {
            if (ctx.rows && ctx.rows[e.a->source]) {
                const Value& raw = (*ctx.rows[e.a->source])[static_cast<std::size_t>(e.a->column)];
                // Comparing with negated flips the answer for IS NOT NULL.
                return fromBool(raw.isNull() != e.negated);
            }
            if (ctx.blobs && ctx.blobs[e.a->source]) {
                const char* p =
                    ctx.blobs[e.a->source]->data() + ctx.offsets[e.a->source][e.a->column];
                return fromBool((*p == blob::Null) != e.negated);
            }
        }
        const JValue v = evalValue(*e.a, ctx);
        return fromBool((v.t == JValue::T::Null) != e.negated);
    }
    case Op::Eq:
    case Op::Ne:
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge: {
        const JValue x = evalValue(*e.a, ctx);
        // A null on either side makes the comparison Unknown, <> included. When the left side is
        // null the right one is not evaluated.
        if (x.t == JValue::T::Null)
            return Truth::Unknown;
        const JValue y = evalValue(*e.b, ctx);
        if (y.t == JValue::T::Null)
            return Truth::Unknown;
        const int c = compareJ(x, y);
        switch (e.op) {
        case Op::Eq:
            return fromBool(c == 0);
        case Op::Ne:
            return fromBool(c != 0);
        case Op::Lt:
            return fromBool(c < 0);
        case Op::Le:
            return fromBool(c <= 0);
        case Op::Gt:
            return fromBool(c > 0);
        default:
            return fromBool(c >= 0);
        }
    }
    case Op::Like: {
        const JValue x = evalValue(*e.a, ctx);
        // Null is Unknown for NOT LIKE too, because negated is applied only after a real match.
        if (x.t == JValue::T::Null)
            return Truth::Unknown;
        const JValue y = evalValue(*e.b, ctx);
        if (y.t == JValue::T::Null)
            return Truth::Unknown;
        // The buffer belongs to the node and keeps its capacity from row to row, which avoids an
        // allocation for each test.
        std::u32string& text = e.likeText;
        text.clear();
        if (x.t == JValue::T::Text) {
            appendFoldedCodePoints(x.text, text);
        } else {
            text = foldedCodePoints(textOf(x));
        }
        if (e.b->op == Op::Literal && e.b->literal.isText()) {
            // A literal pattern is converted to code points once and reused until setTextLiteral
            // clears the flag. Patterns from columns or numbers are folded anew for each row
            // below.
            if (!e.b->patternReady) {
                e.b->foldedPattern = toUtf32(e.b->foldedText);
                e.b->patternReady = true;
            }
            return fromBool(likeMatch(text, e.b->foldedPattern) != e.negated);
        }
        const std::u32string pat = foldedCodePoints(textOf(y));
        return fromBool(likeMatch(text, pat) != e.negated);
    }
    // An operator must have a case in this function or in evalValue. With a case in neither, the
    // two defaults would call each other without end.
    default:
        return toTruth(evalValue(e, ctx));
    }
}

JValue evalValue(const Expr& e, const RowContext& ctx) {
    switch (e.op) {
    case Op::Literal: {
        JValue v;
        if (e.booleanLiteral) {
            v.t = JValue::T::Boolean;
            v.boolean = e.literal.integer() != 0;
        } else if (e.literal.isText()) {
            v.t = JValue::T::Text;
            // The folded form is handed out, not the text as written, and the flag tells
            // compareFoldedText to skip folding it.
            v.text = e.foldedText;
            v.folded = true;
        } else if (e.literal.isInteger()) {
            v.t = JValue::T::Number;
            v.number = static_cast<double>(e.literal.integer());
        } else if (e.literal.isReal()) {
            v.t = JValue::T::Number;
            v.number = e.literal.real();
        }
        return v;
    }
    case Op::Column: {
        if (e.source < 0 || (!ctx.rows && !ctx.blobs))
            throw DatabaseError("column " + e.name + " is not bound");
        // When the context holds blobs they are used and rows is not looked at. The offsets give
        // the start of each column within the blob of its source.
        if (ctx.blobs) {
            const std::string_view* b = ctx.blobs[e.source];
            if (!b)
                return {};
            return blobValue(b->data() + ctx.offsets[e.source][e.column], e.kind);
        }
        const std::vector<Value>* row = ctx.rows[e.source];
        if (!row) // the missing side of an outer join
            return {};
        return columnValue((*row)[static_cast<std::size_t>(e.column)], e.kind);
    }
    case Op::Neg: {
        // Null stays null under the minus sign. True counts as -1, so its negative is 1; text has
        // to be a number, "5" giving -5, and any other text is an error.
        JValue v = evalValue(*e.a, ctx);
        if (v.t == JValue::T::Null)
            return v;
        double d = 0;
        if (v.t == JValue::T::Boolean)
            d = v.boolean ? -1 : 0;
        else if (v.t == JValue::T::Number)
            d = v.number;
        else if (!textToNumber(v.text, d))
            throw DatabaseError("Data type mismatch in criteria expression.");
        JValue r;
        r.t = JValue::T::Number;
        r.number = -d;
        return r;
    }
    default:
        return truthValue(evalTruth(e, ctx));
    }
}

} // namespace

// Gives null for an empty or blank text, meaning no condition at all; callers have to test for it
// before evaluating.
ExprPtr parseCondition(std::string_view text) {
    Parser p(text);
    if (p.atEnd())
        return nullptr;
    auto e = p.expression();
    p.finish();
    return e;
}

std::vector<SortKey> parseOrderBy(std::string_view text) {
    Parser p(text);
    if (p.atEnd())
        return {};
    auto keys = p.sortList();
    p.finish();
    return keys;
}

// The first word chooses the statement. It is only looked at, as select() and update() expect to
// read it themselves.
Statement parseStatement(std::string_view text) {
    Parser p(text);
    if (p.isKeyword(p.peek(), "select"))
        return p.select();
    if (p.isKeyword(p.peek(), "update"))
        return p.update();
    p.fail("only SELECT and UPDATE are supported");
}

void setTextLiteral(Expr& e, std::string_view text) {
    // The same contents keep the folded text and the ready pattern. This also covers a filter set
    // again for another row with an equal value.
    if (e.literal.isText() && e.literal.text() == text)
        return;
    // The three forms of a literal have to stay in step: folding is renewed here, and clearing
    // patternReady makes the next LIKE rebuild the code points.
    foldCase(text, e.foldedText);
    e.patternReady = false;
    e.literal.setText(text); // in the literal's own storage, which a filter per case reuses
}

namespace {

// The place of a text's last literal: its opening quote, and the length of the text after its
// closing quote.
struct LastLiteral {
    std::size_t open = std::string::npos;
    std::size_t tail = 0;
};

// The shape of a text (literal contents left out) and its literals, unquoted.
bool shapeOf(std::string_view text, std::string& shape, std::vector<std::string>& literals,
             LastLiteral& last) {
    shape.clear();
    literals.clear();
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '[') {
            const auto end = text.find(']', i);
            if (end == std::string_view::npos)
                return false;
            const std::size_t stop = end + 1;
            // Names in brackets are copied whole, so a quote inside one does not start a literal.
            shape.append(text.substr(i, stop - i));
            i = stop;
        } else if (c == '\'' || c == '"') {
            std::string lit;
            std::size_t j = i + 1;
            while (j < text.size()) {
                if (text[j] == c) {
                    if (j + 1 < text.size() && text[j + 1] == c) {
                        lit += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                lit += text[j++];
            }
            if (j >= text.size())
                return false; // unterminated: the parser reports it
            // Only the empty pair of quotes goes into the shape. "a='xy' or b=1" has the shape
            // "a='' or b=1", with xy as its literal. Numbers stay in the shape, so a changed
            // number means a new parse.
            shape += c;
            shape += c;
            literals.push_back(std::move(lit));
            // In "a='xy' or b=1", of 13 characters, the opening quote is at 2 and the closing one
            // at 5, which leaves a tail of 13 - 5 - 1 = 7.
            last = {i, text.size() - j - 1};
            i = j + 1;
        } else {
            shape += c;
            ++i;
        }
    }
    return true;
}

} // namespace

namespace {

// Whether text has the shape of c (equal outside its text literals, literals in the same
// places); if so, puts the text's literals into c's tree.
bool refill(CachedCondition& c, std::string_view text) {
    const std::string_view shape = c.shape;
    // i runs through the text and k through the shape; they drift apart by the length of the
    // literals passed so far.
    std::size_t i = 0, k = 0, lit = 0;
    LastLiteral last;
    // Literals are only checked on the first pass, and set once the whole text matched.
    auto& found = c.foundLiterals;
    auto& unescaped = c.unescaped;
    found.clear();
    unescaped.clear();
    while (i < text.size()) {
        // A plain loop: find_first_of looks each character up in the set with a call of its own.
        std::size_t next = i;
        while (next < text.size() && text[next] != '\'' && text[next] != '"' && text[next] != '[')
            ++next;
        const std::size_t plain = next - i;
        if (next == text.size())
            next = std::string_view::npos;
        // The length test keeps k within the shape, without which compare could throw.
        if (k + plain > shape.size() || shape.compare(k, plain, text.substr(i, plain)) != 0)
            return false;
        i += plain;
        k += plain;
        if (next == std::string_view::npos)
            break;
        const char ch = text[i];
        if (ch == '[') {
            const auto end = text.find(']', i);
            if (end == std::string_view::npos ||
                shape.compare(k, end - i + 1, text.substr(i, end - i + 1)) != 0)
                return false;
            k += end - i + 1;
            i = end + 1;
            continue;
        }
        // The shape must show an empty pair of the same kind of quote at this place.
        if (k + 1 >= shape.size() || shape[k] != ch || shape[k + 1] != ch)
            return false;
        std::size_t j = i + 1;
        bool doubled = false;
        while (true) {
            j = text.find(ch, j);
            if (j == std::string_view::npos)
                return false; // unterminated: the parser reports it
            if (j + 1 < text.size() && text[j + 1] == ch) {
                doubled = true;
                j += 2;
                continue;
            }
            break;
        }
        std::string_view raw = text.substr(i + 1, j - i - 1);
        if (doubled) {
            std::string v;
            for (std::size_t n = 0; n < raw.size(); ++n) {
                v += raw[n];
                if (raw[n] == ch)
                    ++n;
            }
            // found keeps a view of this string, so the container must not move its elements when
            // it grows.
            unescaped.push_back(std::move(v));
            raw = unescaped.back();
        }
        found.emplace_back(lit++, raw);
        last = {i, text.size() - j - 1};
        k += 2;
        i = j + 1;
    }
    // Rejects a text that ends before the shape does. The count of literals must agree too, as
    // each number in found is an index into c.literals.
    if (k != shape.size() || lit != c.literals.size())
        return false;
    // Up to here the tree was not touched, so a text that fails to match leaves the cached
    // condition as it was.
    for (const auto& [n, v] : found)
        if (!(c.literals[n]->literal.isText() && c.literals[n]->literal.text() == v))
            setTextLiteral(*c.literals[n], v);
    c.lastOpen = last.open;
    c.lastTail = last.tail;
    return true;
}

// Whether text is c's last text with only the contents of its last literal changed; if so,
// puts the new contents into the tree. The text before the literal and after it being the same,
// the lexer reads the same tokens from both as long as every quote inside the new contents is
// doubled (a single one would end the literal there).
bool refillLast(CachedCondition& c, std::string_view text) {
    if (c.lastOpen == std::string::npos || c.literals.empty())
        return false;
    const std::string_view old = c.text;
    // With "a='xy' or b=1" the head is 3 characters and the tail 8. For "a='z' or b=1", of 12
    // characters, that leaves 12 - 3 - 8 = 1 character, the z.
    const std::size_t head = c.lastOpen + 1; // up to and with the opening quote
    const std::size_t tail = c.lastTail + 1; // the closing quote and what follows it
    // The first test keeps head and tail from overlapping in a shorter text, which would make the
    // length of the contents wrap around.
    if (text.size() < head + tail || text.compare(0, head, old.substr(0, head)) != 0 ||
        text.compare(text.size() - tail, tail, old.substr(old.size() - tail)) != 0)
        return false;
    const char quote = old[c.lastOpen];
    std::string_view raw = text.substr(head, text.size() - head - tail);
    bool doubled = false;
    // Steps over doubled quotes two at a time. A lone quote, also as the last character, would end
    // the literal early and calls for the slower ways.
    for (std::size_t n = raw.find(quote); n != std::string_view::npos; n = raw.find(quote, n + 2)) {
        if (n + 1 >= raw.size() || raw[n + 1] != quote)
            return false;
        doubled = true;
    }
    std::string contents;
    if (doubled) {
        for (std::size_t n = 0; n < raw.size(); ++n) {
            contents += raw[n];
            if (raw[n] == quote)
                ++n;
        }
        raw = contents;
    }
    Expr& lit = *c.literals.back();
    if (!(lit.literal.isText() && lit.literal.text() == raw))
        setTextLiteral(lit, raw);
    // Assigned last because old is a view of c.text. lastOpen and lastTail remain right, as the
    // text around the literal is unchanged.
    c.text.assign(text);
    return true;
}

} // namespace

// Tries the cheapest way first: swap the last literal, then match the whole shape, then parse. The
// tree belongs to c. A swap keeps its nodes and thus their column bindings, whereas a full parse
// replaces the tree and raises parses, after which earlier pointers into it are dead and the
// columns have to be bound again.
Expr* parseConditionCached(CachedCondition& c, std::string_view text) {
    if (c.root && !c.shape.empty()) {
        if (refillLast(c, text))
            return c.root.get();
        if (refill(c, text)) {
            c.text.assign(text);
            return c.root.get();
        }
    }
    std::string shape;
    std::vector<std::string> literals;
    LastLiteral last;
    const bool wellFormed = shapeOf(text, shape, literals, last);
    // Everything is built in a separate object, so that a syntax error thrown on the way leaves c
    // with its former condition.
    CachedCondition fresh;
    Parser p(text);
    p.m_literals = &fresh.literals;
    if (!p.atEnd()) {
        fresh.root = p.expression();
        p.finish();
    }
    // A text whose literals the shape scan did not see alike is never reused.
    if (wellFormed && fresh.literals.size() == literals.size()) {
        // If these are not filled in, the empty shape stops the next call from trying to reuse the
        // tree.
        fresh.shape = std::move(shape);
        fresh.text.assign(text);
        fresh.lastOpen = last.open;
        fresh.lastTail = last.tail;
    }
    fresh.parses = c.parses + 1;
    c = std::move(fresh);
    return c.root.get();
}

Expr::~Expr() {
    // Children whose own children would recurse are taken over first, so that each node is
    // destroyed without children of its own.
    std::vector<ExprPtr> pending;
    // Leaves are left where they are, since destroying them goes no deeper. For a long AND chain
    // pending holds its nodes one after another, and the call depth stays the same whatever the
    // length.
    const auto take = [&](ExprPtr& child) {
        if (child && (child->a || child->b))
            pending.push_back(std::move(child));
    };
    take(a);
    take(b);
    while (!pending.empty()) {
        ExprPtr node = std::move(pending.back());
        pending.pop_back();
        take(node->a);
        take(node->b);
    }
}

// Splits a condition into the terms that must all hold. An OR below an AND stays one term, a null
// tree gives none, and the pointers remain owned by the tree.
void conjuncts(Expr* e, std::vector<Expr*>& out) {
    // In the order of the text, with a stack of its own (a long chain is a deep tree).
    std::vector<Expr*> pending;
    if (e)
        pending.push_back(e);
    while (!pending.empty()) {
        Expr* x = pending.back();
        pending.pop_back();
        if (x->op == Op::And) {
            // The right side is pushed first so that the left one is taken off the stack before
            // it, which keeps the order of the text.
            pending.push_back(x->b.get());
            pending.push_back(x->a.get());
        } else {
            out.push_back(x);
        }
    }
}

Truth evaluate(const Expr& e, const RowContext& ctx) {
    return evalTruth(e, ctx);
}

// Brings a stored value to the form the comparisons use, led by the kind of the column. blobValue
// does the same for a value in a blob, and the two must agree, or a filter would depend on how the
// row is held.
JValue columnValue(const Value& v, Kind k) {
    JValue r;
    if (k == Kind::Boolean) {
        // A Jet Yes/No column cannot hold NULL: NULL reads false.
        r.t = JValue::T::Boolean;
        if (v.isInteger())
            r.boolean = v.integer() != 0;
        else if (v.isReal())
            r.boolean = v.real() != 0;
        else if (v.isText())
            r.boolean = toTruth(columnValue(v, Kind::Text)) == Truth::True;
        return r;
    }
    if (v.isNull())
        return r;
    if (v.isInteger()) {
        r.t = JValue::T::Number;
        r.number = static_cast<double>(v.integer());
    } else if (v.isReal()) {
        r.t = JValue::T::Number;
        r.number = v.real();
    } else {
        double ole;
        // ISO text in a date column becomes its day number, so it compares with dates stored as
        // numbers. Text that is no date stays text and is compared as such.
        if (k == Kind::Date && parseIsoDate(v.text(), ole)) {
            r.t = JValue::T::Number;
            r.number = ole;
        } else {
            r.t = JValue::T::Text;
            r.text = v.text();
        }
    }
    return r;
}

JValue blobValue(const char* p, Kind k) {
    JValue r;
    // A value starts with a tag byte that tells what follows: a length and the characters for
    // text, a number for the other kinds, nothing needed for NULL.
    const char tag = *p++;
    if (tag == blob::Text) {
        const std::uint32_t n = blob::readLength(p);
        const std::string_view text(p, n);
        if (k == Kind::Boolean) {
            JValue t;
            t.t = JValue::T::Text;
            t.text = text;
            r.t = JValue::T::Boolean;
            r.boolean = toTruth(t) == Truth::True;
            return r;
        }
        double ole;
        if (k == Kind::Date && parseIsoDate(text, ole)) {
            r.t = JValue::T::Number;
            r.number = ole;
        } else {
            r.t = JValue::T::Text;
            r.text = text;
        }
        return r;
    }
    double number = 0;
    if (tag == blob::Integer) {
        number = static_cast<double>(blob::readInteger(p));
    } else if (tag == blob::Real || tag == blob::Exact) {
        // Copied byte by byte because a value may start at any address in the blob, aligned for a
        // double or not.
        std::memcpy(&number, p, sizeof number);
    } else if (k != Kind::Boolean) {
        return r; // NULL
    }
    if (k == Kind::Boolean) {
        // A Jet Yes/No column cannot hold NULL: NULL reads false.
        r.t = JValue::T::Boolean;
        r.boolean = tag != blob::Null && number != 0;
        return r;
    }
    r.t = JValue::T::Number;
    r.number = number;
    return r;
}

int compareValues(const Value& a, Kind ka, const Value& b, Kind kb) {
    return compareColumnValues(columnValue(a, ka), columnValue(b, kb));
}

int compareColumnValues(const JValue& x, const JValue& y) {
    const bool xn = x.t == JValue::T::Null, yn = y.t == JValue::T::Null;
    // Nulls are equal to each other here and come before all values, unlike in evalTruth, where
    // comparing a null is Unknown. A sort needs an answer for each pair.
    if (xn || yn)
        return xn == yn ? 0 : (xn ? -1 : 1);
    // Texts after numbers when a column mixes them, so that the order is total.
    const bool xt = x.t == JValue::T::Text, yt = y.t == JValue::T::Text;
    if (xt != yt) {
        double d;
        // Text that spells a number goes on to compareJ and takes its place among the numbers.
        // Other text comes after them, whichever side it is on.
        if (!textToNumber(xt ? x.text : y.text, d))
            return xt ? 1 : -1;
    }
    return compareJ(x, y);
}

// Makes a lookup key that ignores case. Null has no key and returns false, leaving key as it was.
bool keyOf(const Value& v, Kind k, std::string& key) {
    const JValue j = columnValue(v, k);
    switch (j.t) {
    case JValue::T::Null:
        return false;
    case JValue::T::Text:
        foldCase(j.text, key);
        return true;
    default:
        // The leading byte 1 keeps numbers apart from texts: the number 5 and the text "5" get
        // different keys. Dates stored as ISO text count as numbers here, 2024-01-01 giving 45292
        // after the prefix.
        key = "\x01" + textOf(j);
        return true;
    }
}

// Matches a whole text against a Jet pattern, both folded by the caller. Only the latest star is
// ever retried, since an earlier one gains nothing by taking more; this needs no recursion and no
// stack.
bool likeMatch(std::u32string_view t, std::u32string_view p) {
    std::size_t ti = 0, pi = 0;
    std::size_t starP = std::u32string_view::npos, starT = 0;
    // Tests one character against one element of the pattern and moves pj past that element,
    // whatever its length.
    auto single = [&](std::size_t& pj, char32_t c) -> bool {
        const char32_t pc = p[pj];
        if (pc == U'?') {
            ++pj;
            return true;
        }
        if (pc == U'#') {
            ++pj;
            return c >= U'0' && c <= U'9';
        }
        if (pc == U'[') {
            const auto close = p.find(U']', pj + 1);
            // Without a closing bracket the opening one is an ordinary character. Within brackets
            // the wildcards lose their meaning, so "[*]" matches a star.
            if (close != std::u32string_view::npos) {
                std::size_t k = pj + 1;
                bool negate = false;
                if (k < close && p[k] == U'!') {
                    negate = true;
                    ++k;
                }
                bool hit = false;
                if (k == close) {
                    hit = false; // "[]" matches the empty string in Jet; treated as no character
                }
                for (; k < close; ++k) {
                    // A range needs a character on both sides of the hyphen. In "[a-c]" b matches,
                    // while in "[a-]" the hyphen stands for itself.
                    if (k + 2 < close && p[k + 1] == U'-') {
                        if (c >= p[k] && c <= p[k + 2])
                            hit = true;
                        k += 2;
                    } else if (p[k] == c) {
                        hit = true;
                    }
                }
                pj = close + 1;
                return hit != negate;
            }
        }
        ++pj;
        return pc == c;
    };
    while (ti < t.size()) {
        if (pi < p.size() && p[pi] == U'*') {
            // The star first matches nothing; starT remembers where in the text its match would
            // end.
            starP = pi++;
            starT = ti;
            continue;
        }
        std::size_t pj = pi;
        if (pi < p.size() && single(pj, t[ti])) {
            pi = pj;
            ++ti;
            continue;
        }
        if (starP != std::u32string_view::npos) {
            // On a mismatch the star takes one character more and the pattern resumes after it.
            // With "abcb" and "*b" the b at 1 matches first, the text goes on, so the star is
            // extended and the b at 3 completes the match.
            pi = starP + 1;
            ti = ++starT;
            // After a star, a plain character can only match where the text holds it: the
            // places before the next one would each fail here in turn.
            if (pi < p.size() && p[pi] != U'?' && p[pi] != U'#' && p[pi] != U'[') {
                while (ti < t.size() && t[ti] != p[pi])
                    ++ti;
                starT = ti;
            }
            continue;
        }
        return false;
    }
    // The text is used up, so only stars, which can match nothing, may remain in the pattern.
    while (pi < p.size() && p[pi] == U'*')
        ++pi;
    return pi == p.size();
}

// Accepts YYYY-MM-DD, optionally followed by a blank or T and HH:MM, seconds and a fraction of a
// second. ole is written only on success.
bool parseIsoDate(std::string_view s, double& ole) {
    std::size_t i = 0;
    int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
    // Each index is checked against the size before the character is read, and the short circuit
    // stops at the first part that does not fit.
    if (!readInt(s, i, 4, y) || i >= s.size() || s[i++] != '-' || !readInt(s, i, 2, m) ||
        i >= s.size() || s[i++] != '-' || !readInt(s, i, 2, d))
        return false;
    if (m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    double frac = 0;
    if (i < s.size()) {
        if (s[i] != ' ' && s[i] != 'T')
            return false;
        ++i;
        if (!readInt(s, i, 2, hh) || i >= s.size() || s[i++] != ':' || !readInt(s, i, 2, mm))
            return false;
        if (i < s.size() && s[i] == ':') {
            ++i;
            if (!readInt(s, i, 2, ss))
                return false;
            if (i < s.size() && s[i] == '.') {
                ++i;
                // Digits below a second are skipped and do not enter the result.
                while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
                    ++i;
            }
        }
        // Nothing may follow the time. This is also where a date with trailing text after its time
        // is refused.
        if (i != s.size() || hh > 23 || mm > 59 || ss > 59)
            return false;
        frac = (hh * 3600 + mm * 60 + ss) / 86400.0;
    }
    const std::int64_t days = daysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) -
                              daysFromCivil(1899, 12, 30);
    // OLE dates before 1899-12-30 carry the time as a positive fraction after the minus sign.
    ole = days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
    return true;
}

} // namespace vindora::data::jet
