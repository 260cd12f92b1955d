#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace vindora::data {

// A value as the engine holds it: SQLite's storage classes. A date is TEXT ('YYYY-MM-DD' or
// 'YYYY-MM-DD HH:MM:SS') or a number of days since 1899-12-30 (an OLE date).
class Value {
public:
    Value() = default;
    Value(std::int64_t v) : m_v(v) {}
    Value(int v) : m_v(std::int64_t{v}) {}
    Value(double v) : m_v(v) {}
    Value(std::string v) : m_v(std::move(v)) {}
    Value(const char* v) : m_v(std::string(v)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(m_v); }
    bool isInteger() const { return std::holds_alternative<std::int64_t>(m_v); }
    bool isReal() const { return std::holds_alternative<double>(m_v); }
    bool isText() const { return std::holds_alternative<std::string>(m_v); }

    std::int64_t integer() const { return std::get<std::int64_t>(m_v); }
    double real() const { return std::get<double>(m_v); }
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
    std::variant<std::monostate, std::int64_t, double, std::string> m_v;
};

// The Jet column types that the program declares.
enum class FieldType { Text, Memo, Date, Integer, SmallInt, Float, Currency, Boolean };

// Jet's currency: a whole number of ten-thousandths.
struct Currency {
    std::int64_t tenThousandths = 0;
    double toDouble() const { return static_cast<double>(tenThousandths) / 10000.0; }
    bool operator==(const Currency&) const = default;
};

} // namespace vindora::data
