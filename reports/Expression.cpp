/*
 * Turns text with bracketed expressions into a list of segments, and those into output. parse()
 * cuts the text at its brackets, splits each body at '#' and lets Parser, a recursive-descent
 * reader, build a tree of Nodes; evaluate() walks each tree with eval() and puts the results
 * between the literal runs. Syntax errors therefore surface at parse time, a missing dataset only
 * on evaluation. The segments own their strings and do not refer to the source text.
 */
#include "reports/Expression.h"

#include "data/CaseFold.h"
#include "data/Error.h"
#include "data/RegionalSettings.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace vindora::reports {

// eval() indexes args without checking, so the parser must fill them: three for Iif (condition,
// then, else), two for Equal and NotEqual, none for the rest. Nodes are const once built, so
// copies of an ExpressionText can share them.
struct ExpressionText::Node {
    enum class Kind { Literal, Column, Date, Iif, Equal, NotEqual };
    Kind kind = Kind::Literal;
    ReportValue literal;
    std::string dataSet, column;
    std::vector<std::shared_ptr<const Node>> args;
};

namespace {

using Node = ExpressionText::Node;
using NodePtr = std::shared_ptr<const Node>;

// Reads one expression, without its brackets and display format. m_whole serves only the error
// messages, which quote the full text and not just the fragment being read.
class Parser {
public:
    Parser(std::string_view src, std::string_view whole) : m_s(src), m_whole(whole) {}

    [[noreturn]] void fail(const std::string& why) const {
        throw Error("Cannot read the expression \"" + std::string(m_whole) + "\": " + why);
    }
    void skipBlanks() {
        while (m_p < m_s.size() && (m_s[m_p] == ' ' || m_s[m_p] == '\t'))
            ++m_p;
    }
    bool atEnd() {
        skipBlanks();
        return m_p >= m_s.size();
    }
    bool accept(char c) {
        skipBlanks();
        if (m_p < m_s.size() && m_s[m_p] == c) {
            ++m_p;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!accept(c))
            fail(std::string("'") + c + "' expected");
    }
    // Returns an empty string, without failing, when no name starts here; the callers decide what
    // that means.
    std::string identifier() {
        skipBlanks();
        const std::size_t b = m_p;
        while (m_p < m_s.size() &&
               (std::isalnum(static_cast<unsigned char>(m_s[m_p])) || m_s[m_p] == '_'))
            ++m_p;
        return std::string(m_s.substr(b, m_p - b));
    }
    // Called with the opening quote already consumed. A doubled quote stands for one of itself:
    // 'it''s' gives it's. Blanks are kept, and running out of input is an error.
    std::string quoted(char q) {
        std::string out;
        while (true) {
            if (m_p >= m_s.size())
                fail("unterminated quotation");
            const char c = m_s[m_p++];
            if (c == q) {
                if (m_p < m_s.size() && m_s[m_p] == q) {
                    out += q;
                    ++m_p;
                    continue;
                }
                return out;
            }
            out += c;
        }
    }
    NodePtr column(const std::string& ds) {
        expect('.');
        skipBlanks();
        auto n = std::make_shared<Node>();
        n->kind = Node::Kind::Column;
        n->dataSet = ds;
        if (m_p < m_s.size() && m_s[m_p] == '"') {
            ++m_p;
            n->column = quoted('"');
        } else {
            n->column = identifier();
        }
        if (n->column.empty())
            fail("column name expected");
        return n;
    }
    NodePtr primary() {
        skipBlanks();
        if (m_p >= m_s.size())
            fail("value expected");
        const char c = m_s[m_p];
        // A '<' at the place of a value opens a bracketed column. The '<>' operator cannot be
        // mistaken for it, because expression() looks for that only after a complete value.
        if (c == '<') {
            ++m_p;
            const std::string ds = identifier();
            if (ds.empty())
                fail("report dataset expected after '<'");
            NodePtr n = column(ds);
            expect('>');
            return n;
        }
        if (c == '\'' || c == '"') {
            ++m_p;
            auto n = std::make_shared<Node>();
            n->literal = ReportValue::str(quoted(c));
            return n;
        }
        if (c == '(') {
            ++m_p;
            NodePtr n = expression();
            expect(')');
            return n;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
            // Starting the scan past the first character keeps a leading minus inside the number.
            // The slice is copied below because strtod needs a terminating null, which a
            // string_view does not promise.
            const std::size_t b = m_p++;
            while (m_p < m_s.size() &&
                   (std::isdigit(static_cast<unsigned char>(m_s[m_p])) || m_s[m_p] == '.'))
                ++m_p;
            auto n = std::make_shared<Node>();
            n->literal =
                ReportValue::num(std::strtod(std::string(m_s.substr(b, m_p - b)).c_str(), nullptr));
            return n;
        }
        const std::string id = identifier();
        if (id.empty())
            fail(std::string("unexpected '") + c + "'");
        // The reserved words are tried before dataset names, so a dataset called Date could be
        // reached only in angle brackets, as <Date."Od">.
        if (data::equalsIgnoringAsciiCase(id, "true") ||
            data::equalsIgnoringAsciiCase(id, "false")) {
            auto n = std::make_shared<Node>();
            n->literal = ReportValue::boolean(data::equalsIgnoringAsciiCase(id, "true"));
            return n;
        }
        if (data::equalsIgnoringAsciiCase(id, "Date")) {
            auto n = std::make_shared<Node>();
            n->kind = Node::Kind::Date;
            return n;
        }
        if (data::equalsIgnoringAsciiCase(id, "iif")) {
            auto n = std::make_shared<Node>();
            n->kind = Node::Kind::Iif;
            expect('(');
            n->args.push_back(expression());
            expect(',');
            n->args.push_back(expression());
            expect(',');
            n->args.push_back(expression());
            expect(')');
            return n;
        }
        skipBlanks();
        if (m_p < m_s.size() && m_s[m_p] == '.')
            return column(id);
        fail("unknown name " + id);
    }
    // Reads one value and at most one comparison. In a = b = c the second '=' is left over and
    // ends in an error; (a = b) = c works, since parentheses start a new expression.
    NodePtr expression() {
        NodePtr left = primary();
        skipBlanks();
        if (m_p + 1 < m_s.size() && m_s[m_p] == '<' && m_s[m_p + 1] == '>') {
            m_p += 2;
            auto n = std::make_shared<Node>();
            n->kind = Node::Kind::NotEqual;
            n->args = {left, primary()};
            return n;
        }
        if (accept('=')) {
            auto n = std::make_shared<Node>();
            n->kind = Node::Kind::Equal;
            n->args = {left, primary()};
            return n;
        }
        return left;
    }
    std::size_t pos() const { return m_p; }

private:
    std::string_view m_s;
    std::string_view m_whole;
    std::size_t m_p = 0;
};

// The body of one bracket, split into the expression and its display format after '#'
// (a '#' inside quotes belongs to the text).
void splitFormat(std::string_view body, std::string_view& expr, std::string_view& fmt) {
    char q = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        // A doubled quote closes and reopens the quotation at once, so this simple toggle still
        // agrees with quoted().
        if (q) {
            if (c == q)
                q = 0;
        } else if (c == '\'' || c == '"') {
            q = c;
        } else if (c == '#') {
            expr = body.substr(0, i);
            fmt = body.substr(i + 1);
            return;
        }
    }
    expr = body;
    fmt = {};
}

// An empty format gives kind 0, which evaluate() prints with toText(). For n%2,2m the width 2 is
// skipped without effect, ',' becomes the separator, the next 2 the decimals and m the style. n%2f
// is refused: its 2 counts as the width, so no decimals are found.
ExpressionText::Format parseFormat(std::string_view fmt, std::string_view whole) {
    ExpressionText::Format f;
    if (fmt.empty())
        return f;
    auto bad = [&] {
        throw Error("Cannot read the display format of \"" + std::string(whole) + "\"");
    };
    // n%<width><separator><decimals><style>
    if (fmt.size() < 3 || fmt[0] != 'n' || fmt[1] != '%')
        bad();
    std::size_t p = 2;
    while (p < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[p])))
        ++p;
    const std::size_t sepBegin = p;
    while (p < fmt.size() && !std::isdigit(static_cast<unsigned char>(fmt[p])))
        ++p;
    std::string_view sep = fmt.substr(sepBegin, p - sepBegin);
    const std::size_t decBegin = p;
    while (p < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[p])))
        ++p;
    // Exactly one character must remain after the decimals, which also makes reading fmt[p] below
    // valid.
    if (p == decBegin || p + 1 != fmt.size())
        bad();
    f.kind = 'n';
    f.style = fmt[p];
    if (f.style != 'm' && f.style != 'f' && f.style != 'n')
        bad();
    f.decimals = std::atoi(std::string(fmt.substr(decBegin, p - decBegin)).c_str());
    if (f.decimals > 8)
        bad();
    // A '.' in the format stands for the system's separator, as in a Delphi format string.
    if (sep == ".")
        sep = {};
    f.decimalSeparator = std::string(sep);
    return f;
}

// Null equals nothing, not even another null, and a text never equals a number: '1' = 1 is false.
// Values that are not text compare by their number.
bool valuesEqual(const ReportValue& a, const ReportValue& b) {
    using K = ReportValue::Kind;
    if (a.isNull() || b.isNull())
        return false;
    const bool aText = a.kind == K::Text, bText = b.kind == K::Text;
    if (aText && bText)
        return a.text == b.text;
    if (aText || bText)
        return false;
    return a.number == b.number;
}

bool truthy(const ReportValue& v) {
    if (v.kind == ReportValue::Kind::Text)
        return data::equalsIgnoringAsciiCase(v.text, "true");
    return !v.isNull() && v.number != 0;
}

ReportValue eval(const Node& n, const ExpressionContext& ctx) {
    switch (n.kind) {
    case Node::Kind::Literal:
        return n.literal;
    case Node::Kind::Date:
        return ReportValue::str(ctx.buildDate);
    case Node::Kind::Column: {
        const ReportDataSet* ds = ctx.dataSet ? ctx.dataSet(n.dataSet) : nullptr;
        if (!ds)
            throw Error("the report dataset " + n.dataSet + " is not in the report");
        return ds->value(n.column);
    }
    case Node::Kind::Iif:
        // Only the chosen branch is evaluated, so a dataset missing from the other one raises no
        // error.
        return truthy(eval(*n.args[0], ctx)) ? eval(*n.args[1], ctx) : eval(*n.args[2], ctx);
    case Node::Kind::Equal:
        return ReportValue::boolean(valuesEqual(eval(*n.args[0], ctx), eval(*n.args[1], ctx)));
    case Node::Kind::NotEqual: {
        const ReportValue a = eval(*n.args[0], ctx), b = eval(*n.args[1], ctx);
        // With a null on either side this is false, just as Equal is, so '<>' is not the plain
        // negation of '='. A text and a number do count as different.
        return ReportValue::boolean(!a.isNull() && !b.isNull() && !valuesEqual(a, b));
    }
    }
    return {};
}

// Keeps the order of first appearance and adds each name once. The early return skips nothing,
// because Column nodes have no args.
void collect(const Node& n, std::vector<std::string>& out) {
    if (n.kind == Node::Kind::Column) {
        for (const auto& s : out)
            if (s == n.dataSet)
                return;
        out.push_back(n.dataSet);
    }
    for (const auto& a : n.args)
        collect(*a, out);
}

} // namespace

// Style m is left to formatCurrency(); f and n are built here from the rounded magnitude, whole
// digits and decimals apart, with the sign added afterwards.
std::string formatNumber(double v, const ExpressionText::Format& f) {
    data::RegionalSettings rs = data::RegionalSettings::current();
    const std::string sep = f.decimalSeparator.empty() ? rs.decimalSeparator : f.decimalSeparator;
    if (f.style == 'm') {
        rs.currencyDigits = f.decimals;
        return rs.formatCurrency(v, sep);
    }
    // Fixed or grouped: round half away from zero on the decimal digits.
    const double scale = std::pow(10.0, f.decimals);
    // The limit in the test below sits just under the largest long long, about 9.22e18, so the
    // whole part fits the cast further on. Its negated form also refuses NaN, for which the
    // comparison is false.
    double r = std::round(std::fabs(v) * scale) / scale;
    // Whole digits and decimals are made as 64-bit integers.
    if (!(r * scale < 9.2e18))
        throw Error("Číslo " + rs.formatFloat(v) + " je príliš veľké, aby sa dalo zobraziť");
    // The sign is judged after rounding: -0.004 with two decimals becomes 0 and prints without a
    // minus.
    const bool negative = v < 0 && r != 0;
    std::string digits = std::to_string(static_cast<long long>(std::floor(r)));
    if (f.style == 'n') {
        std::string g;
        const int n = static_cast<int>(digits.size());
        for (int i = 0; i < n; ++i) {
            // For 1234567 n is 7, so separators go in at i = 1 and i = 4, giving the groups 1, 234
            // and 567.
            if (i > 0 && (n - i) % 3 == 0)
                g += rs.thousandSeparator;
            g += digits[static_cast<std::size_t>(i)];
        }
        digits = g;
    }
    std::string out = negative ? "-" + digits : digits;
    if (f.decimals > 0) {
        // For 3.05 with two decimals frac is 5, and the padding makes it 05; without it the result
        // would read as 3.5. The min keeps the unsigned subtraction from wrapping.
        const long long frac = std::llround((r - std::floor(r)) * scale);
        std::string fs = std::to_string(frac);
        fs.insert(
            0, static_cast<std::size_t>(f.decimals) - std::min<std::size_t>(fs.size(), f.decimals),
            '0');
        out += sep + fs;
    }
    return out;
}

ExpressionText ExpressionText::parse(std::string_view text) {
    ExpressionText et;
    std::string literal;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '[') {
            literal += c;
            ++i;
            continue;
        }
        // The matching ']' outside quotes.
        std::size_t j = i + 1;
        // An unclosed quote hides every later ']', so it is reported as a missing bracket and not
        // as an unterminated quotation.
        char q = 0;
        int depth = 1;
        for (; j < text.size(); ++j) {
            const char d = text[j];
            if (q) {
                if (d == q)
                    q = 0;
            } else if (d == '\'' || d == '"') {
                q = d;
            } else if (d == '[') {
                ++depth;
            } else if (d == ']' && --depth == 0) {
                break;
            }
        }
        if (j >= text.size())
            throw Error("Cannot read the expression text \"" + std::string(text) +
                        "\": a '[' has no ']'");
        if (!literal.empty()) {
            et.m_segments.push_back({std::move(literal), nullptr, {}});
            // A moved-from string has an unspecified value, so it must be cleared before it
            // collects the next run.
            literal.clear();
        }
        const std::string_view body = text.substr(i + 1, j - i - 1);
        std::string_view exprText, fmtText;
        splitFormat(body, exprText, fmtText);
        Parser p(exprText, text);
        Segment seg;
        seg.expr = p.expression();
        if (!p.atEnd())
            p.fail("unexpected text after the expression");
        // parseFormat() insists that the style letter comes last, so trailing blanks have to go
        // first.
        while (!fmtText.empty() && fmtText.back() == ' ')
            fmtText.remove_suffix(1);
        seg.format = parseFormat(fmtText, text);
        et.m_segments.push_back(std::move(seg));
        i = j + 1;
    }
    if (!literal.empty())
        et.m_segments.push_back({std::move(literal), nullptr, {}});
    return et;
}

std::string ExpressionText::evaluate(const ExpressionContext& ctx) const {
    std::string out;
    for (const Segment& s : m_segments) {
        if (!s.expr) {
            out += s.literal;
            continue;
        }
        const ReportValue v = eval(*s.expr, ctx);
        // Null and text ignore the display format and go through toText(), so a null is not
        // formatted as a number.
        if (s.format.kind == 'n' && !v.isNull() && v.kind != ReportValue::Kind::Text)
            out += formatNumber(v.number, s.format);
        else
            out += v.toText();
    }
    return out;
}

bool ExpressionText::isFixed() const {
    for (const Segment& s : m_segments)
        if (s.expr)
            return false;
    return true;
}

// Columns in both branches of an iif are listed, so the result can name datasets that a given
// evaluation never reads.
std::vector<std::string> ExpressionText::dataSets() const {
    std::vector<std::string> out;
    for (const Segment& s : m_segments)
        if (s.expr)
            collect(*s.expr, out);
    return out;
}

} // namespace vindora::reports
