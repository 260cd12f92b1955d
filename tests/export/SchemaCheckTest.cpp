#include "export/ExportCheck.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace vindora;
using namespace vindora::cee;

namespace {

// The document as the run writes it, one string per line (Windows-1250, without CR LF): six
// lines of head, eight causes of 27 lines, the two end tags.
constexpr std::size_t kHeadLines = 6;
constexpr std::size_t kCauseLines = 27;
constexpr int kCauses = 8;

std::vector<std::string> documentLines() {
    std::vector<std::string> lines = {
        "<?xml version=\"1.0\" encoding=\"Windows-1250\"?>",
        "<CEEDATA version=\"2.03\">",
        "<generated>2027-01-04</generated>",
        "<software_version>Dobrant 7.00</software_version>",
        "<executor>",
        "<code>092</code>",
    };
    for (int c = 0; c < kCauses; ++c) {
        const std::string n = std::to_string(c + 1);
        for (const std::string& line : std::vector<std::string>{
                 "<cause>",
                 "<code>EX " + n + "/10</code>",
                 "<obligations>",
                 "<monetary_obligation>YES</monetary_obligation>",
                 "<non_monetary_obligation>NO</non_monetary_obligation>",
                 "<one_time_price>329" + n + ".89</one_time_price>",
                 "<global_description>pe\xF2"
                 "a\x9En\xE9 pln\xE9nie:329" +
                     n + ".89</global_description>",
                 "</obligations>",
                 "<subjects>",
                 "<subject id=\"" + n + "\">",
                 "<type>1001</type>",
                 "<name>Posp\xED\x9Ail Josef " + n + "</name>",
                 "<personal_id_number>9261057034</personal_id_number>",
                 "<birth_date>05.11.1992</birth_date>",
                 "<identification_number></identification_number>",
                 "<address>Husova 128, 34214 Hradec Kr\xE1lov\xE9</address>",
                 "</subject>",
                 "</subjects>",
                 "<documents>",
                 "<document type=\"1401\">",
                 "<court_id>50</court_id>",
                 "<court_number>51 EXE 4796/2005</court_number>",
                 "<issued>01/02/05</issued>",
                 "<subjects><ref_id>" + n + "</ref_id></subjects>",
                 "</document>",
                 "</documents>",
                 "</cause>",
             }) {
            lines.push_back(line);
        }
    }
    lines.push_back("</executor>");
    lines.push_back("</CEEDATA>");
    return lines;
}

// The line (from 1) of a cause's line (from 0).
std::size_t lineOf(int cause, std::size_t line) {
    return kHeadLines + static_cast<std::size_t>(cause) * kCauseLines + line + 1;
}

std::string joined(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
    std::string bytes;
    for (std::size_t i = from; i < to; ++i) {
        bytes += lines[i] + "\r\n";
    }
    return bytes;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Checks the document as the run hands it over: the head, causes 1-2, 3-4 and 5-6 in the file
// in three ranges, causes 7-8 and the end tags held in memory, in two pieces split inside a line.
std::optional<std::string> checkInRanges(const std::vector<std::string>& lines,
                                         const std::filesystem::path& file) {
    const std::unique_ptr<std::FILE, FileCloser> f(std::fopen(file.string().c_str(), "w+b"));
    if (!f) {
        throw std::runtime_error("cannot create " + file.string());
    }
    SchemaCheck check(joined(lines, 0, kHeadLines));
    const std::string head = joined(lines, 0, kHeadLines);
    std::fwrite(head.data(), 1, head.size(), f.get());
    std::size_t bytes = head.size();
    for (int cause = 0; cause < 6; cause += 2) {
        const std::string range = joined(lines, lineOf(cause, 0) - 1, lineOf(cause + 2, 0) - 1);
        std::fwrite(range.data(), 1, range.size(), f.get());
        std::fflush(f.get());
        bytes += range.size();
        check.inFile(f.get(), bytes, lineOf(cause + 2, 0) - 1);
    }
    const std::string rest = joined(lines, lineOf(6, 0) - 1, lines.size());
    const std::string_view all(rest);
    check.rest(bytes, {all.substr(0, 100), all.substr(100)});
    return check.finish();
}

} // namespace

// Whatever the range an error falls in, the check fails the document with the line and the
// reason of the first error in the whole document, as libxml2 finds it reading the whole file.
TEST(SchemaCheck, TheFirstErrorOfTheDocumentInWhicheverRange) {
    struct Row {
        const char* where;
        std::size_t line;                 // the line changed
        std::string text;                 // its new text
        std::optional<std::size_t> error; // the line the check names; none: the document matches
        const char* reason;
        bool sameReason = true; // as the whole document's, word for word
    };
    const std::vector<Row> rows = {
        {"nothing changed", 0, "", std::nullopt, ""},
        {"head", 3, "<generated>2027-13-45</generated>", 3, "generated"},
        {"first range", lineOf(0, 20), "<court_id>x</court_id>", lineOf(0, 20), "court_id"},
        {"middle range, its first line", lineOf(2, 0), "<case>", lineOf(2, 0), "case"},
        {"middle range, its last line", lineOf(3, 26), "</causa>", lineOf(3, 26), "causa"},
        // The cause left open takes the next range's first cause into it: in the whole document
        // that cause is out of place, in its range the end tags after it are.
        {"a range's last end tag missing", lineOf(1, 26), "", lineOf(2, 0), "", false},
        {"range in memory", lineOf(7, 5), "<one_time_price>1,5</one_time_price>", lineOf(7, 5),
         "one_time_price"},
        {"end tags", lineOf(8, 1), "</CEEDATX>", lineOf(8, 1), "CEEDATX"},
        {"a cause after the last range", lineOf(8, 0), "</executor><code>1</code>", lineOf(8, 0),
         "code"},
    };
    const test::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        std::vector<std::string> lines = documentLines();
        if (row.line > 0) {
            lines[row.line - 1] = row.text;
        }
        const std::optional<std::string> found = checkInRanges(lines, dir / "ranges.tmp");
        const std::filesystem::path whole = dir / "whole.xml";
        test::writeFile(whole, joined(lines, 0, lines.size()));
        const std::optional<std::string> expected = firstSchemaError(whole);
        if (!row.error) {
            EXPECT_EQ(found, std::nullopt) << *found;
            EXPECT_EQ(expected, std::nullopt) << *expected;
            continue;
        }
        ASSERT_TRUE(found);
        ASSERT_TRUE(expected);
        const std::string at = "riadok " + std::to_string(*row.error) + ": ";
        EXPECT_TRUE(expected->starts_with(at)) << *expected;
        EXPECT_TRUE(found->starts_with(at)) << *found;
        if (row.sameReason) {
            EXPECT_EQ(*found, *expected);
        }
        EXPECT_NE(found->find(row.reason), std::string::npos) << *found;
    }
}

// The bytes themselves: one that has no character in Windows-1250, in the file or in memory, is
// named at its line (libxml2's own conversion names none), and so is a declaration of another
// encoding.
TEST(SchemaCheck, BytesOutsideWindows1250AndAnotherEncodingDeclared) {
    struct Row {
        const char* where;
        std::size_t line;
        std::string text;
        std::string error;
    };
    const std::vector<Row> rows = {
        {"in the file", lineOf(4, 11), "<name>Posp\x81\x9Ail Josef</name>",
         "riadok " + std::to_string(lineOf(4, 11)) + ": bajt 0x81 nie je znakom Windows-1250"},
        {"in memory", lineOf(7, 15), "<address>\x98</address>",
         "riadok " + std::to_string(lineOf(7, 15)) + ": bajt 0x98 nie je znakom Windows-1250"},
        {"declaration", 1, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
         "riadok 1: deklarované kódovanie UTF-8 nie je Windows-1250"},
    };
    const test::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        std::vector<std::string> lines = documentLines();
        lines[row.line - 1] = row.text;
        EXPECT_EQ(checkInRanges(lines, dir / "ranges.tmp"), row.error);
    }
}
