#include "data/Field.h"

#include "data/CaseFold.h"
#include "data/Dataset.h"
#include "data/Error.h"
#include "data/JetSql.h"
#include "data/RegionalSettings.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace vindora::data {

namespace {

bool parseNumber(const std::string& text, double& out) {
    const std::string& sep = RegionalSettings::current().decimalSeparator;
    std::string s;
    const auto at = sep.empty() || sep == "." ? std::string::npos : text.find(sep);
    if (at == std::string::npos)
        s = text;
    else
        s = text.substr(0, at) + "." + text.substr(at + sep.size());
    while (!s.empty() && s.front() == ' ')
        s.erase(0, 1);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    if (s.empty())
        return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

double numberOf(const Value& v) {
    if (v.isInteger())
        return static_cast<double>(v.integer());
    if (v.isReal())
        return v.real();
    if (v.isText()) {
        double d;
        if (parseNumber(v.text(), d))
            return d;
        std::from_chars(v.text().data(), v.text().data() + v.text().size(), d);
    }
    return 0;
}

std::int64_t toTenThousandths(double v) {
    return static_cast<std::int64_t>(std::llround(v * 10000.0));
}

} // namespace

Field::Field(Dataset& owner, std::string name, FieldType type, int size)
    : m_owner(owner), m_name(std::move(name)), m_type(type), m_size(size) {}

const Value& Field::value() const {
    return m_owner.currentValue(*this);
}

bool Field::isNull() const {
    if (m_owner.eof())
        return true;
    const Value& v = value();
    // A Jet Yes/No column cannot hold NULL: it reads False.
    return m_type != FieldType::Boolean && v.isNull();
}

std::string Field::asString() const {
    if (m_owner.eof())
        return {};
    const Value& v = value();
    const auto& rs = RegionalSettings::current();
    switch (m_type) {
    case FieldType::Boolean:
        return asBoolean() ? "True" : "False";
    case FieldType::Date: {
        if (v.isNull())
            return {};
        if (v.isText()) {
            double ole;
            if (!jet::parseIsoDate(v.text(), ole))
                return v.text();
            return rs.formatDateTime(ole);
        }
        return rs.formatDateTime(numberOf(v));
    }
    case FieldType::Integer:
    case FieldType::SmallInt:
        if (v.isNull())
            return {};
        if (v.isInteger())
            return std::to_string(v.integer());
        if (v.isReal())
            return rs.formatFloat(v.real());
        return v.text();
    case FieldType::Float:
        if (v.isNull())
            return {};
        if (v.isText())
            return v.text();
        return rs.formatFloat(numberOf(v));
    case FieldType::Currency:
        if (v.isNull())
            return {};
        if (v.isText())
            return v.text();
        return rs.formatFloat(static_cast<double>(asCurrency().tenThousandths) / 10000.0);
    case FieldType::Text:
    case FieldType::Memo:
        break;
    }
    if (v.isNull())
        return {};
    if (v.isInteger())
        return std::to_string(v.integer());
    if (v.isReal())
        return rs.formatFloat(v.real());
    return v.text();
}

std::string Field::displayText() const {
    if (m_type == FieldType::Currency && !isNull() && !value().isText())
        return RegionalSettings::current().formatCurrency(asCurrency().toDouble());
    return asString();
}

double Field::asFloat() const {
    const Value& v = value();
    if (m_type == FieldType::Boolean)
        return asBoolean() ? -1.0 : 0.0;
    if (m_type == FieldType::Date)
        return asDateTime();
    if (m_type == FieldType::Currency)
        return asCurrency().toDouble();
    return numberOf(v);
}

Currency Field::asCurrency() const {
    return Currency{toTenThousandths(numberOf(value()))};
}

bool Field::asBoolean() const {
    const Value& v = value();
    if (v.isInteger())
        return v.integer() != 0;
    if (v.isReal())
        return v.real() != 0;
    if (v.isText()) {
        const std::string f = foldCase(v.text());
        if (f == "true" || f == "yes")
            return true;
        double d;
        return parseNumber(v.text(), d) && d != 0;
    }
    return false;
}

double Field::asDateTime() const {
    const Value& v = value();
    if (v.isText()) {
        double ole;
        return jet::parseIsoDate(v.text(), ole) ? ole : 0;
    }
    return numberOf(v);
}

void Field::setAsBoolean(bool v) {
    m_owner.setCurrentValue(*this, Value(v ? 1 : 0));
}

void Field::setValue(Value v) {
    if (m_type == FieldType::Boolean && v.isNull())
        v = Value(0); // the program writes 1 and 0, never NULL
    m_owner.setCurrentValue(*this, std::move(v));
}

void Field::setAsString(const std::string& s) {
    switch (m_type) {
    case FieldType::Boolean: {
        const std::string f = foldCase(s);
        double d = 0;
        const bool on = f == "true" || f == "yes" || (parseNumber(s, d) && d != 0);
        setAsBoolean(on);
        return;
    }
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::Float:
    case FieldType::Currency: {
        if (s.empty()) {
            setValue(Value());
            return;
        }
        double d;
        if (!parseNumber(s, d))
            throw DatabaseError("'" + s + "' is not a valid number for field " + m_name);
        if (m_type == FieldType::Integer || m_type == FieldType::SmallInt)
            setValue(Value(static_cast<std::int64_t>(std::llround(d))));
        else if (m_type == FieldType::Currency)
            setValue(Value(static_cast<double>(toTenThousandths(d)) / 10000.0));
        else
            setValue(Value(d));
        return;
    }
    case FieldType::Date: {
        if (s.empty()) {
            setValue(Value());
            return;
        }
        double ole;
        if (jet::parseIsoDate(s, ole)) {
            setValue(Value(s));
            return;
        }
        // Day, month and year as the regional short date orders them.
        int parts[3] = {0, 0, 0};
        int n = 0;
        std::size_t i = 0;
        while (i < s.size() && n < 3) {
            if (std::isdigit(static_cast<unsigned char>(s[i]))) {
                int v = 0;
                while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
                    v = v * 10 + (s[i++] - '0');
                parts[n++] = v;
            } else {
                ++i;
            }
        }
        const std::string& fmt = RegionalSettings::current().shortDateFormat;
        const auto dp = fmt.find('d'), mp = fmt.find('M'), yp = fmt.find('y');
        if (n != 3 || dp == std::string::npos || mp == std::string::npos || yp == std::string::npos)
            throw DatabaseError("'" + s + "' is not a valid date for field " + m_name);
        int order[3] = {0, 1, 2}; // positions of d, M, y among the parts
        const std::size_t pos[3] = {dp, mp, yp};
        for (int a = 0; a < 3; ++a) {
            int rank = 0;
            for (int b = 0; b < 3; ++b)
                if (pos[b] < pos[a])
                    ++rank;
            order[a] = rank;
        }
        int day = parts[order[0]], month = parts[order[1]], year = parts[order[2]];
        if (year < 100)
            year += year < 30 ? 2000 : 1900;
        char buf[48];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
        if (!jet::parseIsoDate(buf, ole))
            throw DatabaseError("'" + s + "' is not a valid date for field " + m_name);
        setValue(Value(std::string(buf)));
        return;
    }
    case FieldType::Text:
    case FieldType::Memo:
        setValue(Value(s));
        return;
    }
}

} // namespace vindora::data
