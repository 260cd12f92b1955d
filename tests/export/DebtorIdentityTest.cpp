#include "export/DebtorIdentity.h"
#include "export/ExportDocument.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vindora::cee;

namespace {

std::vector<std::string> identity(const DebtorData& debtor, RunFields& fields) {
    ExportDocument doc;
    appendIdentity(doc, debtor, fields);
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
         "<birth_date>15.03.1916</birth_date>"},
        {"7551011234", "1001", "<personal_id_number>755101234</personal_id_number>",
         "<birth_date />"},
        {"12.3.1960", "1001", "<personal_id_number />", "<birth_date>12.3.1960</birth_date>"},
        {"757101/1234", "1001", "<personal_id_number>7571011234</personal_id_number>",
         "<birth_date />"},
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

TEST(DebtorIdentity, BirthDateValidation) {
    const std::pair<const char*, bool> rows[] = {
        {"29.2.2000", true},  {"29.2.1900", false},  {"28.02.1900", true}, {"31.12.9999", true},
        {"0.1.1975", false},  {"1.0.1975", false},   {"1.13.1975", false}, {"01.01.0000", false},
        {"1.1.19750", false}, {"001.1.1975", false}, {"1/1/1975", false},  {" 1.1.1975", false},
        {"", false},
    };
    for (const auto& [text, valid] : rows) {
        EXPECT_EQ(isValidBirthDate(text), valid) << text;
    }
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
