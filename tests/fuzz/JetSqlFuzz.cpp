// The Jet SQL reader and evaluator: any text is read or refused with a SqlSyntaxError, and a
// condition re-read through the cache (only its text literals changed) gives the same truth as
// a fresh parse of the same text.
#include "data/Error.h"
#include "data/JetSql.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace vindora;
using namespace vindora::data;

namespace {

// One row of four columns, one of each kind a comparison cares about.
const std::vector<Value>& row() {
    static const std::vector<Value> r = {Value("Brno"), Value(std::int64_t{5}), Value(2.5),
                                         Value("2026-01-10"), Value()};
    return r;
}
const jet::Kind kKinds[] = {jet::Kind::Text, jet::Kind::Number, jet::Kind::Boolean, jet::Kind::Date,
                            jet::Kind::Any};

void bind(jet::Expr* e) {
    jet::forEachColumn(e, [](jet::Expr& c) {
        c.source = 0;
        c.column = static_cast<int>(c.name.size() % row().size());
        c.kind = kKinds[c.column];
    });
}

// The truth of a tree on the row, or 3 when evaluating it raised.
int truthOf(jet::Expr* e) {
    if (!e)
        return 4;
    bind(e);
    const std::vector<Value>* rows[] = {&row()};
    try {
        return static_cast<int>(jet::evaluate(*e, jet::RowContext{rows}));
    } catch (const DatabaseError&) {
        return 3;
    }
}

// The same text with every text literal's contents replaced by fill.
std::string withLiterals(std::string_view text, std::string_view fill) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        out += c;
        if (c == '[') {
            const auto end = text.find(']', i + 1);
            if (end == std::string_view::npos)
                return out + std::string(text.substr(i + 1));
            out.append(text.substr(i + 1, end - i));
            i = end;
        } else if (c == '\'' || c == '"') {
            std::size_t j = i + 1;
            while (j < text.size() && !(text[j] == c && (j + 1 >= text.size() || text[j + 1] != c)))
                j += text[j] == c ? 2 : 1;
            if (j >= text.size())
                return out + std::string(text.substr(i + 1));
            for (char f : fill)
                out += f == c ? std::string(2, c) : std::string(1, f);
            out += c;
            i = j;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line is the condition, the rest the literal text of its second reading.
    const auto nl = input.find('\n');
    const std::string_view text = input.substr(0, nl);
    const std::string_view fill = nl == std::string_view::npos ? "" : input.substr(nl + 1);

    try {
        jet::parseStatement(input);
    } catch (const SqlSyntaxError&) {
    }
    try {
        jet::parseOrderBy(text);
    } catch (const SqlSyntaxError&) {
    }

    jet::ExprPtr fresh;
    try {
        fresh = jet::parseCondition(text);
    } catch (const SqlSyntaxError&) {
        return 0;
    }
    jet::CachedCondition cache;
    jet::Expr* first = jet::parseConditionCached(cache, text);
    if (truthOf(first) != truthOf(fresh.get()))
        std::abort();

    const std::string second = withLiterals(text, fill);
    jet::ExprPtr secondFresh;
    try {
        secondFresh = jet::parseCondition(second);
    } catch (const SqlSyntaxError&) {
        try {
            jet::parseConditionCached(cache, second);
        } catch (const SqlSyntaxError&) {
            return 0;
        }
        std::abort(); // the cache read a text that a fresh parse refuses
    }
    jet::Expr* cached = jet::parseConditionCached(cache, second);
    if (truthOf(cached) != truthOf(secondFresh.get()))
        std::abort();
    return 0;
}
