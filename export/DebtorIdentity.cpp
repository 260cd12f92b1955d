#include "export/DebtorIdentity.h"

#include "data/Utf8.h"
#include "export/ExportDocument.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <string_view>

namespace vindora::cee {

namespace {

// A whole number as the system's number reading takes it: leading blanks, an optional sign,
// digits and nothing else.
std::optional<int> readInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    // Digits to the end, the value within int (a number beyond it is no number).
    int value = 0;
    for (; i < text.size(); ++i) {
        const int digit = text[i] - '0';
        if (digit < 0 || digit > 9 || value > (INT_MAX - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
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

// The birth number's pieces are counted in characters, as the codec reads them (a malformed
// byte is one). A piece of characters is a piece of bytes with the same bounds, so the work is
// done on the UTF-8 text itself, and an ASCII text (nearly every one) needs no counting.
class CharacterOffsets {
public:
    explicit CharacterOffsets(std::string_view text)
        : m_text(text), m_ascii(std::all_of(text.begin(), text.end(), [](char c) {
              return static_cast<unsigned char>(c) < 0x80;
          })) {}

    // The byte offset after the first n characters (the size when there are fewer).
    std::size_t after(std::size_t n) const {
        return m_ascii ? std::min(n, m_text.size()) : data::leftCharsView(m_text, n).size();
    }
    // How many characters the first `bytes` bytes hold; bytes ends on a character.
    std::size_t count(std::size_t bytes) const {
        if (m_ascii) {
            return bytes;
        }
        std::size_t n = 0;
        for (std::size_t pos = 0; pos < bytes; ++n) {
            data::decodeUtf8(m_text, pos);
        }
        return n;
    }

private:
    std::string_view m_text;
    bool m_ascii;
};

bool isDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void deriveBirthDate(std::string_view number, RunFields& fields) {
    // A "/" is never part of a longer character, so the first "/" byte is the first "/".
    const std::size_t slash = number.find('/');
    const CharacterOffsets chars(number);
    if (slash == std::string_view::npos || chars.count(slash) + 1 <= 5) {
        std::string& text = fields.birthDateText;
        setText(text, number.substr(0, slash));
        if (slash != std::string_view::npos) {
            text.append(number.substr(slash + 1));
        }
        // Without the "/", two malformed bytes around it may have become one character.
        text.resize(data::leftCharsView(text, 10).size());
        return;
    }
    const std::size_t second = chars.after(2);
    const std::size_t fourth = chars.after(4);
    const std::string_view yearPiece = number.substr(0, second);
    const std::string_view monthPiece = number.substr(second, fourth - second);
    const std::string_view dayPiece = number.substr(fourth, chars.after(6) - fourth);
    setText(fields.day, dayPiece);
    // Four digits are four characters, whatever the text before them.
    const std::string_view suffix = number.substr(slash + 1);
    const bool tenDigits = suffix.size() == 4 && isDigits(suffix);
    const std::optional<int> month = readInteger(monthPiece);
    if (!month) {
        setText(fields.month, monthPiece);
        setText(fields.year, yearPiece);
        return;
    }
    int offsetMonth = *month;
    bool monthMoved = false;
    if (offsetMonth > 50) {
        offsetMonth -= 50;
        monthMoved = true;
    }
    if (tenDigits && offsetMonth >= 21 && offsetMonth <= 32) {
        offsetMonth -= 20;
        monthMoved = true;
    }
    // A moved month is written as a number, without the piece's leading zero or blanks.
    char monthDigits[16];
    std::string_view monthText = monthPiece;
    if (monthMoved) {
        const char* end =
            std::to_chars(monthDigits, monthDigits + sizeof monthDigits, offsetMonth).ptr;
        monthText = std::string_view(monthDigits, static_cast<std::size_t>(end - monthDigits));
    }
    setText(fields.month, monthText);
    const std::optional<int> year = readInteger(yearPiece);
    if (!year) {
        setText(fields.year, yearPiece);
        return;
    }
    const int lastPieceOf2000s = tenDigits ? 53 : 15;
    const std::string_view century = *year > lastPieceOf2000s ? "19" : "20";
    // day.month.year, made in one buffer: each piece has two characters (eight bytes) at most.
    char date[64];
    char* out = date;
    const auto put = [&out](std::string_view piece) {
        piece.copy(out, piece.size());
        out += piece.size();
    };
    put(dayPiece);
    put(".");
    put(monthText);
    put(".");
    char* const yearStart = out;
    put(century);
    put(yearPiece);
    setText(fields.year, std::string_view(yearStart, static_cast<std::size_t>(out - yearStart)));
    setText(fields.birthDateText, std::string_view(date, static_cast<std::size_t>(out - date)));
}

// Emptied, their buffers kept for the next debtor.
void clearBirthDate(RunFields& fields) {
    fields.birthDateText.clear();
    fields.day.clear();
    fields.month.clear();
    fields.year.clear();
}

bool isLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

} // namespace

void odvodDatumNarodenia(const std::optional<std::string>& birthNumber, RunFields& fields) {
    clearBirthDate(fields);
    deriveBirthDate(birthNumber ? std::string_view(*birthNumber) : std::string_view{}, fields);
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
    doc.appendMarkup(debtor.birthNumber ? Markup("<type>1001</type>")
                                        : Markup("<type>1002</type>"));

    doc.appendElement("name", std::string_view(debtor.name).substr(0, debtor.name.find('{')));

    const std::string_view birthNumber =
        debtor.birthNumber ? std::string_view(*debtor.birthNumber) : std::string_view{};
    if (birthNumber.find('.') != std::string_view::npos) {
        doc.appendMarkup("<personal_id_number />");
    } else {
        // The first six characters and the four after the seventh, as one text: two malformed
        // bytes brought together may make one character.
        const CharacterOffsets chars(birthNumber);
        const std::size_t seventh = chars.after(7);
        char digits[40]; // ten characters of four bytes at most
        std::size_t n = birthNumber.copy(digits, chars.after(6));
        if (seventh < birthNumber.size()) {
            n += birthNumber.copy(digits + n, chars.after(11) - seventh, seventh);
        }
        doc.appendElement("personal_id_number", std::string_view(digits, n));
    }

    // The derivation absorbs its own failures: whatever goes wrong gives no birth date.
    try {
        odvodDatumNarodenia(debtor.birthNumber, fields);
    } catch (const std::exception&) {
        clearBirthDate(fields);
    }
    if (isValidBirthDate(fields.birthDateText, runDay)) {
        doc.appendElement("birth_date", fields.birthDateText);
    } else {
        doc.appendMarkup("<birth_date />");
    }

    doc.appendElement("identification_number", debtor.identificationNumber);
    std::string& address = fields.address;
    address.assign(debtor.street).append(", ").append(debtor.postcode).append(" ");
    address.append(debtor.town);
    // No text has more characters than bytes: a short address needs no counting.
    doc.appendElement("address", address.size() <= 100 ? std::string_view(address)
                                                       : data::leftCharsView(address, 100));
}

} // namespace vindora::cee
