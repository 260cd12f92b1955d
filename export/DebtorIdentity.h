#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vindora::cee {

class ExportDocument;

// Sets a working text to the piece in the buffer it has. Appending to the emptied string takes
// the short way that assign() does not, which first checks whether the piece lies inside the
// string itself.
inline void setText(std::string& text, std::string_view piece) {
    text.clear();
    text.append(piece);
}

// What the identity lines of one debtor are made of; birthNumber is empty when the address
// row holds no value or there is no address row.
struct DebtorData {
    std::string name;
    std::optional<std::string> birthNumber;
    std::string identificationNumber;
    std::string street;
    std::string postcode;
    std::string town;
};

// The run working fields: the birth-date text and its pieces, filled anew for every debtor.
struct RunFields {
    std::string birthDateText;
    std::string day;
    std::string month;
    std::string year;
    // The debtor's joined address before its cut to 100 characters; kept so that it stops
    // allocating once it has grown.
    std::string address;
    // The current debtor's texts, kept for the same reason.
    DebtorData debtor;
};

// A day of the calendar; the export run's own day bounds the birth dates it sends.
struct CalendarDay {
    int year = 0;
    int month = 0;
    int day = 0;
    auto operator<=>(const CalendarDay&) const = default;
};

// Builds the birth-date text from the birth number into the working fields; a piece that is
// not a number leaves the text empty. A number with four digits after the "/" is one issued
// since 1954: its year piece 00-53 is 20xx, 54-99 is 19xx, and its month may carry 20 (men)
// or 70 (women) instead of 0 or 50. A number with three digits after the "/" is older: year
// piece 16-99 is 19xx, 00-15 is 20xx, and only 50 is taken off the month.
void odvodDatumNarodenia(const std::optional<std::string>& birthNumber, RunFields& fields);
// A day.month.year text (1-2, 1-2 and 4 digits) that names a real calendar date not after
// runDay; the same in every locale.
bool isValidBirthDate(const std::string& text, const CalendarDay& runDay);

// The six identity lines: type, name, personal id number, birth date, identification number,
// address. runDay is the day of the export run.
void appendIdentity(ExportDocument& doc, const DebtorData& debtor, RunFields& fields,
                    const CalendarDay& runDay);

} // namespace vindora::cee
