/*
 * Reads and writes one column of a dataset's current row, converting between the stored value and
 * the text, number, currency, Boolean or date a caller asks for. The declared type of the column
 * picks the conversion and the kind of the stored value the way there, since a number or date
 * column may also hold text. No value is kept here: reads fetch it from the owning dataset through
 * value(), and the setters end in the dataset's setCurrentValue. Typed numbers and dates follow
 * the regional settings, while stored dates are ISO text or OLE day numbers.
 */
#include "data/Field.h"

#include "data/CaseFold.h"
#include "data/Currency.h"
#include "data/Dataset.h"
#include "data/Error.h"
#include "data/JetSql.h"
#include "data/RegionalSettings.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace vindora::data {

namespace {

// A number as the office types it: the regional decimal separator or a point, blanks around.
std::string typedNumber(const std::string& text) {
    const std::string& sep = RegionalSettings::current().decimalSeparator;
    std::string s;
    // Only the first separator becomes a point: with a decimal comma "1,5" gives "1.5", while
    // "1,2,3" keeps its second comma and so fails in parseNumber. An empty separator is skipped,
    // as find would report it at position 0.
    const auto at = sep.empty() || sep == "." ? std::string::npos : text.find(sep);
    if (at == std::string::npos)
        s = text;
    else
        s = text.substr(0, at) + "." + text.substr(at + sep.size());
    while (!s.empty() && s.front() == ' ')
        s.erase(0, 1);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

bool parseNumber(const std::string& text, double& out) {
    const std::string s = typedNumber(text);
    if (s.empty())
        return false;
    // from_chars ignores the locale, and the test of p makes the whole text count: "12 kg" is
    // refused here.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

double numberOf(const Value& v) {
    if (v.isInteger())
        return static_cast<double>(v.integer());
    if (v.isReal())
        return v.real();
    if (v.isText()) {
        double d = 0;
        if (parseNumber(v.text(), d))
            return d;
        // The failed parse may have left a leading number in d, hence the reset. from_chars then
        // takes the number the text starts with: "12 kg" reads 12, "kg" leaves 0.
        d = 0;
        std::from_chars(v.text().data(), v.text().data() + v.text().size(), d);
        return d;
    }
    return 0;
}

std::string numberText(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A stored number that does not fit what it becomes is bad input, never a wrapped value.
[[noreturn]] void outOfRange(const Field& f, const std::string& v, const char* what) {
    throw DatabaseError("the value " + v + " of column " + f.fieldName() + " of " +
                        f.dataset().name() + " is outside the range of " + what);
}
[[noreturn]] void outOfRange(const Field& f, double v, const char* what) {
    outOfRange(f, numberText(v), what);
}

// Jet's dates run from 1 January 100 to 31 December 9999 (OLE -657434 to 2958465, the time of
// day a fraction beyond either).
bool isJetDate(double ole) {
    // The bounds are open and a whole day out, so that -657434.75, 18:00 on the first day, still
    // passes. NaN fails both comparisons.
    return ole > -657435.0 && ole < 2958466.0;
}

} // namespace

Field::Field(Dataset& owner, std::string name, FieldType type, int size)
    : m_owner(owner), m_name(std::move(name)), m_type(type), m_size(size) {}

const Value& Field::value() const {
    return m_owner.currentValue(*this);
}

bool Field::isNull() const {
    // Without a row even a Boolean column is null, so this test has to come before the Boolean
    // exemption below.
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
            // Text that is no ISO date is shown as stored, whereas asDateTime reads it as 0.
            if (!jet::parseIsoDate(v.text(), ole))
                return v.text();
            if (!isJetDate(ole))
                outOfRange(*this, v.text(), "a date");
            return rs.formatDateTime(ole);
        }
        return rs.formatDateTime(asDateTime());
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
        // Going through ten-thousandths limits the number to four decimals: 1.23456 becomes 12346
        // and is shown from 1.2346.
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

// The type test keeps number, date and Boolean columns out even when their value is stored as
// text, since those need the conversions of asString.
bool Field::storedText(std::string_view& text) const {
    return (m_type == FieldType::Text || m_type == FieldType::Memo) &&
           m_owner.currentText(*this, text);
}

std::string_view Field::textView(std::string& spare) const {
    std::string_view stored;
    if (storedText(stored))
        return stored;
    // The returned view points into spare here, so the caller's string has to outlive it and stay
    // unchanged.
    spare = asString();
    return spare;
}

std::string Field::displayText() const {
    // Currency stored as text is left to asString, which shows it unchanged.
    if (m_type == FieldType::Currency && !isNull() && !value().isText())
        return RegionalSettings::current().formatCurrency(asCurrency());
    return asString();
}

double Field::asFloat() const {
    const Value& v = value();
    // True reads as -1, Jet's number for it, although setAsBoolean stores 1.
    if (m_type == FieldType::Boolean)
        return asBoolean() ? -1.0 : 0.0;
    if (m_type == FieldType::Date)
        return asDateTime();
    if (m_type == FieldType::Currency)
        return asCurrency().toDouble();
    return numberOf(v);
}

Currency Field::asCurrency() const {
    const Value& stored = value();
    if (stored.isExact())
        return stored.exactCurrency();
    if (stored.isText()) {
        // A number kept as text is the number it spells, exactly: no double's rounding of its
        // last digits.
        const std::string s = typedNumber(stored.text());
        if (isPlainDecimal(s)) {
            const auto c = currencyOfDecimal(s);
            if (!c)
                outOfRange(*this, stored.text(), "a currency");
            return *c;
        }
    }
    // Reached by numbers and null, and by text that is no plain decimal, of which numberOf takes
    // the leading number if there is one.
    const double v = numberOf(stored);
    Currency c;
    if (!toTenThousandths(v, c.tenThousandths))
        outOfRange(*this, v, "a currency");
    return c;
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
        // d has a value only once parseNumber succeeds, so the order of the two tests matters.
        // Other text reads false.
        double d;
        return parseNumber(v.text(), d) && d != 0;
    }
    return false;
}

double Field::asDateTime() const {
    const Value& v = value();
    if (v.isText()) {
        double ole;
        if (!jet::parseIsoDate(v.text(), ole))
            return 0;
        if (!isJetDate(ole))
            outOfRange(*this, v.text(), "a date");
        return ole;
    }
    const double ole = numberOf(v);
    if (!isJetDate(ole))
        outOfRange(*this, ole, "a date");
    return ole;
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
        if (m_type == FieldType::Integer || m_type == FieldType::SmallInt) {
            // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
            const double whole = std::round(d);
            // The upper bound is strict because 2^63 is a double but no int64, and casting it
            // would be undefined. Written as a negation, the test also refuses NaN.
            if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0))
                outOfRange(*this, d, "an integer");
            setValue(Value(static_cast<std::int64_t>(whole)));
        } else if (m_type == FieldType::Currency) {
            std::int64_t t = 0;
            if (!toTenThousandths(d, t))
                outOfRange(*this, d, "a currency");
            setValue(Value(static_cast<double>(t) / 10000.0));
        } else {
            setValue(Value(d));
        }
        return;
    }
    case FieldType::Date: {
        if (s.empty()) {
            setValue(Value());
            return;
        }
        double ole;
        // ISO text is stored exactly as given, with its time of day if it has one; ole only serves
        // the check.
        if (jet::parseIsoDate(s, ole)) {
            setValue(Value(s));
            return;
        }
        // Day, month and year as the regional short date orders them.
        int parts[3] = {0, 0, 0};
        int n = 0;
        std::size_t i = 0;
        // Each run of digits is one part, whatever stands between them: "5. 3. 2024" gives 5, 3
        // and 2024.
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
        // A letter's rank is the number of letters before it in the format. For "M/d/yyyy" the
        // order becomes {1, 0, 2}, so 3/5/2024 has day 5 and month 3.
        for (int a = 0; a < 3; ++a) {
            int rank = 0;
            for (int b = 0; b < 3; ++b)
                if (pos[b] < pos[a])
                    ++rank;
            order[a] = rank;
        }
        int day = parts[order[0]], month = parts[order[1]], year = parts[order[2]];
        // Two-digit years split at 30: 29 is 2029 and 30 is 1930.
        if (year < 100)
            year += year < 30 ? 2000 : 1900;
        char buf[48];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
        // Refuses a month above 12 or a day above 31, and a year of five digits as well, since the
        // parser wants exactly four.
        if (!jet::parseIsoDate(buf, ole))
            throw DatabaseError("'" + s + "' is not a valid date for field " + m_name);
        setValue(Value(std::string(buf)));
        return;
    }
    case FieldType::Text:
    case FieldType::Memo:
        // Empty text stays an empty text here, while for number and date columns it becomes NULL.
        setValue(Value(s));
        return;
    }
}

} // namespace vindora::data
