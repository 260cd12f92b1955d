#include "export/DebtorIdentity.h"
#include "export/ExportDocument.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vindora::cee;

namespace {

// The day every run of these tests takes place.
constexpr CalendarDay kRunDay{2026, 6, 15};

std::vector<std::string> identity(const DebtorData& debtor, RunFields& fields) {
    ExportDocument doc;
    appendIdentity(doc, debtor, fields, kRunDay);
    return doc.lines();
}

DebtorData withBirthNumber(std::optional<std::string> birthNumber) {
    DebtorData d;
    d.name = "Jan Novák";
    d.birthNumber = std::move(birthNumber);
    d.identificationNumber = "12345678";
    d.street = "Dlouhá 5";
    d.postcode = "11000";
    d.town = "Praha";
    return d;
}

} // namespace

// One run's working fields serve every row in turn, as they serve every debtor of a run.
TEST(DebtorIdentity, BirthNumbers) {
    struct Row {
        std::optional<std::string> birthNumber;
        const char* type;
        const char* personalId;
        const char* birthDate;
    };
    const Row rows[] = {
        {"755101/1234", "1001", "<personal_id_number>7551011234</personal_id_number>",
         "<birth_date>01.1.1975</birth_date>"},
        {"ab0101/1234", "1001", "<personal_id_number>ab01011234</personal_id_number>",
         "<birth_date />"},
        {"750101/123", "1001", "<personal_id_number>750101123</personal_id_number>",
         "<birth_date>01.01.1975</birth_date>"},
        {"100315/1234", "1001", "<personal_id_number>1003151234</personal_id_number>",
         "<birth_date>15.03.2010</birth_date>"},
        {"160315/1234", "1001", "<personal_id_number>1603151234</personal_id_number>",
         "<birth_date>15.03.2016</birth_date>"},
        {"7551011234", "1001", "<personal_id_number>755101234</personal_id_number>",
         "<birth_date />"},
        {"12.3.1960", "1001", "<personal_id_number />", "<birth_date>12.3.1960</birth_date>"},
        {"757101/1234", "1001", "<personal_id_number>7571011234</personal_id_number>",
         "<birth_date>01.1.1975</birth_date>"},
        {"752101/1234", "1001", "<personal_id_number>7521011234</personal_id_number>",
         "<birth_date>01.1.1975</birth_date>"},
        {"7562/31", "1001", "<personal_id_number>7562/3</personal_id_number>", "<birth_date />"},
        {"001229/1234", "1001", "<personal_id_number>0012291234</personal_id_number>",
         "<birth_date>29.12.2000</birth_date>"},
        {"010229/123", "1001", "<personal_id_number>010229123</personal_id_number>",
         "<birth_date />"},
        {"045229/123", "1001", "<personal_id_number>045229123</personal_id_number>",
         "<birth_date>29.2.2004</birth_date>"},
        {"31.4.1960", "1001", "<personal_id_number />", "<birth_date />"},
        {"1.1.60", "1001", "<personal_id_number />", "<birth_date />"},
        {"0101/1960", "1001", "<personal_id_number>0101/160</personal_id_number>",
         "<birth_date />"},
        {std::nullopt, "1002", "<personal_id_number></personal_id_number>", "<birth_date />"},
        {"", "1001", "<personal_id_number></personal_id_number>", "<birth_date />"},
        {"7&01<1/123", "1001", "<personal_id_number>7&amp;01&lt;1123</personal_id_number>",
         "<birth_date />"},
        // A character beyond ASCII counts as one, wherever it stands.
        {"75é101/1234", "1001", "<personal_id_number>75é1011234</personal_id_number>",
         "<birth_date />"},
        {"ěščřžý/áíé", "1001", "<personal_id_number>ěščřžýáíé</personal_id_number>",
         "<birth_date />"},
        // Two malformed bytes brought together by the cut make one character.
        {"123ab\xC3/\xA1", "1001", "<personal_id_number>123abá</personal_id_number>",
         "<birth_date />"},
    };
    RunFields fields;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.birthNumber.value_or("(missing)"));
        const auto lines = identity(withBirthNumber(row.birthNumber), fields);
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0], std::string("<type>") + row.type + "</type>");
        EXPECT_EQ(lines[2], row.personalId);
        EXPECT_EQ(lines[3], row.birthDate);
        EXPECT_EQ(lines[4], "<identification_number>12345678</identification_number>");
    }
}

// The pieces of a birth number are counted in characters, not bytes.
TEST(DebtorIdentity, BirthNumberBeyondAscii) {
    const struct {
        const char* birthNumber;
        const char* built;
    } rows[] = {
        {"ěšč/řžýáíéúů", "ěščřžýáíéú"}, // the "/" at the fourth character: the text, cut
        {"ěščřžý/1234", ""},            // the "/" after six characters: no month number
        {"\xC3/\xA1", "á"}, // the bytes on each side of the "/" make one character without it
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.birthNumber);
        RunFields fields;
        odvodDatumNarodenia(std::string(row.birthNumber), fields);
        EXPECT_EQ(fields.birthDateText, row.built);
    }
}

// Both century rules, both month offsets and the run's day as the last possible birth date.
// Each row gives the text built from the birth number and the line the export writes.
TEST(DebtorIdentity, BirthNumberRules) {
    struct Row {
        const char* birthNumber;
        const char* built;
        bool sent;
    };
    const Row rows[] = {
        // Year pieces: three digits after the "/" turn to the 1900s at 16, four digits at 54.
        {"150315/123", "15.03.2015", true},
        {"160315/123", "15.03.1916", true},
        {"530315/123", "15.03.1953", true},
        {"540315/123", "15.03.1954", true},
        {"150315/1234", "15.03.2015", true},
        {"160315/1234", "15.03.2016", true},
        {"530315/1234", "15.03.2053", false},
        {"540315/1234", "15.03.1954", true},
        {"000101/1234", "01.01.2000", true},
        {"990101/1234", "01.01.1999", true},
        // Month pieces of a ten-digit number: +0, +20, +50 and +70.
        {"750101/1234", "01.01.1975", true},
        {"751201/1234", "01.12.1975", true},
        {"751301/1234", "01.13.1975", false},
        {"752001/1234", "01.20.1975", false},
        {"752101/1234", "01.1.1975", true},
        {"753201/1234", "01.12.1975", true},
        {"753301/1234", "01.33.1975", false},
        {"755001/1234", "01.50.1975", false},
        {"755101/1234", "01.1.1975", true},
        {"756201/1234", "01.12.1975", true},
        {"756301/1234", "01.13.1975", false},
        {"757001/1234", "01.20.1975", false},
        {"757101/1234", "01.1.1975", true},
        {"758201/1234", "01.12.1975", true},
        {"758301/1234", "01.33.1975", false},
        // The same month pieces of a nine-digit number: only 50 comes off.
        {"450101/123", "01.01.1945", true},
        {"451201/123", "01.12.1945", true},
        {"451301/123", "01.13.1945", false},
        {"452001/123", "01.20.1945", false},
        {"452101/123", "01.21.1945", false},
        {"453201/123", "01.32.1945", false},
        {"453301/123", "01.33.1945", false},
        {"455001/123", "01.50.1945", false},
        {"455101/123", "01.1.1945", true},
        {"456201/123", "01.12.1945", true},
        {"456301/123", "01.13.1945", false},
        {"457001/123", "01.20.1945", false},
        {"457101/123", "01.21.1945", false},
        {"458201/123", "01.32.1945", false},
        {"458301/123", "01.33.1945", false},
        // Leap days, with and without the offsets; 2023 and 1923 have none.
        {"160229/1234", "29.02.2016", true},
        {"162229/1234", "29.2.2016", true},
        {"165229/1234", "29.2.2016", true},
        {"167229/1234", "29.2.2016", true},
        {"240229/1234", "29.02.2024", true},
        {"242229/1234", "29.2.2024", true},
        {"245229/1234", "29.2.2024", true},
        {"247229/1234", "29.2.2024", true},
        {"230229/1234", "29.02.2023", false},
        {"160229/123", "29.02.1916", true},
        {"240229/123", "29.02.1924", true},
        {"230229/123", "29.02.1923", false},
        // The run's day is the last birth date sent; typed-in dates are bound by it too.
        {"260615/1234", "15.06.2026", true},
        {"260616/1234", "16.06.2026", false},
        {"267616/1234", "16.6.2026", false},
        {"262616/1234", "16.6.2026", false},
        {"15.6.2026", "15.6.2026", true},
        {"16.6.2026", "16.6.2026", false},
        // Only exactly four digits after the "/" make a ten-digit number.
        {"160315/12a4", "15.03.1916", true},
        {"752101/12345", "01.21.1975", false},
    };
    RunFields fields;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.birthNumber);
        const auto lines = identity(withBirthNumber(std::string(row.birthNumber)), fields);
        EXPECT_EQ(fields.birthDateText, row.built);
        EXPECT_EQ(lines[3], row.sent ? std::string("<birth_date>") + row.built + "</birth_date>"
                                     : std::string("<birth_date />"));
    }
}

TEST(DebtorIdentity, BirthDateValidation) {
    const std::pair<const char*, bool> rows[] = {
        {"29.2.2000", true},  {"29.2.1900", false},  {"28.02.1900", true}, {"31.12.9999", false},
        {"0.1.1975", false},  {"1.0.1975", false},   {"1.13.1975", false}, {"01.01.0000", false},
        {"1.1.19750", false}, {"001.1.1975", false}, {"1/1/1975", false},  {" 1.1.1975", false},
        {"", false},          {"15.06.2026", true},  {"16.6.2026", false}, {"1.7.2026", false},
        {"1.1.2027", false},  {"31.12.2025", true},
    };
    for (const auto& [text, valid] : rows) {
        EXPECT_EQ(isValidBirthDate(text, kRunDay), valid) << text;
    }
    // The day after the last day of a year is the next year's first.
    EXPECT_TRUE(isValidBirthDate("31.12.2025", CalendarDay{2025, 12, 31}));
    EXPECT_FALSE(isValidBirthDate("1.1.2026", CalendarDay{2025, 12, 31}));
}

TEST(DebtorIdentity, NameAndAddress) {
    struct Row {
        std::string name;
        std::string street, postcode, town;
        std::string nameLine;
        std::string addressLine;
    };
    const std::string street50(50, 'u');
    const std::string town50 = std::string(49, 'm') + "ě";
    const Row rows[] = {
        {"Novák {ručitel}", "Dlouhá 5", "11000", "Praha", "<name>Novák </name>",
         "<address>Dlouhá 5, 11000 Praha</address>"},
        {"A & B <s.r.o.>", "Na & <Nové>", "1", "Brno", "<name>A &amp; B &lt;s.r.o.&gt;</name>",
         "<address>Na &amp; &lt;Nové&gt;, 1 Brno</address>"},
        {"\"Ovoce\" O'Brien {a} {b}", "", "", "", "<name>&quot;Ovoce&quot; O'Brien </name>",
         "<address>,  </address>"},
        {"{jen poznámka}", street50, "12345", town50, "<name></name>",
         "<address>" + street50 + ", 12345 " + std::string(42, 'm') + "</address>"},
    };
    for (const Row& row : rows) {
        DebtorData d;
        d.name = row.name;
        d.street = row.street;
        d.postcode = row.postcode;
        d.town = row.town;
        RunFields fields;
        const auto lines = identity(d, fields);
        EXPECT_EQ(lines[1], row.nameLine);
        EXPECT_EQ(lines[5], row.addressLine);
    }
    // A street of diacritics is cut by characters, not bytes.
    DebtorData d;
    d.street = std::string() + "ěščřžýáíé" + std::string(91, 'x') + "ZZZ";
    RunFields fields;
    EXPECT_EQ(identity(d, fields)[5], "<address>ěščřžýáíé" + std::string(91, 'x') + "</address>");
}
