/*
 * Converts amounts between doubles, decimal text and 64-bit counts of ten-thousandths while
 * guarding the last digits against a double's rounding. currencyOfDecimal and valueOfDecimal both
 * start with isPlainDecimal and index the text freely after it, since text that passes holds a
 * digit. valueOfDecimal tries an integer, then a double, and compares the double with the exact
 * currency to decide whether to attach that too.
 */
#include "data/Currency.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vindora::data {

bool toTenThousandths(double v, std::int64_t& out) {
    // The bound keeps the whole part at or below 922337203685477, so that multiplying it by 10000
    // cannot overflow.
    if (!(std::fabs(v) < 922337203685478.0))
        return false; // also NaN and the infinities
    const double whole = std::trunc(v);
    const std::int64_t w = static_cast<std::int64_t>(whole) * 10000;
    const std::int64_t f = std::llround((v - whole) * 10000.0);
    // Tested before adding: 922337203685477.625 gives w = 9223372036854770000 and f = 6250, but
    // INT64_MAX leaves room for 5807.
    if ((w > 0 && f > INT64_MAX - w) || (w < 0 && f < INT64_MIN - w))
        return false;
    out = w + f;
    return true;
}

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

bool isPlainDecimal(std::string_view text) {
    std::size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    std::size_t digits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && isDigit(text[i]); ++i)
            ++digits;
    // "5." and ".5" pass; "", "-" and "." have no digit and fail.
    return digits > 0 && i == text.size();
}

std::optional<Currency> currencyOfDecimal(std::string_view text) {
    if (!isPlainDecimal(text))
        return std::nullopt;
    const bool negative = text[0] == '-';
    std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    // The magnitude in ten-thousandths, unsigned so that the lowest currency fits; any digit
    // past the range's 19 makes it too large.
    constexpr std::uint64_t kMost = 9223372036854775808u; // -922337203685477.5808
    std::uint64_t n = 0;
    auto push = [&](int digit) {
        // Asks whether n * 10 + digit would pass kMost without computing it, so n stays at or
        // below kMost.
        if (n > (kMost - static_cast<std::uint64_t>(digit)) / 10)
            return false;
        n = n * 10 + static_cast<std::uint64_t>(digit);
        return true;
    };
    for (; i < text.size() && text[i] != '.'; ++i)
        if (!push(text[i] - '0'))
            return std::nullopt;
    int decimals = 0;
    bool roundUp = false; // half away from zero: the fifth decimal decides, the others add nothing
    if (i < text.size())
        for (++i; i < text.size(); ++i, ++decimals) {
            // "1.23455" pushes five digits for n = 12345; the last 5 then sets roundUp, which
            // gives 12346.
            if (decimals < 4 && !push(text[i] - '0'))
                return std::nullopt;
            if (decimals == 4)
                roundUp = text[i] >= '5';
        }
    for (; decimals < 4; ++decimals)
        if (!push(0))
            return std::nullopt;
    if (roundUp && n++ == kMost)
        return std::nullopt;
    // kMost itself is valid for a negative amount alone, so "922337203685477.58075" rounds up to
    // it and is refused.
    if (n > kMost || (!negative && n == kMost))
        return std::nullopt;
    Currency c;
    c.tenThousandths = negative ? static_cast<std::int64_t>(0 - n) : static_cast<std::int64_t>(n);
    return c;
}

std::string decimalText(Currency c) {
    const bool negative = c.tenThousandths < 0;
    // The magnitude unsigned, so that the lowest currency has one.
    const std::uint64_t n = negative ? 0 - static_cast<std::uint64_t>(c.tenThousandths)
                                     : static_cast<std::uint64_t>(c.tenThousandths);
    std::string fraction = std::to_string(n % 10000);
    // Without the zeros -5 would read "-0.5" instead of "-0.0005".
    fraction.insert(0, 4 - fraction.size(), '0');
    return (negative ? "-" : "") + std::to_string(n / 10000) + "." + fraction;
}

std::optional<Value> valueOfDecimal(std::string_view text) {
    if (!isPlainDecimal(text))
        return std::nullopt;
    // from_chars accepts a leading minus but no plus.
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    const char* end = text.data() + text.size();
    std::int64_t i = 0;
    if (auto r = std::from_chars(begin, end, i); r.ec == std::errc() && r.ptr == end)
        return Value(i);
    double d = 0;
    if (std::from_chars(begin, end, d).ec == std::errc::result_out_of_range) {
        // Past a double's range either way: a whole part of more than 300 digits is an
        // infinity, anything else a zero.
        const auto point = text.find('.');
        const auto whole = text.substr(0, point).find_first_not_of("+-0");
        // Overflow takes at least 309 whole digits and underflow has no significant one, so 300
        // separates them.
        const bool huge =
            whole != std::string_view::npos && std::min(point, text.size()) - whole > 300;
        d = std::copysign(huge ? HUGE_VAL : 0.0, text[0] == '-' ? -1.0 : 1.0);
    }
    std::int64_t rounded = 0;
    // "922337203685477.5807" has the nearest double 922337203685477.625, which is out of currency
    // range, so the exact amount goes along; "0.1" gives 1000 both ways and stays a bare double.
    if (const auto exact = currencyOfDecimal(text);
        exact && !(toTenThousandths(d, rounded) && rounded == exact->tenThousandths))
        return Value(d, *exact);
    return Value(d);
}

} // namespace vindora::data
