#pragma once

#include <optional>
#include <string>

namespace vindora::cee {

class ExportDocument;

// The run working fields: the birth-date text and its pieces, filled anew for every debtor.
struct RunFields {
    std::string birthDateText;
    std::string day;
    std::string month;
    std::string year;
};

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

// Builds the birth-date text from the birth number into the working fields; a piece that is
// not a number leaves the text empty.
void odvodDatumNarodenia(const std::optional<std::string>& birthNumber, RunFields& fields);
// A day.month.year text (1-2, 1-2 and 4 digits) that names a real calendar date; the same in
// every locale.
bool isValidBirthDate(const std::string& text);

// The six identity lines: type, name, personal id number, birth date, identification number,
// address.
void appendIdentity(ExportDocument& doc, const DebtorData& debtor, RunFields& fields);

} // namespace vindora::cee
