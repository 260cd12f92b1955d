#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace vindora::data {

// Jet's currency: a whole number of ten-thousandths.
struct Currency {
    std::int64_t tenThousandths = 0;
    double toDouble() const { return static_cast<double>(tenThousandths) / 10000.0; }
    bool operator==(const Currency&) const = default;
};

// A value as the engine holds it: SQLite's storage classes. A date is TEXT ('YYYY-MM-DD' or
// 'YYYY-MM-DD HH:MM:SS') or a number of days since 1899-12-30 (an OLE date).
// A number that an ODBC driver gives as an exact decimal (Jet's Currency, a DECIMAL column) and
// whose ten-thousandths no double holds, as at the ends of a currency's range, is a real that
// keeps them besides: everything reads its nearest double, a currency its exact value.
class Value {
public:
    Value() = default;
    Value(std::int64_t v) : m_v(v) {}
    Value(int v) : m_v(std::int64_t{v}) {}
    Value(double v) : m_v(v) {}
    Value(std::string v) : m_v(std::move(v)) {}
    Value(const char* v) : m_v(std::string(v)) {}
    Value(double nearest, Currency exact) : m_v(Exact{nearest, exact}) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(m_v); }
    bool isInteger() const { return std::holds_alternative<std::int64_t>(m_v); }
    bool isReal() const { return std::holds_alternative<double>(m_v) || isExact(); }
    bool isExact() const { return std::holds_alternative<Exact>(m_v); }
    bool isText() const { return std::holds_alternative<std::string>(m_v); }

    std::int64_t integer() const { return std::get<std::int64_t>(m_v); }
    double real() const {
        const Exact* e = std::get_if<Exact>(&m_v);
        return e ? e->nearest : std::get<double>(m_v);
    }
    Currency exactCurrency() const { return std::get<Exact>(m_v).currency; }
    const std::string& text() const { return std::get<std::string>(m_v); }
    // Makes the value this text, in the storage of the text it holds if it holds one.
    void setText(std::string_view t) {
        if (auto* s = std::get_if<std::string>(&m_v))
            s->assign(t);
        else
            m_v.emplace<std::string>(t);
    }

    bool operator==(const Value&) const = default;

private:
    struct Exact {
        double nearest;
        Currency currency;
        bool operator==(const Exact&) const = default;
    };
    std::variant<std::monostate, std::int64_t, double, std::string, Exact> m_v;
};

// The Jet column types that the program declares.
enum class FieldType { Text, Memo, Date, Integer, SmallInt, Float, Currency, Boolean };

} // namespace vindora::data
