#include "export/Amount.h"
#include "export/ExportDocument.h"
#include "export/Windows1250.h"
#ifdef VINDORA_XML_CHECK
#include "tests/export/XmlCheck.h"
#endif

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace vindora::cee;

TEST(Windows1250, EveryCzechAndSlovakLetterIsOneByte) {
    const std::string letters = "áäčďéěíĺľňóôŕřšťúůýžÁÄČĎÉĚÍĹĽŇÓÔŔŘŠŤÚŮÝŽ";
    const std::string bytes = toWindows1250(letters, Unmappable::CharacterReference);
    EXPECT_EQ(bytes.size(), 40u);
    EXPECT_EQ(fromWindows1250(bytes), letters);
    EXPECT_EQ(toWindows1250("Kč €", Unmappable::QuestionMark), "K\xE8 \x80");
}

TEST(Windows1250, RoundTripsEveryDefinedByte) {
    for (int b = 1; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string utf8 = fromWindows1250(byte);
        if (utf8 == "\xEF\xBF\xBD") {
            continue; // 0x81, 0x83, 0x88, 0x90, 0x98 are not in the code page
        }
        EXPECT_EQ(toWindows1250(utf8, Unmappable::QuestionMark), byte) << b;
    }
}

TEST(Windows1250, CharactersOutsideTheCodePage) {
    struct Row {
        std::string utf8;
        std::string reference;
        std::string question;
    };
    const Row rows[] = {
        {"Жук", "&#1046;&#1091;&#1082;", "???"},
        {"a\x01"
         "b",
         "ab",
         "a\x01"
         "b"},
        {"tab\tline\nend\r", "tab\tline\nend\r", "tab\tline\nend\r"},
        {"\xF0\x9F\x98\x80", "&#128512;", "?"},
        {"\xF0\x90\x80\x80 \xF4\x8F\xBF\xBF", "&#65536; &#1114111;", "? ?"}, // U+10000, U+10FFFF
        {"bad \xC3 byte", "bad &#65533; byte", "bad ? byte"},
        {"ø", "&#248;", "?"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(toWindows1250(row.utf8, Unmappable::CharacterReference), row.reference);
        EXPECT_EQ(toWindows1250(row.utf8, Unmappable::QuestionMark), row.question);
    }
}

// Plain text is scanned eight bytes at a time: a character that needs work is found in every
// place of a word, and where the text ends within a word.
TEST(Windows1250, FindsTheCharacterThatNeedsWorkAnywhereInALongText) {
    struct Row {
        std::string utf8;
        std::string plain;  // outside markup
        std::string markup; // in an element's text
    };
    const Row rows[] = {
        {"&", "&", "&amp;"},
        {"<", "<", "&lt;"},
        {">", ">", "&gt;"},
        {"\"", "\"", "&quot;"},
        {"'", "'", "'"},
        {"\x01", "", ""},
        {"\x1F", "", ""},
        {"\x7F", "\x7F", "\x7F"},
        {" ", " ", " "},
        {"ž", "\x9E", "\x9E"},
        {"Ж", "&#1046;", "&#1046;"},
        {"\xC3", "&#65533;", "&#65533;"},
        // A control character before a space: the space stays, though the word test marks it too.
        {"\x01 !", " !", " !"},
    };
    for (const Row& row : rows) {
        for (std::size_t at = 0; at <= 17; ++at) {
            SCOPED_TRACE(row.utf8 + " at " + std::to_string(at));
            const std::string before(at, 'a');
            const std::string after(17 - at, 'z');
            for (const bool markup : {false, true}) {
                std::string out;
                appendWindows1250(out, before + row.utf8 + after, Unmappable::CharacterReference,
                                  markup);
                EXPECT_EQ(out, before + (markup ? row.markup : row.plain) + after) << markup;
            }
        }
    }
}

// An element's text given in pieces is written as the pieces joined would be.
TEST(ExportDocument, ElementFromPieces) {
    ExportDocument doc;
    doc.appendElement("global_description", {"peněžité plnění:", "1 250,00 & <více>"});
    doc.appendElement("code", {"EX ", ""});
    doc.appendElement("empty", {});
    // A start converted once writes what the same piece writes.
    ExportDocument started;
    started.appendElement("global_description", ElementTextStart("peněžité plnění:"),
                          "1 250,00 & <více>");
    started.appendElement("code", ElementTextStart("EX "), "");
    started.appendElement("empty", ElementTextStart(""), "");
    EXPECT_EQ(started.bytes(), doc.bytes());
    EXPECT_EQ(doc.bytes(), "<global_description>pen\xEC\x9Eit\xE9 pln\xECn\xED:1 250,00 "
                           "&amp; &lt;v\xED"
                           "ce&gt;</global_description>\r\n"
                           "<code>EX </code>\r\n"
                           "<empty></empty>\r\n");
}

// Lines of markup and lines with a number are the bytes append() makes of the same text.
TEST(ExportDocument, MarkupAndNumberLinesAsAppended) {
    ExportDocument doc;
    ExportDocument reference;
    doc.appendMarkup("<subject id=\"\">");
    reference.append("<subject id=\"\">");
    for (const std::int64_t n :
         {std::int64_t{0}, std::int64_t{7}, std::int64_t{-45}, std::int64_t{65535},
          std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        doc.appendNumberLine("<ref_id>", n, "</ref_id>");
        reference.append("<ref_id>" + std::to_string(n) + "</ref_id>");
    }
    doc.appendNumberLine("", 12, "");
    reference.append("12");
    EXPECT_EQ(doc.bytes(), reference.bytes());
    EXPECT_EQ(doc.lineCount(), reference.lineCount());
}

TEST(ExportDocument, EscapesEveryElementTextAndStaysWellFormed) {
    EXPECT_EQ(escapeXml("A & B <s.r.o.> \"x\" 'y' &amp;"),
              "A &amp; B &lt;s.r.o.&gt; &quot;x&quot; 'y' &amp;amp;");
    ExportDocument doc;
    doc.append("<?xml version=\"1.0\" encoding=\"Windows-1250\"?>");
    doc.append("<address>");
    doc.append(element("street", "Dlouhá 5 & <dvůr>"));
    doc.append(element("name", "Иван \x01Novák"));
    doc.append("</address>");
    // Every byte: no byte-order mark, Windows-1250, references, CR LF after every line.
    const std::string bytes = doc.bytes();
    EXPECT_EQ(bytes, "<?xml version=\"1.0\" encoding=\"Windows-1250\"?>\r\n"
                     "<address>\r\n"
                     "<street>Dlouh\xE1 5 &amp; &lt;dv\xF9r&gt;</street>\r\n"
                     "<name>&#1048;&#1074;&#1072;&#1085; Nov\xE1k</name>\r\n"
                     "</address>\r\n");
#ifdef VINDORA_XML_CHECK
    // An XML parser reads back what was written (the Windows build has none: the same bytes are
    // parsed in the Linux build).
    std::string text;
    EXPECT_EQ(vindora::test::parseXml(bytes, &text), "");
    EXPECT_NE(text.find("Dlouhá 5 & <dvůr>"), std::string::npos);
    EXPECT_NE(text.find("Иван Novák"), std::string::npos);
#endif
}

TEST(ExportDocument, TruncatesBackToAMark) {
    ExportDocument doc;
    doc.append("<a>");
    const ExportDocument::Mark mark = doc.mark();
    // Enough lines to span several chunks, so that the cut crosses chunk borders.
    const std::string line(1000, 'x');
    for (int i = 0; i < 3000; ++i) {
        doc.append(line);
    }
    EXPECT_EQ(doc.lineCount(), 3001u);
    doc.truncate(mark);
    EXPECT_EQ(doc.lineCount(), 1u);
    EXPECT_EQ(doc.bytes(), "<a>\r\n");
    doc.append("</a>");
    EXPECT_EQ(doc.lines(), (std::vector<std::string>{"<a>", "</a>"}));
}

TEST(Amount, PictureHashZeroPointZeroZero) {
    struct Row {
        std::int64_t tenThousandths;
        const char* comma;
    };
    const Row rows[] = {
        {-15000, "-1,50"}, {12345000, "1234,50"}, {26750, "2,68"}, {-26750, "-2,68"},
        {10050, "1,01"},   {0, "0,00"},           {-49, "0,00"},   {-50, "-0,01"},
        {1, "0,00"},       {49, "0,00"},          {50, "0,01"},    {9999999999999, "1000000000,00"},
    };
    for (const Row& row : rows) {
        const vindora::data::Currency amount{row.tenThousandths};
        EXPECT_EQ(formatAmount(amount, ","), row.comma) << row.tenThousandths;
        std::string point = row.comma;
        point[point.find(',')] = '.';
        EXPECT_EQ(formatAmount(amount, "."), point);
    }
}

// A line longer than a chunk gets a chunk of its own, whatever it grows to.
TEST(ExportDocument, TakesALineLongerThanAChunk) {
    ExportDocument doc;
    const std::string letters(300000, 'x');
    doc.appendElement("t", letters);
    doc.append(std::string(400000, '\xC3')); // every byte malformed: eight bytes each
    doc.append("</a>");
    std::string expected = "<t>" + letters + "</t>\r\n";
    for (int i = 0; i < 400000; ++i) {
        expected += "&#65533;";
    }
    expected += "\r\n</a>\r\n";
    EXPECT_EQ(doc.byteSize(), expected.size());
    EXPECT_EQ(doc.bytes(), expected);
}

TEST(ExportDocument, SpillsItsOlderBytesAndReadsThemBack) {
    std::FILE* spill = std::tmpfile();
    ASSERT_NE(spill, nullptr);
    ExportDocument doc;
    ExportDocument reference;
    doc.spillTo(spill);
    const std::string line = "<name>" + std::string(200, 'x') + " Novák</name>";
    std::size_t interimFrom = 0;
    for (int i = 0; i < 60000; ++i) {
        doc.append(line);
        reference.append(line);
        if (i % 7 == 0) {
            // A case that fails is cut back to its mark, never behind a spill.
            const ExportDocument::Mark mark = doc.mark();
            doc.append("<cause>");
            doc.append(line);
            doc.truncate(mark);
        }
        if (i == 100) {
            interimFrom = doc.byteSize();
        }
        doc.spill();
    }
    EXPECT_GT(doc.spilledBytes(), 8u << 20); // several spills
    EXPECT_EQ(doc.lineCount(), reference.lineCount());
    EXPECT_EQ(doc.bytes(), reference.bytes());
    EXPECT_THROW(doc.truncate(ExportDocument::Mark{}), std::logic_error);

    // Written from a position among the spilled bytes, as the interim file asks.
    std::FILE* out = std::tmpfile();
    ASSERT_TRUE(doc.writeTo(out, interimFrom));
    std::fflush(out);
    std::rewind(out);
    std::string written(reference.byteSize() - interimFrom, '\0');
    ASSERT_EQ(std::fread(written.data(), 1, written.size(), out), written.size());
    EXPECT_EQ(written, reference.bytes().substr(interimFrom));
    // Only what is held in memory is handed over as it is.
    std::string held = "kept";
    EXPECT_FALSE(doc.appendHeldTo(held, interimFrom));
    EXPECT_EQ(held, "kept");
    ASSERT_TRUE(doc.appendHeldTo(held, doc.spilledBytes() + 5));
    EXPECT_EQ(held, "kept" + reference.bytes().substr(doc.spilledBytes() + 5));
    // Spilling goes on where the file's position was left.
    doc.append("</CEEDATA>");
    reference.append("</CEEDATA>");
    EXPECT_EQ(doc.bytes(), reference.bytes());
    std::fclose(out);
    std::fclose(spill);
}
