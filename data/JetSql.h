#pragma once

#include "data/Value.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// The Jet SQL that the program's filter, sort and query texts are written in, read into trees
// that the layer evaluates itself: SQLite's LIKE, NOCASE and lower() fold ASCII only, and an
// ODBC engine lets no function of ours in, so the engine cannot be trusted with Jet's semantics.
namespace vindora::data::jet {

enum class Op { Literal, Column, Not, And, Or, Eq, Ne, Lt, Le, Gt, Ge, Like, IsNull, Neg };

// What a column holds, as far as comparisons care.
enum class Kind { Any, Text, Number, Boolean, Date };

struct Expr {
    Op op = Op::Literal;
    // Literal: the value; a Jet true/false literal is flagged so that it compares as Boolean.
    Value literal;
    bool booleanLiteral = false;
    std::string foldedText;               // a text literal, folded once
    mutable std::u32string foldedPattern; // the same as code points, made when Like needs it
    mutable bool patternReady = false;
    mutable std::u32string likeText; // Like: the folded left side, its buffer kept row to row
    // Column: [qualifier.]name as written.
    std::string qualifier;
    std::string name;
    bool negated = false; // NOT LIKE, IS NOT NULL
    std::unique_ptr<Expr> a;
    std::unique_ptr<Expr> b;
    // Set when the tree is bound to its rows.
    int source = -1;
    int column = -1;
    Kind kind = Kind::Any;

    Expr() = default;
    // Takes the tree apart in a loop: a long AND/OR chain is a tree as deep as it is long.
    ~Expr();
    Expr(const Expr&) = delete;
    Expr& operator=(const Expr&) = delete;
};
using ExprPtr = std::unique_ptr<Expr>;

struct SortKey {
    ExprPtr expr;
    bool descending = false;
};

struct SelectItem {
    ExprPtr expr;
    std::string alias;
};

struct FromNode {
    enum class Type { Table, InnerJoin, LeftJoin } type = Type::Table;
    std::string table;
    std::string alias;
    std::unique_ptr<FromNode> left;
    std::unique_ptr<FromNode> right;
    ExprPtr on;
};

struct SelectStatement {
    bool star = false;
    bool distinct = false;
    std::vector<SelectItem> items;
    std::unique_ptr<FromNode> from;
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    std::vector<SortKey> orderBy;
};

struct UpdateStatement {
    std::string table;
    std::vector<std::pair<std::string, ExprPtr>> assignments;
    ExprPtr where;
};

using Statement = std::variant<SelectStatement, UpdateStatement>;

// Parentheses, NOT, signs and joins nest at most this deep (Jet's own limits are lower); a
// text nested deeper is a SqlSyntaxError, so that no text can exhaust the stack.
constexpr int kMaxNesting = 100;

// Each throws SqlSyntaxError quoting the text and the place it could not read.
ExprPtr parseCondition(std::string_view text);

// A condition kept for texts that differ only in their text literals (the chain builds a new
// filter text for every case): re-reading it changes only the literals.
struct CachedCondition {
    std::string shape; // the text with the literals' contents left out
    ExprPtr root;
    std::vector<Expr*> literals; // text literals in the order of the text
    std::uint64_t parses = 0;    // raised by every fresh parse
    // Kept from one re-read to the next, so that a new filter text per case does not allocate.
    std::vector<std::pair<std::size_t, std::string_view>> foundLiterals;
    std::deque<std::string> unescaped; // elements stay in place: views into them hold
    // The text the tree was last read from, where its last text literal opens and how much of
    // the text follows the literal's closing quote: a text that differs from it only inside
    // that literal is recognised by comparing the rest.
    std::string text;
    std::size_t lastOpen = std::string::npos;
    std::size_t lastTail = 0;
};
// Points c at the tree of text, reparsing only when its shape changed; nullptr for empty text.
Expr* parseConditionCached(CachedCondition& c, std::string_view text);
void setTextLiteral(Expr& e, std::string_view text);
std::vector<SortKey> parseOrderBy(std::string_view text);
Statement parseStatement(std::string_view text);

// Visits every column reference of a tree, in the order of the text.
template <class F> void forEachColumn(Expr* e, F&& f) {
    // A stack of its own: a long AND/OR chain is a tree as deep as it is long.
    std::vector<Expr*> pending;
    while (e) {
        if (e->op == Op::Column)
            f(*e);
        if (e->b)
            pending.push_back(e->b.get());
        if (e->a) {
            e = e->a.get();
        } else if (!pending.empty()) {
            e = pending.back();
            pending.pop_back();
        } else {
            e = nullptr;
        }
    }
}

// The top-level AND terms of a condition.
void conjuncts(Expr* e, std::vector<Expr*>& out);

// The rows an expression reads: rows[source] is the current row of that source.
struct RowContext {
    const std::vector<Value>* const* rows = nullptr;
    // Or rows kept as blobs (RowBlob.h), with the offset of each column in them.
    const std::string_view* const* blobs = nullptr;
    const std::uint32_t* const* offsets = nullptr;
};

enum class Truth { False, True, Unknown };

// A value as the evaluator sees it.
struct JValue {
    enum class T { Null, Boolean, Number, Text } t = T::Null;
    bool boolean = false;
    bool folded = false; // text is already folded
    double number = 0;
    std::string_view text;
};

Truth evaluate(const Expr& e, const RowContext& ctx);

// Whether a row passes a condition (a WHERE, a join's ON, a dataset's filter): only where the
// condition is True, False and Unknown (NULL met) alike turning it away. Every reader of rows,
// cached or plain, asks here, so that what a filter means is decided by the evaluator alone.
inline bool admits(const Expr& condition, const RowContext& row) {
    return evaluate(condition, row) == Truth::True;
}
// Jet's order of two values (NULL first); 0 when equal under Jet's comparison.
int compareValues(const Value& a, Kind ka, const Value& b, Kind kb);
JValue columnValue(const Value& v, Kind k);
// The same for a column of a row blob (RowBlob.h) at p; texts are views into the blob.
JValue blobValue(const char* p, Kind k);
// The same order on values already read with columnValue.
int compareColumnValues(const JValue& x, const JValue& y);
// That order on two values that are numbers (none NaN) or NULL (xNull, yNull), without reading
// them as values.
inline int compareNumberKeys(bool xNull, double x, bool yNull, double y) {
    if (xNull || yNull)
        return xNull == yNull ? 0 : (xNull ? -1 : 1);
    return x < y ? -1 : (x > y ? 1 : 0);
}
// Puts the rows 0..order.size()-1 in the order of their nk keys, each a number (numbers[r * nk +
// k], none NaN) or NULL (nulls[r * nk + k] set), key k turned round where descending[k]; rows of
// equal keys keep their order, as in a stable sort.
template <class Index, class Descending>
void sortByNumberKeys(std::vector<Index>& order, std::size_t nk, const double* numbers,
                      const char* nulls, const Descending& descending) {
    for (std::size_t r = 0; r < order.size(); ++r)
        order[r] = static_cast<Index>(r);
    std::sort(order.begin(), order.end(), [&](Index x, Index y) {
        for (std::size_t k = 0; k < nk; ++k) {
            const std::size_t i = x * nk + k, j = y * nk + k;
            int c = compareNumberKeys(nulls[i] != 0, numbers[i], nulls[j] != 0, numbers[j]);
            if (descending(k))
                c = -c;
            if (c)
                return c < 0;
        }
        return x < y;
    });
}
// The text form of a value used as a key: folded text, or the number's canonical text.
// Returns false for NULL (which equals nothing).
bool keyOf(const Value& v, Kind k, std::string& key);

// Jet's Like: * any run, ? one character, # one digit, [abc] [!abc] [a-z]; letter case ignored.
bool likeMatch(std::u32string_view text, std::u32string_view pattern);

// 'YYYY-MM-DD[ HH:MM[:SS]]' as an OLE date.
bool parseIsoDate(std::string_view s, double& ole);

} // namespace vindora::data::jet
