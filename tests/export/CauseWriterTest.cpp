#include "export/CauseWriter.h"
#include "data/Error.h"
#include "data/RegionalSettings.h"
#include "data/Utf8.h"
#include "tests/export/RunFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vindora;
using vindora::test::OpenCaseDb;

namespace {

class CauseWriter : public ::testing::Test {
protected:
    void SetUp() override {
        test::createCaseDb(m_dir.path() / "data.mdb", fixtureSql());
        m_db = std::make_unique<OpenCaseDb>(m_dir.path() / "data.mdb");
    }
    // Columns every case row of these fixtures fills; a fixture names only what it varies.
    virtual std::string fixtureSql() const { return test::fixture("cause_cases.sql"); }

    // The cause element of one case, written as the export run writes it.
    std::vector<std::string> cause(const std::string& number) {
        data::TDM& dm = m_db->dm;
        dm.Register.setFilter("[Číslo]='" + number + "'");
        dm.Register.first();
        cee::ExportDocument doc;
        generujXML(dm, doc, m_log, m_fields, m_state, cee::CalendarDay{2026, 6, 15});
        return doc.lines();
    }
    std::string flag(const std::string& number, const char* column) {
        return test::queryText(m_dir.path() / "data.mdb", std::string("SELECT \"") + column +
                                                              "\" FROM \"Register\" WHERE "
                                                              "\"Číslo\"='" +
                                                              number + "'");
    }

    test::TempDir m_dir;
    std::unique_ptr<OpenCaseDb> m_db;
    test::RecordingExportHost m_log;
    data::RegionalSettingsInForce m_settings{data::RegionalSettings{}};
    cee::RunFields m_fields;
    cee::ExportState m_state;
};

std::vector<std::string> refs(int first, int last) {
    std::vector<std::string> lines{"<subjects>"};
    for (int id = first; id <= last; ++id) {
        lines.push_back("<ref_id>" + std::to_string(id) + "</ref_id>");
    }
    lines.push_back("</subjects>");
    return lines;
}

std::vector<std::string> document(const char* type, const char* court, const char* number,
                                  const char* issued, int first, int last) {
    std::vector<std::string> lines{std::string("<document type=\"") + type + "\">",
                                   std::string("<court_id>") + court + "</court_id>",
                                   std::string("<court_number>") + number + "</court_number>",
                                   std::string("<issued>") + issued + "</issued>"};
    for (auto& l : refs(first, last)) {
        lines.push_back(l);
    }
    lines.push_back("</document>");
    return lines;
}

template <typename... Parts> std::vector<std::string> join(Parts&&... parts) {
    std::vector<std::string> all;
    (all.insert(all.end(), parts.begin(), parts.end()), ...);
    return all;
}

using Lines = std::vector<std::string>;

} // namespace

TEST_F(CauseWriter, MonetaryCaseWithCompletion) {
    const int n = m_state.subjects.last + 1;
    const std::string id = std::to_string(n);
    const Lines expected = join(
        Lines{
            "<cause>", "<code>EX 1/24</code>", "<obligations>",
            "<monetary_obligation>YES</monetary_obligation>",
            "<non_monetary_obligation>NO</non_monetary_obligation>",
            "<one_time_price>1234,50</one_time_price>",
            "<global_description>peněžité plnění:1234,50</global_description>", "</obligations>",
            "<subjects>", "<subject id=\"" + id + "\">", "<type>1001</type>",
            "<name>Jan Novák</name>", "<personal_id_number>7551011234</personal_id_number>",
            "<birth_date>01.1.1975</birth_date>", "<identification_number></identification_number>",
            "<address>Dlouhá 5, 35002 Cheb</address>", "</subject>", "</subjects>", "<documents>"},
        document("1401", "17", "12 C 34/2023", "15.1.2024", n, n),
        document("1405", "17", "12 C 34/2023", "15.1.2024", n, n),
        Lines{"</documents>", "<completions>", "<completion reason=\"1302\">"}, refs(n, n),
        Lines{"<closed>30.6.2024</closed>", "</completion>", "</completions>", "</cause>"});
    EXPECT_EQ(cause("1/24"), expected);
    EXPECT_TRUE(m_log.log.empty());
    EXPECT_EQ(flag("1/24", "CEEUK"), "1");
    EXPECT_EQ(flag("1/24", "CEENAR"), "0");
}

TEST_F(CauseWriter, NonMonetaryCaseWithCompletionAndDebtorWithoutAddress) {
    const int n = m_state.subjects.last + 1;
    const Lines expected = join(
        Lines{"<cause>", "<code>EX 2/24</code>", "<obligations>",
              "<monetary_obligation>NO</monetary_obligation>",
              "<non_monetary_obligation>YES</non_monetary_obligation>",
              "<non_monetary_description>Vyklizení bytu 3+1 v ulici "
              "Dlouhá</non_monetary_description>",
              "<global_description>nepeněžité plnění:Vyklizení bytu 3+1 v ulici "
              "Dlouhá</global_description>",
              "</obligations>", "<subjects>", "<subject id=\"" + std::to_string(n) + "\">",
              "<type>1002</type>", "<name>Firma &amp; syn s.r.o.</name>",
              "<personal_id_number></personal_id_number>", "<birth_date />",
              "<identification_number></identification_number>", "<address>,  </address>",
              "</subject>", "</subjects>", "<documents>"},
        document("1401", "0", "5 Co 1/2024", "10.3.2024", n, n),
        Lines{"</documents>", "<completions>", "<completion reason=\"1303\">"}, refs(n, n),
        Lines{"<closed>1.7.2024 10:30:00</closed>", "</completion>", "</completions>", "</cause>"});
    EXPECT_EQ(cause("2/24"), expected);
    // A regional court that its patterns take for the district court of its town is not
    // recognised.
    EXPECT_EQ(m_log.log, Lines{"Nemozem exportovat, Problem vo vydavatelovi uznesenia: Krajský "
                               "soud v Brně. Ex:2/24"});
    EXPECT_EQ(flag("2/24", "CEEUK"), "1");
}

TEST_F(CauseWriter, CaseWithoutDebtorAndUnknownCourt) {
    EXPECT_TRUE(cause("3/24").empty());
    EXPECT_EQ(m_log.log,
              (Lines{"Nemozem exportovat, Problem vo vydavatelovi uznesenia: Soud neznámý. Ex:3/24",
                     "Nemozem exportovat, Ziaden povinny k exportu: Soud neznámý. Ex:3/24"}));
    EXPECT_EQ(flag("3/24", "CEEUK"), "0");
}

TEST_F(CauseWriter, CompletionAlreadyAnnouncedIsNotRepeated) {
    const Lines lines = cause("4/24");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[12], "<personal_id_number />");
    EXPECT_EQ(lines[13], "<birth_date>12.3.1960</birth_date>");
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("completion"), std::string::npos) << line;
    }
    EXPECT_EQ(lines.back(), "</cause>");
    EXPECT_EQ(flag("4/24", "CEEUK"), "1");
}

// Debtors in the debtor table's order; parties that are not debtors are left out; the ids run
// on from cause to cause.
TEST_F(CauseWriter, SubjectIdsContinueFromCauseToCause) {
    const int n = m_state.subjects.last;
    const Lines first = cause("5/24");
    const Lines second = cause("6/24");
    auto count = [](const Lines& lines, const std::string& text) {
        return std::count(lines.begin(), lines.end(), text);
    };
    EXPECT_EQ(count(first, "<subject id=\"" + std::to_string(n + 1) + "\">"), 1);
    EXPECT_EQ(count(first, "<subject id=\"" + std::to_string(n + 2) + "\">"), 1);
    EXPECT_EQ(count(first, "<name>Iva Dvořáková</name>"), 1);
    EXPECT_LT(std::find(first.begin(), first.end(), "<name>Iva Dvořáková</name>"),
              std::find(first.begin(), first.end(), "<name>Petr Dvořák</name>"));
    EXPECT_EQ(count(first, "<ref_id>" + std::to_string(n + 1) + "</ref_id>"), 1);
    EXPECT_EQ(count(first, "<ref_id>" + std::to_string(n + 2) + "</ref_id>"), 1);
    EXPECT_EQ(count(first, "<subject id=\"" + std::to_string(n + 3) + "\">"), 0);
    EXPECT_EQ(count(second, "<subject id=\"" + std::to_string(n + 3) + "\">"), 1);
    EXPECT_EQ(count(second, "<ref_id>" + std::to_string(n + 3) + "</ref_id>"), 1);
    EXPECT_EQ(m_state.subjects.last, n + 3);
}

namespace {

// 150 characters, most of them two bytes long.
std::string longDescription() {
    std::string text;
    for (int i = 0; i < 15; ++i) {
        text += "žluťoučký" + std::to_string(i % 10);
    }
    return text;
}

// One case per status text and one per amount, each with one debtor.
std::string statusAndAmountCases() {
    const std::pair<const char*, const char*> statuses[] = {
        {"s1", "zastaveno exekutorem"},
        {"s2", "Zastaveno exekutorem"},
        {"s3", "vymoženo, zastaveno"},
        {"s4", "exekutorem odklad, zastaveno"},
        {"s5", "vyloučeno exekutorem"},
        {"s6", "změna"},
        {"s7", "skončeno"},
        {"s8", "odklad"},
    };
    const std::pair<const char*, const char*> amounts[] = {
        {"a1", "-1"},   {"a2", "-1.5"},   {"a3", "0"},
        {"a4", "NULL"}, {"a5", "1234.5"}, {"a6", "2.675"},
    };
    std::string sql;
    int order = 0;
    auto addCase = [&](const std::string& number, const std::string& status,
                       const std::string& amount) {
        sql += "INSERT INTO \"Register\" (\"Číslo\", \"Poradie\", \"Poverenie vydal\", "
               "\"Evidencia a štatistika\", \"Predmet konania\", \"Dátum ukončenia\", "
               "\"CEENAR\", \"CEEUK\", \"Archivované\") VALUES ('" +
               number + "', " + std::to_string(++order) + ", 'Okresní soud Kladno', '" + status +
               "', " + amount + ", '2024-05-05', 1, 0, 0);\n";
        sql += "INSERT INTO \"Povinní\" (\"Ex číslo\", \"Názov subjektu\", \"HlavaII\", "
               "\"Poradie\") VALUES ('" +
               number + "', 'Dlužník', 1, 1);\n";
    };
    for (const auto& [number, status] : statuses) {
        addCase(number, status, "10");
    }
    for (const auto& [number, amount] : amounts) {
        addCase(number, "", amount);
    }
    addCase("a7", "", "-1");
    sql += "INSERT INTO \"Nepeňažné plnenie\" (\"Ex\", \"Popis\") VALUES ('a7', '" +
           longDescription() + "');\n";
    // At the ends of a currency and at 15 to 19 significant digits: reals, and numbers kept as
    // texts with the decimal comma (a real column keeps a text that is no number of SQL's).
    const std::pair<const char*, const char*> large[] = {
        {"b1", "922337203685477"},        {"b2", "99999999999.9999"},
        {"b3", "'922337203685477,5807'"}, {"b4", "'-922337203685477,5808'"},
        {"b5", "'12345678901234,565'"},   {"b6", "'92233720368547,75807'"},
        {"b7", "922337203685477.5807"},   {"b8", "'922337203685477,5808'"},
    };
    for (const auto& [number, amount] : large) {
        addCase(number, "", amount);
    }
    return sql;
}

class CauseTexts : public CauseWriter {
    std::string fixtureSql() const override { return statusAndAmountCases(); }
};

} // namespace

TEST_F(CauseTexts, StatusTextGivesDocumentsAndReason) {
    struct Row {
        const char* number;
        Lines documents;
        const char* reason;
        bool logged;
    };
    const Row rows[] = {
        {"s1", {"1401", "1405"}, "1302", false}, {"s2", {"1401", "1405"}, "1303", true},
        {"s3", {"1401"}, "1303", false},         {"s4", {"1401", "1404", "1405"}, "1302", false},
        {"s5", {"1401"}, "1301", false},         {"s6", {"1401"}, "1304", false},
        {"s7", {"1401"}, "1303", true},          {"s8", {"1401"}, "1303", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.number);
        m_log.log.clear();
        const Lines lines = cause(row.number);
        Lines documents;
        for (const std::string& line : lines) {
            if (line.starts_with("<document type=\"")) {
                documents.push_back(line.substr(16, 4));
            }
        }
        EXPECT_EQ(documents, row.documents);
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             std::string("<completion reason=\"") + row.reason + "\">"),
                  1);
        EXPECT_EQ(m_log.log, row.logged ? Lines{std::string("V spise ") + row.number +
                                                " nie je spôsob ukončenia..."}
                                        : Lines{});
    }
}

// An amount is written from its exact currency on every engine: the ends of the range and the
// last digits of a long one as the number is, not as a double's rounding makes it
// (12345678901234,565 as a double is ...234,564453). Beyond the range, or a real that holds no
// currency, fails the case.
TEST_F(CauseTexts, AmountsAtTheEndsOfACurrency) {
    const std::pair<const char*, const char*> rows[] = {
        {"b1", "922337203685477,00"},  {"b2", "100000000000,00"},   {"b3", "922337203685477,58"},
        {"b4", "-922337203685477,58"}, {"b5", "12345678901234,57"}, {"b6", "92233720368547,76"},
    };
    for (const auto& [number, price] : rows) {
        SCOPED_TRACE(number);
        const Lines lines = cause(number);
        ASSERT_GE(lines.size(), 7u);
        EXPECT_EQ(lines[5], std::string("<one_time_price>") + price + "</one_time_price>");
        EXPECT_EQ(lines[6], std::string("<global_description>peněžité plnění:") + price +
                                "</global_description>");
    }
    for (const char* number : {"b7", "b8"}) {
        SCOPED_TRACE(number);
        EXPECT_THROW(cause(number), DatabaseError);
    }
}

TEST_F(CauseTexts, AmountsUnderCommaAndPointLocales) {
    struct Row {
        const char* number;
        const char* comma; // the price line's text; empty for "<one_time_price />"
        const char* global;
    };
    const Row rows[] = {
        {"a1", nullptr, "nepeněžité plnění:"},        {"a2", "-1,50", "peněžité plnění:-1,50"},
        {"a3", "", "peněžité plnění:0,00"},           {"a4", "", "peněžité plnění:0,00"},
        {"a5", "1234,50", "peněžité plnění:1234,50"}, {"a6", "2,68", "peněžité plnění:2,68"},
    };
    for (const char* separator : {",", "."}) {
        data::RegionalSettings settings;
        settings.decimalSeparator = separator;
        const data::RegionalSettingsInForce inForce(settings);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.number) + " " + separator);
            auto localised = [&](std::string text) {
                const auto comma = text.find(',');
                if (comma != std::string::npos) {
                    text.replace(comma, 1, separator);
                }
                return text;
            };
            const Lines lines = cause(row.number);
            ASSERT_GE(lines.size(), 7u);
            if (row.comma == nullptr) {
                EXPECT_EQ(lines[3], "<monetary_obligation>NO</monetary_obligation>");
                EXPECT_EQ(lines[5], "<non_monetary_description></non_monetary_description>");
            } else {
                EXPECT_EQ(lines[3], "<monetary_obligation>YES</monetary_obligation>");
                EXPECT_EQ(lines[5], *row.comma == 0 ? std::string("<one_time_price />")
                                                    : "<one_time_price>" + localised(row.comma) +
                                                          "</one_time_price>");
            }
            EXPECT_EQ(lines[6],
                      "<global_description>" + localised(row.global) + "</global_description>");
        }
    }
    const Lines lines = cause("a7");
    const std::u32string chars = U"žluťoučký0žluťoučký1žluťoučký2žluťoučký3žluťoučký4žluťoučký5"
                                 U"žluťoučký6žluťoučký7žluťoučký8žluťoučký9";
    EXPECT_EQ(lines[5],
              "<non_monetary_description>" + data::toUtf8(chars) + "</non_monetary_description>");
    EXPECT_EQ(lines[6], "<global_description>nepeněžité plnění:" +
                            data::toUtf8(chars.substr(0, 82)) + "</global_description>");
}
