// The band engine over rows held in memory: band order, positions, page breaks.
#include "reports/Layouts.h"
#include "reports/ReportEngine.h"

#include "data/RegionalSettings.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vindora::reports {
namespace {

using Row = MemoryReportSource::Row;

// Two-level layout: a 10 mm title, a master band over "cases" and one detail band over "lines".
// The band heights are parameters because the tests work out their page breaks from them; with
// caseHeight 10 and detailHeight 4, a case of 10 lines makes a block of 50 mm.
ReportLayout blockLayout(double caseHeight, double detailHeight, bool keepTogether) {
    ReportLayout l;
    l.name = "test";
    Band title;
    title.height = 10;
    title.texts.push_back(fixedText(0, 0, 50, 5, {}, "TITLE"));
    l.title = title;
    l.master.dataSet = "cases";
    l.master.height = caseHeight;
    l.master.keepTogether = keepTogether;
    // A case without lines prints nothing and takes no height, which is why C1 is missing from the
    // page in the first test.
    l.master.skipWithoutDetails = true;
    // The text sits 1 mm below the top of its band, so its position reads 1 mm more than the
    // band's start.
    l.master.texts.push_back(dataText(0, 1, 30, 4, {}, "cases", "id"));
    Band d;
    d.dataSet = "lines";
    d.height = detailHeight;
    d.texts.push_back(exprText(5, 0, 100, 4, {}, "line [lines.\"n\"] of [cases.\"id\"]"));
    l.master.details.push_back(d);
    return l;
}

struct Fixture {
    // lineCounts[i]: detail rows of case i.
    explicit Fixture(std::vector<int> lineCounts) : counts(std::move(lineCounts)) {
        std::vector<Row> rows;
        for (std::size_t i = 0; i < counts.size(); ++i)
            rows.push_back({{"id", ReportValue::str("C" + std::to_string(i))}});
        cases = std::make_unique<MemoryReportSource>("cases", rows);
        // The rows are made from whichever case is current. The closure holds this, so a Fixture
        // has to stay at its address while its sources are in use.
        lines = std::make_unique<MemoryReportSource>("lines", [this] {
            std::vector<Row> out;
            const Row* c = cases->current();
            if (!c)
                return out;
            // The index is read back from the id: "C12" gives 12, which picks counts[12].
            const int i = std::stoi(c->at("id").text.substr(1));
            for (int k = 0; k < counts[std::size_t(i)]; ++k)
                out.push_back({{"n", ReportValue::num(k + 1)}});
            return out;
        });
    }
    // The engine fills rep through a reference and gets bare pointers to the sources, which the
    // fixture keeps. One fixture can build more than once, as the keep-together test does.
    PreparedReport build(const ReportLayout& l) {
        PreparedReport rep;
        ReportEngine e(l, {cases.get(), lines.get()}, rep);
        e.buildAll();
        return rep;
    }
    std::vector<int> counts;
    std::unique_ptr<MemoryReportSource> cases, lines;
};

// Which page holds the text, -1 when none.
int pageOf(const PreparedReport& r, const std::string& text) {
    for (int i = 0; i < r.pageCount(); ++i) {
        const auto t = r.pageTexts(i);
        if (std::find(t.begin(), t.end(), text) != t.end())
            return i;
    }
    return -1;
}

TEST(ReportEngine, StacksMasterAndDetailBandsBelowTheTitle) {
    Fixture f({2, 0, 1});
    const PreparedReport r = f.build(blockLayout(20, 4, true));
    ASSERT_EQ(r.pageCount(), 1);
    EXPECT_EQ(r.pageTexts(0), (std::vector<std::string>{"TITLE", "C0", "line 1 of C0",
                                                        "line 2 of C0", "C2", "line 1 of C2"}));
    // Title 10 mm, case band 20 mm, then 4 mm per line: each band starts where the last ended.
    std::vector<double> tops;
    for (const PageItem& it : r.page(0).items())
        tops.push_back(it.yMm());
    // The C0 band starts at 10 and its text at 11; its lines follow at 30 and 34. C1 adds nothing,
    // so the C2 band starts at 38, its text at 39 and its line at 58.
    EXPECT_EQ(tops, (std::vector<double>{0, 11, 30, 34, 39, 58}));
}

TEST(ReportEngine, BlockThatDoesNotFitMovesToTheNextPage) {
    // 277 mm per page: title 10 + 5 blocks of 50 = 260; the sixth block (50) does not fit.
    Fixture f({10, 10, 10, 10, 10, 10});
    const PreparedReport kept = f.build(blockLayout(10, 4, true));
    EXPECT_EQ(kept.pageCount(), 2);
    EXPECT_EQ(pageOf(kept, "C5"), 1);
    EXPECT_EQ(pageOf(kept, "line 10 of C5"), 1);
    EXPECT_EQ(kept.page(1).items().front().yMm(), 1); // the case band opens the page

    // Without keep-together the bands fill the page and the block is split.
    const PreparedReport split = f.build(blockLayout(10, 4, false));
    EXPECT_EQ(pageOf(split, "C5"), 0);
    EXPECT_EQ(pageOf(split, "line 10 of C5"), 1);
}

TEST(ReportEngine, BlockTallerThanAPageStartsOnAFreshPageAndBreaks) {
    Fixture f({1, 80}); // 10 + 320 mm
    const PreparedReport r = f.build(blockLayout(10, 4, true));
    EXPECT_EQ(pageOf(r, "C0"), 0);
    EXPECT_EQ(pageOf(r, "C1"), 1);
    EXPECT_EQ(pageOf(r, "line 80 of C1"), 2);
    for (int p = 0; p < r.pageCount(); ++p)
        for (const PageItem& it : r.page(p).items())
            EXPECT_LE(it.yMm() + it.hMm(), 277.0);
}

TEST(ReportEngine, EmptyDatasetGivesOnePageWithTitleAndPageHeader) {
    ReportLayout l = blockLayout(10, 4, true);
    Band header;
    header.height = 6;
    header.texts.push_back(fixedText(0, 1, 20, 5, {}, "HEADER"));
    l.pageHeader = header;
    Band columns;
    columns.height = 6;
    columns.texts.push_back(fixedText(0, 1, 20, 5, {}, "COLUMNS"));
    l.columnHeader = columns;
    Fixture f({});
    const PreparedReport r = f.build(l);
    ASSERT_EQ(r.pageCount(), 1);
    // The title stands above the page header, and the column header is left out when there are no
    // rows below it.
    EXPECT_EQ(r.pageTexts(0), (std::vector<std::string>{"TITLE", "HEADER"}));
}

TEST(ReportEngine, PageHeaderOnEveryPageColumnHeaderOnce) {
    ReportLayout l;
    l.name = "list";
    Band title;
    title.height = 17;
    title.texts.push_back(fixedText(0, 0, 50, 5, {}, "TITLE"));
    l.title = title;
    Band header;
    header.height = 6;
    header.texts.push_back(fixedText(0, 1, 20, 5, {}, "HEADER"));
    l.pageHeader = header;
    Band columns;
    columns.height = 6;
    columns.texts.push_back(fixedText(0, 1, 20, 5, {}, "COLUMNS"));
    l.columnHeader = columns;
    l.master.dataSet = "rows";
    l.master.height = 6;
    l.master.texts.push_back(dataText(0, 1, 30, 5, {}, "rows", "id"));
    std::vector<Row> rows;
    for (int i = 0; i < 100; ++i)
        rows.push_back({{"id", ReportValue::str("R" + std::to_string(i))}});
    MemoryReportSource src("rows", rows);
    PreparedReport r;
    ReportEngine e(l, {&src}, r);
    e.buildAll();
    // 277 mm: first page 17 + 6 + 6 + 41 rows; later pages 6 + 45 rows.
    ASSERT_EQ(r.pageCount(), 3);
    // The first page ends at 29 + 41 * 6 = 275 mm; a 42nd row would end at 281.
    EXPECT_EQ(pageOf(r, "R40"), 0);
    EXPECT_EQ(pageOf(r, "R41"), 1);
    int columnHeaders = 0;
    for (int p = 0; p < r.pageCount(); ++p) {
        const auto t = r.pageTexts(p);
        // On page 0 the title is text 0 and pushes the header to index 1.
        EXPECT_EQ(t[p == 0 ? 1 : 0], "HEADER") << "page " << p;
        columnHeaders += int(std::count(t.begin(), t.end(), "COLUMNS"));
    }
    EXPECT_EQ(columnHeaders, 1);
}

TEST(ReportEngine, StepReturnsAfterEachCompletedPage) {
    Fixture f(std::vector<int>(60, 5)); // 30 mm per block: 8 on the first page, then 9
    const ReportLayout l = blockLayout(10, 4, true);
    PreparedReport r;
    ReportEngine e(l, {f.cases.get(), f.lines.get()}, r);
    e.start();
    // The ninth block would end at 280 mm, so it has already opened the second page when this call
    // returns.
    ASSERT_TRUE(e.step());
    // The first page is complete while the rest is still to come.
    EXPECT_EQ(r.pageCount(), 2);
    EXPECT_EQ(pageOf(r, "C7"), 0);
    EXPECT_EQ(pageOf(r, "C8"), 1);
    int steps = 1;
    while (e.step())
        ++steps;
    EXPECT_TRUE(e.done());
    // The first six pages take 8 + 5 * 9 = 53 blocks and the seventh the last 7. A step returns
    // true for each of those six; the call that finishes the last page returns false.
    EXPECT_EQ(r.pageCount(), 7);
    EXPECT_EQ(steps, 6);
}

TEST(ReportEngine, FixedTextsAreSharedBetweenPages) {
    Fixture f(std::vector<int>(200, 1));
    const PreparedReport r = f.build(blockLayout(10, 4, true));
    // "TITLE" once; the data texts live on their pages.
    EXPECT_EQ(r.sharedTexts(), (std::vector<std::string>{"TITLE"}));
    // A block is 14 mm and 19 fit on a page, so 200 cases take 11 pages.
    EXPECT_GT(r.pageCount(), 5);
}

} // namespace
} // namespace vindora::reports
