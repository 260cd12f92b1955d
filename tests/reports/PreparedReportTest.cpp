// The built report in the program's own file format: saved and read back, damage refused.
#include "reports/PreparedReport.h"

#include "data/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace vindora::reports {
namespace {

PreparedReport sample() {
    PreparedReport r;
    r.setName("frxReportCEE");
    r.setMargins({12, 10, 8, 10});
    for (int p = 0; p < 3; ++p) {
        r.addPage();
        r.addText(0, 0, 96, 5, {FontFamily::Verdana, 15, true}, HAlign::Left, VAlign::Top,
                  FrameNone, "Export údajov do centrálnej evidencie Exekúcií ČR", true);
        r.addLine(0, 5, 190, 0);
        r.addText(36, 6.25, 35, 4, {FontFamily::Tahoma, 11, false}, HAlign::Right, VAlign::Center,
                  FrameAll, "Ex " + std::to_string(p) + " ‰ řčťľ", false);
    }
    r.addPage(); // an empty page
    return r;
}

std::string errorOf(const std::string& bytes) {
    try {
        PreparedReport::deserialize(bytes, "damaged.vrp");
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

TEST(PreparedReport, SavedReportOpensAgainIdentical) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("r.vrp").toStdString();
    const PreparedReport r = sample();
    r.save(file);
    const PreparedReport back = PreparedReport::load(file);
    EXPECT_TRUE(back == r);
    EXPECT_EQ(back.pageTexts(1), r.pageTexts(1));
    EXPECT_EQ(back.margins(), r.margins());
    EXPECT_EQ(back.pageCount(), 4);
}

TEST(PreparedReport, DamagedTruncatedOrForeignFilesAreRefused) {
    const std::string good = sample().serialize();
    for (const std::string& bad :
         {std::string(), std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj"),
          std::string("PK\x03\x04 not a report")}) {
        EXPECT_NE(errorOf(bad).find("damaged.vrp"), std::string::npos);
    }
    // Every truncation and every flipped byte: an error, never a crash or a wrong report.
    for (std::size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_NE(errorOf(good.substr(0, n)), "");
        std::string flipped = good;
        flipped[n] = static_cast<char>(flipped[n] ^ 0x5A);
        EXPECT_NE(errorOf(flipped), "");
    }
    EXPECT_NE(errorOf(good + "x"), "");
}

TEST(PreparedReport, HugeCountsInAConsistentFileAreRefusedWithoutAllocating) {
    // A checksum that matches does not make the counts trustworthy: a payload that claims
    // four billion pages.
    const std::string bytes = sample().serialize();
    std::string payload;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            payload.push_back(static_cast<char>(v >> (8 * i)));
    };
    auto f64 = [&](double d) {
        std::uint64_t v;
        std::memcpy(&v, &d, 8);
        for (int i = 0; i < 8; ++i)
            payload.push_back(static_cast<char>(v >> (8 * i)));
    };
    u32(0); // name
    for (double d : {210.0, 297.0, 10.0, 10.0, 10.0, 10.0})
        f64(d);
    u32(0);           // fonts
    u32(0);           // shared texts
    u32(0xFFFFFFFFu); // pages
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : payload) {
        h ^= c;
        h *= 1099511628211ull;
    }
    std::string head = bytes.substr(0, 12);
    for (std::uint64_t v : {static_cast<std::uint64_t>(payload.size()), h})
        for (int i = 0; i < 8; ++i)
            head.push_back(static_cast<char>(v >> (8 * i)));
    EXPECT_NE(errorOf(head + payload).find("počet"), std::string::npos);
}

TEST(PreparedReport, MissingOrUnwritableFilesNameTheFile) {
    QTemporaryDir dir;
    const std::string missing = dir.filePath("none.vrp").toStdString();
    EXPECT_THROW(PreparedReport::load(missing), Error);
    const std::string target = dir.filePath("no/such/folder/r.vrp").toStdString();
    try {
        sample().save(target);
        ADD_FAILURE() << "saved";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(target), std::string::npos);
    }
}

TEST(PreparedReport, PagesAreDrawingCommandsOfAFewBytesPerBox) {
    const PreparedReport r = sample();
    // One page of the sample: 3 items and a short text; far below an image of the page.
    EXPECT_LT(r.page(0).memoryBytes(), 400u);
}

} // namespace
} // namespace vindora::reports

namespace vindora::reports {
namespace {

// The same pages built into a report with the given memory budget.
PreparedReport manyPages(std::size_t budget) {
    PreparedReport r;
    r.setMemoryBudget(budget);
    r.setName("frxReportCEE");
    for (int p = 0; p < 40; ++p) {
        r.addPage();
        r.addText(0, 0, 96, 5, {FontFamily::Verdana, 15, true}, HAlign::Left, VAlign::Top,
                  FrameNone, "Export údajov", true);
        r.addLine(0, 5, 190, 0);
        for (int k = 0; k <= p % 7; ++k) {
            r.addText(36, 6.25 + k, 35, 4, {FontFamily::Tahoma, 11, k % 2 == 1}, HAlign::Right,
                      VAlign::Center, FrameAll, "Ex " + std::to_string(p) + "/" + std::to_string(k),
                      false);
            r.setLastTextValue(TextValue::Kind::Currency, p * 100.0 + k);
        }
    }
    r.compactLastPage();
    return r;
}

TEST(PreparedReport, PagesBeyondTheBudgetReadBackFromTheTemporaryFileAsBuilt) {
    const PreparedReport inMemory = manyPages(PreparedReport::kDefaultMemoryBudget);
    const PreparedReport spilled = manyPages(2000); // a few pages stay, the rest go
    EXPECT_TRUE(inMemory.pageFilePath().empty());
    ASSERT_FALSE(spilled.pageFilePath().empty());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(spilled.pageFilePath())));
    EXPECT_LT(spilled.memoryBytes(), inMemory.memoryBytes() / 2);
    EXPECT_TRUE(spilled == inMemory);
    // Out of order, so that the pages read back last are pushed out and read again.
    for (const int i : {39, 0, 17, 3, 38, 17, 21, 5, 9, 13, 39, 1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(spilled.pageTexts(i), inMemory.pageTexts(i));
        ASSERT_NE(spilled.page(i).value(2), nullptr);
        EXPECT_EQ(*spilled.page(i).value(2), *inMemory.page(i).value(2));
    }
    // The saved report does not depend on where its pages were kept.
    EXPECT_EQ(spilled.serialize(), inMemory.serialize());
    QTemporaryDir dir;
    const QString saved = dir.filePath("spilled.vrp");
    spilled.save(saved.toStdString());
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().toStdString() == inMemory.serialize());
    EXPECT_TRUE(PreparedReport::load(saved.toStdString()) == inMemory);
    const PreparedReport copy = spilled;
    EXPECT_TRUE(copy == inMemory);
    EXPECT_NE(copy.pageFilePath(), spilled.pageFilePath());
}

TEST(PreparedReport, EditingAroundPagesInTheFileKeepsEveryPageInItsPlace) {
    PreparedReport a = manyPages(PreparedReport::kDefaultMemoryBudget);
    PreparedReport b = manyPages(0); // every finished page goes to the file
    for (PreparedReport* r : {&a, &b}) {
        r->removePage(20);
        r->insertPage(5);
        r->removePage(0);
        // The last page was finished; writing to it again brings it back.
        r->addText(1, 1, 10, 4, {}, HAlign::Left, VAlign::Top, FrameNone, "doplnené", false);
    }
    EXPECT_EQ(b.pageCount(), 39);
    EXPECT_TRUE(b == a);
    EXPECT_EQ(b.pageTexts(4), std::vector<std::string>{});
    EXPECT_EQ(b.pageTexts(38).back(), "doplnené");
}

TEST(PreparedReport, TheTemporaryFileGoesWithTheReport) {
    std::string file;
    {
        PreparedReport r = manyPages(0);
        file = r.pageFilePath();
        ASSERT_FALSE(file.empty());
        r = manyPages(0); // assigned over: the first report's file goes
        EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
        file = r.pageFilePath();
        r.clear();
        EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
        r = manyPages(0);
        file = r.pageFilePath();
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
}

} // namespace
} // namespace vindora::reports
