#include "export/DebtorIdentity.h"

#include "data/Utf8.h"
#include "export/ExportDocument.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace vindora::cee {

namespace {

// A whole number as the system's number reading takes it: leading blanks, an optional sign,
// digits and nothing else.
std::optional<int> readInteger(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int value = 0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    if (first == last || *first < '0' || *first > '9') {
        return std::nullopt;
    }
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc{} || end != last) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

bool readDigits(const std::string& text, std::size_t& pos, std::size_t minDigits,
                std::size_t maxDigits, int& value) {
    std::size_t n = 0;
    value = 0;
    while (pos < text.size() && n < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++n;
    }
    return n >= minDigits;
}

// The birth number's characters are worked on as one unit each: an ASCII text (nearly every
// one) as its bytes, any other as code points. Both give the same result for an ASCII text.
bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string utf8Of(std::string_view text) {
    return std::string(text);
}

std::string utf8Of(std::u32string_view text) {
    return data::toUtf8(text);
}

// The text after the first "/" is exactly four digits: the ten-digit birth number.
template <class Text> bool hasFourDigitSuffix(const Text& number, std::size_t slash) {
    using Char = typename Text::value_type;
    const auto suffix = std::basic_string_view<Char>(number).substr(slash + 1);
    return suffix.size() == 4 && std::all_of(suffix.begin(), suffix.end(), [](Char c) {
               return c >= Char('0') && c <= Char('9');
           });
}

template <class Text> void deriveBirthDate(Text number, RunFields& fields) {
    using Char = typename Text::value_type;
    const std::size_t slash = number.find(Char('/'));
    const std::size_t position = slash == Text::npos ? 0 : slash + 1;
    if (position <= 5) {
        if (slash != Text::npos) {
            number.erase(slash, 1);
        }
        fields.birthDateText = data::leftChars(utf8Of(number), 10);
        return;
    }
    const auto chars = std::basic_string_view<Char>(number);
    fields.year = utf8Of(chars.substr(0, 2));
    fields.month = utf8Of(chars.substr(2, 2));
    fields.day = utf8Of(chars.substr(4, 2));
    const bool tenDigits = hasFourDigitSuffix(number, slash);
    const std::optional<int> month = readInteger(fields.month);
    if (!month) {
        return;
    }
    int offsetMonth = *month;
    if (offsetMonth > 50) {
        offsetMonth -= 50;
        fields.month = std::to_string(offsetMonth);
    }
    if (tenDigits && offsetMonth >= 21 && offsetMonth <= 32) {
        fields.month = std::to_string(offsetMonth - 20);
    }
    const std::optional<int> year = readInteger(fields.year);
    if (!year) {
        return;
    }
    const int lastPieceOf2000s = tenDigits ? 53 : 15;
    fields.year = (*year > lastPieceOf2000s ? "19" : "20") + fields.year;
    fields.birthDateText = fields.day + "." + fields.month + "." + fields.year;
}

bool isLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

} // namespace

void odvodDatumNarodenia(const std::optional<std::string>& birthNumber, RunFields& fields) {
    fields = RunFields{};
    const std::string_view text = birthNumber ? std::string_view(*birthNumber) : std::string_view{};
    if (isAscii(text)) {
        deriveBirthDate(std::string(text), fields);
    } else {
        deriveBirthDate(data::toUtf32(text), fields);
    }
}

bool isValidBirthDate(const std::string& text, const CalendarDay& runDay) {
    std::size_t pos = 0;
    int day = 0;
    int month = 0;
    int year = 0;
    if (!readDigits(text, pos, 1, 2, day) || pos >= text.size() || text[pos++] != '.' ||
        !readDigits(text, pos, 1, 2, month) || pos >= text.size() || text[pos++] != '.' ||
        !readDigits(text, pos, 4, 4, year) || pos != text.size()) {
        return false;
    }
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1) {
        return false;
    }
    const int last = kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
    return day <= last && CalendarDay{year, month, day} <= runDay;
}

void appendIdentity(ExportDocument& doc, const DebtorData& debtor, RunFields& fields,
                    const CalendarDay& runDay) {
    doc.append(debtor.birthNumber ? "<type>1001</type>" : "<type>1002</type>");

    doc.appendElement("name", std::string_view(debtor.name).substr(0, debtor.name.find('{')));

    const std::string_view birthNumber =
        debtor.birthNumber ? std::string_view(*debtor.birthNumber) : std::string_view{};
    if (birthNumber.find('.') != std::string_view::npos) {
        doc.append("<personal_id_number />");
    } else if (isAscii(birthNumber)) {
        std::string digits(birthNumber.substr(0, 6));
        if (birthNumber.size() > 7) {
            digits += birthNumber.substr(7, 4);
        }
        doc.appendElement("personal_id_number", digits);
    } else {
        const std::u32string chars = data::toUtf32(birthNumber);
        std::u32string digits = chars.substr(0, 6);
        if (chars.size() > 7) {
            digits += chars.substr(7, 4);
        }
        doc.appendElement("personal_id_number", data::toUtf8(digits));
    }

    // The derivation absorbs its own failures: whatever goes wrong gives no birth date.
    try {
        odvodDatumNarodenia(debtor.birthNumber, fields);
    } catch (const std::exception&) {
        fields = RunFields{};
    }
    if (isValidBirthDate(fields.birthDateText, runDay)) {
        doc.appendElement("birth_date", fields.birthDateText);
    } else {
        doc.append("<birth_date />");
    }

    doc.appendElement("identification_number", debtor.identificationNumber);
    std::string& address = fields.address;
    address.assign(debtor.street).append(", ").append(debtor.postcode).append(" ");
    address.append(debtor.town);
    doc.appendElement("address", data::leftCharsView(address, 100));
}

} // namespace vindora::cee
