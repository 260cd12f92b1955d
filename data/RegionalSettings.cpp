/*
 * Reads the date, time, number and currency conventions of the system and writes dates, times,
 * floats and amounts as text by them. Both branches of fromSystem end in the same vocabulary,
 * Windows pictures and Windows currency codes, so the formatting methods need no platform cases.
 * Callers reach the settings through current(), which prefers the innermost
 * RegionalSettingsInForce object and otherwise uses the system's settings, read once. Dates and
 * times go through expand, which walks a picture and asks a callback for each field, while amounts
 * are worked out in whole ten-thousandths.
 */
#include "data/RegionalSettings.h"

#include "data/Error.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#else
#include <clocale>
#include <langinfo.h>
#endif

namespace vindora::data {

namespace {

// Returned by reference so that the constructor and destructor of RegionalSettingsInForce can
// assign it; null means that no object is in force and the system's settings apply.
const RegionalSettingsInForce*& innermost() {
    static const RegionalSettingsInForce* inForce = nullptr;
    return inForce;
}

// Turns a day count from 1970-01-01 into a Gregorian date. Years are counted from 1 March, which
// puts the leap day last, and January and February are moved to the next year at the end. For z =
// 0 the shifted count is 719468, giving era 4, doe 135080, yoe 369, doy 306 and mp 10, hence 1
// January and 369 + 1600 + 1 = 1970.
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    // Division truncates toward zero, so a negative count is lowered first to get the floor; doe
    // then stays within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe) + static_cast<int>(era) * 400 + (m <= 2);
}

// v's decimal digits after as many zeros as make them `width` characters (a minus sign counted),
// written from the right into one buffer and appended at once.
void appendPadded(std::string& out, int v, int width) {
    char buffer[32];
    char* const end = buffer + sizeof buffer;
    char* first = end;
    // Negated as unsigned because the magnitude of the lowest int does not fit in an int.
    auto magnitude = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    // The body runs before the test so that 0 still gives one digit.
    do {
        *--first = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (v < 0)
        *--first = '-';
    while (end - first < width && first != buffer)
        *--first = '0';
    out.append(first, static_cast<std::size_t>(end - first));
}

// Expands a Windows picture: runs of one letter are fields, '...' is literal text.
template <class F> std::string expand(const std::string& fmt, F&& field) {
    // A field callback gets the letter, the length of its run and the output, and returns false
    // for what it does not know; the run is then copied as it stands, which is how separators get
    // through. With formatDate, "dd.MM.yyyy" gives 05.03.2024 for 5 March 2024.
    std::string out;
    for (std::size_t i = 0; i < fmt.size();) {
        const char c = fmt[i];
        if (c == '\'') {
            // An opening quote without a closing one makes the rest of the picture literal.
            const auto end = fmt.find('\'', i + 1);
            out.append(fmt, i + 1, (end == std::string::npos ? fmt.size() : end) - i - 1);
            i = end == std::string::npos ? fmt.size() : end + 1;
            continue;
        }
        std::size_t j = i;
        while (j < fmt.size() && fmt[j] == c)
            ++j;
        const int n = static_cast<int>(j - i);
        if (!field(c, n, out))
            out.append(fmt, i, j - i);
        i = j;
    }
    return out;
}

#ifndef _WIN32
// strftime conversions of D_FMT / T_FMT to Windows pictures.
std::string fromStrftime(const std::string& f) {
    // "%d.%m.%Y" becomes "dd.MM.yyyy", and "%-d/%-m/%y" becomes "d/M/yy".
    std::string out;
    for (std::size_t i = 0; i < f.size(); ++i) {
        // A '%' at the very end has no conversion letter and is kept as text.
        if (f[i] != '%' || i + 1 >= f.size()) {
            const char c = f[i];
            // A literal letter that a picture would read as a field is quoted, so that expand
            // copies it instead of filling it in.
            if (std::string("dMyHhmst").find(c) != std::string::npos)
                out += std::string("'") + c + "'";
            else
                out += c;
            continue;
        }
        char c = f[++i];
        bool noPad = false;
        // One flag or modifier is stepped over; '-' and '_' choose the one-letter field, the
        // others leave the padded one.
        if ((c == '-' || c == '_' || c == '0' || c == 'E' || c == 'O') && i + 1 < f.size()) {
            noPad = c == '-' || c == '_';
            c = f[++i];
        }
        switch (c) {
        case 'd':
            out += noPad ? "d" : "dd";
            break;
        case 'e':
            out += "d";
            break;
        case 'm':
            out += noPad ? "M" : "MM";
            break;
        case 'Y':
            out += "yyyy";
            break;
        case 'y':
            out += "yy";
            break;
        case 'H':
            out += noPad ? "H" : "HH";
            break;
        case 'k':
            out += "H";
            break;
        case 'I':
            out += noPad ? "h" : "hh";
            break;
        case 'l':
            out += "h";
            break;
        case 'M':
            out += noPad ? "m" : "mm";
            break;
        case 'S':
            out += noPad ? "s" : "ss";
            break;
        case 'p':
        case 'P':
            out += "tt";
            break;
        case 'D':
            out += "MM/dd/yy";
            break;
        case 'F':
            out += "yyyy-MM-dd";
            break;
        case 'T':
            out += "HH:mm:ss";
            break;
        case 'R':
            out += "HH:mm";
            break;
        case '%':
            out += '%';
            break;
        default:
            break;
        }
    }
    return out;
}
#endif

#ifdef _WIN32
// The count that GetLocaleInfoEx returns includes the terminating null: 0 is a failure and 1 an
// empty text, and both give the fallback. The value is converted without its null, by one call
// that measures and one that writes.
std::string localeText(LCTYPE type, const std::string& fallback) {
    wchar_t buf[128];
    const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buf, 128);
    if (n <= 1)
        return fallback;
    const int len = WideCharToMultiByte(CP_UTF8, 0, buf, n - 1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(len), '\0');
    WideCharToMultiByte(CP_UTF8, 0, buf, n - 1, out.data(), len, nullptr, nullptr);
    return out;
}

// With LOCALE_RETURN_NUMBER the value arrives as a binary DWORD in the buffer, whose size is still
// passed in wide characters.
int localeNumber(LCTYPE type, int fallback) {
    DWORD v = 0;
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type | LOCALE_RETURN_NUMBER,
                        reinterpret_cast<LPWSTR>(&v), sizeof v / sizeof(wchar_t)) == 0)
        return fallback;
    return static_cast<int>(v);
}
#endif

} // namespace

// Must run after the program has set its locale on systems other than Windows, since nl_langinfo
// and localeconv report the locale in force at the call.
RegionalSettings RegionalSettings::fromSystem() {
    RegionalSettings s;
#ifdef _WIN32
    // Each value already in s is passed as the fallback, so a setting that can't be read keeps its
    // initial value.
    s.shortDateFormat = localeText(LOCALE_SSHORTDATE, s.shortDateFormat);
    s.longTimeFormat = localeText(LOCALE_STIMEFORMAT, s.longTimeFormat);
    s.decimalSeparator = localeText(LOCALE_SDECIMAL, s.decimalSeparator);
    s.thousandSeparator = localeText(LOCALE_STHOUSAND, s.thousandSeparator);
    s.currencySymbol = localeText(LOCALE_SCURRENCY, s.currencySymbol);
    s.currencyFormat = localeNumber(LOCALE_ICURRENCY, s.currencyFormat);
    s.negativeCurrencyFormat = localeNumber(LOCALE_INEGCURR, s.negativeCurrencyFormat);
    s.currencyDigits = localeNumber(LOCALE_ICURRDIGITS, s.currencyDigits);
#else
    // The process locale as the program set it (setlocale(LC_ALL, "") at start). It is never
    // changed here: LC_NUMERIC reaches every printf of the process.
    s.shortDateFormat = fromStrftime(nl_langinfo(D_FMT));
    s.longTimeFormat = fromStrftime(nl_langinfo(T_FMT));
    s.decimalSeparator = nl_langinfo(RADIXCHAR);
    s.thousandSeparator = nl_langinfo(THOUSEP);
    const lconv* lc = localeconv();
    s.currencySymbol = lc->currency_symbol ? lc->currency_symbol : "";
    // CHAR_MAX is how lconv says that the locale leaves a value unspecified, as the "C" locale
    // does.
    s.currencyDigits = lc->frac_digits == CHAR_MAX ? 2 : lc->frac_digits;
    const bool pPre = lc->p_cs_precedes == 1, pSep = lc->p_sep_by_space == 1;
    const bool nPre = lc->n_cs_precedes == 1, nSep = lc->n_sep_by_space == 1;
    // The codes are the cases of formatCurrency: a symbol after the amount with a space gives 3,
    // as in "1 €", and one before it without a space gives 0.
    s.currencyFormat = lc->p_cs_precedes == CHAR_MAX ? 0 : (pPre ? (pSep ? 2 : 0) : (pSep ? 3 : 1));
    // Unspecified placement falls to code 1, the minus before symbol and amount; a sign position
    // of 0 means parentheses.
    if (lc->n_cs_precedes == CHAR_MAX) {
        s.negativeCurrencyFormat = 1;
    } else if (lc->n_sign_posn == 0) {
        s.negativeCurrencyFormat = nPre ? (nSep ? 14 : 0) : (nSep ? 15 : 4);
    } else if (nPre) {
        // With the symbol in front, position 4 puts the minus right after the symbol and 2 after
        // the whole, so with a space they give "$ -1" and "$ 1-"; the rest lead with it, "-$ 1".
        s.negativeCurrencyFormat = nSep ? (lc->n_sign_posn == 4   ? 12
                                           : lc->n_sign_posn == 2 ? 11
                                                                  : 9)
                                        : (lc->n_sign_posn == 4   ? 2
                                           : lc->n_sign_posn == 2 ? 3
                                                                  : 1);
    } else {
        s.negativeCurrencyFormat = nSep ? (lc->n_sign_posn == 2   ? 10
                                           : lc->n_sign_posn == 4 ? 13
                                                                  : 8)
                                        : (lc->n_sign_posn == 2   ? 7
                                           : lc->n_sign_posn == 4 ? 6
                                                                  : 5);
    }
    // Without a separator 12.50 would read as 1250. The thousand separator may stay empty, which
    // only leaves the digits ungrouped.
    if (s.decimalSeparator.empty())
        s.decimalSeparator = ".";
#endif
    return s;
}

// The system's settings are read at the first call that finds no object in force and kept from
// then on, so a later change of locale is not seen here.
const RegionalSettings& RegionalSettings::current() {
    if (const RegionalSettingsInForce* s = innermost())
        return s->get();
    static const RegionalSettings system = fromSystem();
    return system;
}

// The previous object is remembered before the body replaces it, which chains nested objects into
// a stack.
RegionalSettingsInForce::RegionalSettingsInForce(const RegionalSettings& settings)
    : m_settings(settings), m_previous(innermost()) {
    innermost() = this;
}

// Objects must be destroyed in the reverse order of their construction; otherwise the pointer
// could be set back to one that no longer exists.
RegionalSettingsInForce::~RegionalSettingsInForce() {
    innermost() = m_previous;
}

// Runs of three or more 'd' or 'M' give the two-digit number, not a name. A year takes four digits
// from "yyy" on; 2005 is 05 for "yy" and 5 for "y". An era field is accepted and writes nothing.
std::string RegionalSettings::formatDate(int year, int month, int day) const {
    return expand(shortDateFormat, [&](char c, int n, std::string& out) {
        switch (c) {
        case 'd':
            appendPadded(out, day, n >= 2 ? 2 : 1);
            return true;
        case 'M':
            appendPadded(out, month, n >= 2 ? 2 : 1);
            return true;
        case 'y':
            if (n <= 2)
                appendPadded(out, year % 100, n == 1 ? 1 : 2);
            else
                appendPadded(out, year, 4);
            return true;
        case 'g':
            return true;
        default:
            return false;
        }
    });
}

std::string RegionalSettings::formatTime(int hour, int minute, int second) const {
    return expand(longTimeFormat, [&](char c, int n, std::string& out) {
        switch (c) {
        case 'H':
            appendPadded(out, hour, n >= 2 ? 2 : 1);
            return true;
        case 'h': {
            // On the 12-hour clock both 0 and 12 show as 12, and 13 shows as 1.
            const int h = hour % 12 == 0 ? 12 : hour % 12;
            appendPadded(out, h, n >= 2 ? 2 : 1);
            return true;
        }
        case 'm':
            appendPadded(out, minute, n >= 2 ? 2 : 1);
            return true;
        case 's':
            appendPadded(out, second, n >= 2 ? 2 : 1);
            return true;
        case 't':
            out += n >= 2 ? (hour < 12 ? "AM" : "PM") : (hour < 12 ? "A" : "P");
            return true;
        default:
            return false;
        }
    });
}

// 45000.75 is day 45000 and 64800 seconds, so 2023-03-15 with the time 18:00:00; -1.25 is
// 1899-12-29 at 06:00:00. The range test is written as a negation so that NaN is refused too.
std::string RegionalSettings::formatDateTime(double oleDate) const {
    // OLE dates before 1899-12-30 carry the time of day as a positive fraction after the sign.
    // The time of day is rounded to the millisecond and then shown in whole seconds, as the
    // Windows date functions do: 23:59:59.7 stays on its day, and 0.4 s after midnight is
    // midnight (no time shown).
    // Far beyond any calendar the day count would overflow; Field refuses such dates first.
    if (!(std::fabs(oleDate) < 1e9))
        throw Error("the date " + formatFloat(oleDate) + " is outside the range of a date");
    double whole = std::trunc(oleDate);
    double frac = std::fabs(oleDate - whole);
    auto ms = static_cast<std::int64_t>(std::llround(frac * 86400000.0));
    // The fraction can round up to a full 86400000 ms, which would otherwise come out as hour 24.
    if (ms >= 86400000) {
        ms -= 86400000;
        whole += oleDate < 0 ? -1 : 1;
    }
    const std::int64_t secs = ms / 1000;
    int y, m, d;
    civilFromDays(static_cast<std::int64_t>(whole) - 25569, y, m, d); // day 0 is 1899-12-30
    std::string s = formatDate(y, m, d);
    if (secs != 0)
        s += ' ' + formatTime(static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                              static_cast<int>(secs % 60));
    return s;
}

// Fifteen significant digits hide binary noise: 0.1 + 0.2 shows as 0.3. The exponent is cut off
// first and rebuilt without plus sign or leading zeros, so "1.5e-07" becomes 1.5 and E-7 before
// the separator is replaced.
std::string RegionalSettings::formatFloat(double v) const {
    // to_chars: the C library's printf would follow LC_NUMERIC.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    std::string s(buf, r.ptr);
    const auto e = s.find('e');
    std::string exp;
    if (e != std::string::npos) {
        // Delphi writes 1E20, 1,5E-7.
        int x = std::atoi(s.c_str() + e + 1);
        exp = "E" + std::string(x < 0 ? "-" : "") + std::to_string(x < 0 ? -x : x);
        s.erase(e);
    }
    const auto dot = s.find('.');
    if (dot != std::string::npos)
        s.replace(dot, 1, decimalSeparator);
    // Negative zero would otherwise keep its sign.
    if (s == "-0")
        s = "0";
    return s + exp;
}

std::string RegionalSettings::formatCurrency(double v, const std::string& decimalSep) const {
    // The exact value to 4 decimals (Jet's currency), then rounded half away from zero.
    const double scaled = std::round(v * 10000.0);
    // The upper bound is exclusive because 2^63 itself does not fit in the integer. The test comes
    // before the cast, which is undefined out of range, and its negated form also catches NaN.
    if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0))
        throw Error("the amount " + formatFloat(v) + " is outside the range of a currency");
    return formatCurrency(Currency{static_cast<std::int64_t>(scaled)}, decimalSep);
}

// An empty decimalSep selects the separator of these settings. With two digits, 12345678
// ten-thousandths are divided by a scale of 100 to 123456, rounded up to 123457 for the remainder
// 78, and split into 1234 and 57.
std::string RegionalSettings::formatCurrency(Currency amount, const std::string& decimalSep) const {
    const std::string& sep = decimalSep.empty() ? decimalSeparator : decimalSep;
    const std::int64_t exact = amount.tenThousandths;
    // The amount holds four decimals, so more digits than that can't be shown.
    const int digits = currencyDigits < 0 ? 0 : (currencyDigits > 4 ? 4 : currencyDigits);
    std::uint64_t scale = 1;
    for (int i = digits; i < 4; ++i)
        scale *= 10;
    // The magnitude unsigned, so that the lowest currency has one.
    std::uint64_t a =
        exact < 0 ? 0 - static_cast<std::uint64_t>(exact) : static_cast<std::uint64_t>(exact);
    // Without the scale > 1 test, four digits would make the remainder 0 equal to half of the
    // scale, also 0, and add one to every amount.
    a = a / scale + (a % scale >= scale / 2 && scale > 1 ? 1 : 0);
    // The sign is decided after rounding, so -0.004 at two digits shows as zero without a minus.
    const bool negative = exact < 0 && a != 0;
    std::uint64_t unit = 1;
    for (int i = 0; i < digits; ++i)
        unit *= 10;
    std::string whole = std::to_string(a / unit);
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A separator goes in where the digits left are a multiple of three; testing i keeps it
        // from leading a number such as 123.
        if (i && (whole.size() - i) % 3 == 0)
            grouped += thousandSeparator;
        grouped += whole[i];
    }
    std::string num = grouped;
    if (digits > 0) {
        num += sep;
        // Padding keeps the zeros of the fraction: a remainder of 5 is written as 05 at two
        // digits.
        appendPadded(num, static_cast<int>(a % unit), digits);
    }
    const std::string& c = currencySymbol;
    if (!negative) {
        switch (currencyFormat) {
        case 0:
            return c + num;
        case 1:
            return num + c;
        case 2:
            return c + " " + num;
        default:
            return num + " " + c;
        }
    }
    // The codes match those that fromSystem assigns; 15 is handled by the default, as 3 is in the
    // switch above.
    switch (negativeCurrencyFormat) {
    case 0:
        return "(" + c + num + ")";
    case 1:
        return "-" + c + num;
    case 2:
        return c + "-" + num;
    case 3:
        return c + num + "-";
    case 4:
        return "(" + num + c + ")";
    case 5:
        return "-" + num + c;
    case 6:
        return num + "-" + c;
    case 7:
        return num + c + "-";
    case 8:
        return "-" + num + " " + c;
    case 9:
        return "-" + c + " " + num;
    case 10:
        return num + " " + c + "-";
    case 11:
        return c + " " + num + "-";
    case 12:
        return c + " -" + num;
    case 13:
        return num + "- " + c;
    case 14:
        return "(" + c + " " + num + ")";
    default:
        return "(" + num + " " + c + ")";
    }
}

} // namespace vindora::data
