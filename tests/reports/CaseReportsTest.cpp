// The report buttons over fixture case databases: selection, order, layouts, the re-run of the
// suspicious-debtor query, errors, and the run without a window.
#include "reports/Launchers.h"
#include "reports/Layouts.h"
#include "reports/ReportEngine.h"
#include "reports/ReportPreview.h"

#include "data/Error.h"
#include "data/RegionalSettings.h"
#include "data/Unit2.h"
#include "tests/support/CaseDb.h"
#include "tests/support/qt/RecordingDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace vindora::reports {
namespace {

using Texts = std::vector<std::string>;

// The thousands separator of the Czech settings is a no-break space; the literals here use a
// plain blank.
std::string plain(std::string_view t) {
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        // The no-break space is two bytes in UTF-8, so a match skips the second one as well.
        // compare() clips its window at the end of the text, so a last byte is copied like the
        // others.
        if (t.compare(i, 2, "\xC2\xA0") == 0) {
            out += ' ';
            ++i;
        } else {
            out += t[i];
        }
    }
    return out;
}

// Runs the launchers with the sort question answered and the preview replaced by a build to
// the end; the built report is kept.
class Launch : public ::testing::Test {
protected:
    // m_czech is declared before dm and the report, so the Czech settings are set up before the
    // data module exists and outlive it: members are destroyed in reverse order.
    Launch() : m_czech(test::czechSettings()) {}
    void SetUp() override {
        // Made here and not as a plain member so that a test can reset it and get the real
        // windows.
        dialogs.emplace();
        dialogs->answer = false;
        // Runs inside the click, in place of the modal window. A press that is refused before its
        // preview leaves the report of the earlier press in place, so such tests check previews()
        // instead.
        dialogs->onPreview = [this](ReportPreview& p) {
            EXPECT_TRUE(p.isModal());
            p.startBuilding();
            p.finishBuilding();
            report = p.report();
        };
    }
    qsizetype asked() const { return dialogs->questions().size(); }
    int previews() const { return dialogs->previews(); }

    void open(const test::CaseDb& db) { test::openDataModule(dm, db.path()); }
    Texts page(int index) const {
        Texts out;
        for (const std::string& t : report.pageTexts(index))
            out.push_back(plain(t));
        return out;
    }
    Texts all() const {
        Texts out;
        for (int i = 0; i < report.pageCount(); ++i)
            for (const std::string& t : page(i))
                out.push_back(t);
        return out;
    }
    // Counts texts that equal t as a whole, over all pages. A name inside a longer line is not
    // counted; for that the tests use find().
    long count(const std::string& t) const {
        const Texts a = all();
        return std::count(a.begin(), a.end(), t);
    }
    // The case numbers in the order printed (texts that look like "n/24").
    Texts caseNumbers() const {
        Texts out;
        // Exactly four bytes, so the number before the slash must be a single digit: "10/24" would
        // be skipped, and the fixtures keep to one digit.
        for (const std::string& t : all())
            if (t.size() == 4 && t.substr(1) == "/24")
                out.push_back(t);
        return out;
    }
    // The first item on the page whose text matches, or null. The pointer goes into the report, so
    // it must not be used after the next press replaces the report. Write the text with plain
    // blanks, as plain() has already replaced the no-break ones.
    const PageItem* item(const std::string& text, int page = 0) const {
        const Page& p = report.page(page);
        for (const PageItem& it : p.items())
            if (plain(p.text(report, it)) == text)
                return &it;
        return nullptr;
    }

    test::ScopedRegionalSettings m_czech;
    data::TDM dm;
    PreparedReport report;
    std::optional<vindora::test::RecordingDialogs> dialogs; // none: the real boxes and preview
};

test::CaseDb casesDb() {
    return test::CaseDb::fromFile(VINDORA_REPORTS_TEST_DIR "/cases.sql");
}

TEST_F(Launch, SortAnswerOrdersTheCasesAndFilterAndOrderStay) {
    const test::CaseDb db = casesDb();
    open(db);
    // With Yes the clerk comes first: 2/24 and 3/24 belong to Adamová and 1/24 to Zeman, so 1/24
    // moves to the end. With No, Poradie alone decides. Both presses use the same data module, so
    // the second must replace the sort of the first.
    struct Case {
        bool yes;
        const char* sort;
        Texts order;
    } cases[] = {{false, "Poradie", {"1/24", "2/24", "3/24"}},
                 {true, "Zodpovedny, Poradie", {"2/24", "3/24", "1/24"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sort);
        dialogs->answer = c.yes;
        cxButton5Click(nullptr, dm);
        EXPECT_EQ(caseNumbers(), c.order);
        EXPECT_EQ(dm.Register.filter(), kNewCasesFilter);
        EXPECT_EQ(dm.Register.sort(), c.sort);
    }
    EXPECT_EQ(asked(), 2);
    EXPECT_EQ(previews(), 2);
    // Reports mark nothing.
    EXPECT_EQ(db.scalar(R"(SELECT SUM("CEENAR") + SUM("CEEUK") FROM "Register")"), "1");
}

TEST_F(Launch, DetailedReportShowsCasesWithDetailsAndTheFirstDebtorOnly) {
    const test::CaseDb db = casesDb();
    open(db);
    cxButton3Click(nullptr, dm);
    ASSERT_EQ(report.pageCount(), 1);
    // 2/24 has no cost, accessory or address row: left out. 3/24's debtors are all excluded.
    EXPECT_EQ(caseNumbers(), (Texts{"1/24", "3/24"}));
    // The debtor's line is printed again for each of the two address rows, both times within 1/24.
    // The item() lookup below finds the first of the two, at 42 mm.
    EXPECT_EQ(count("Adam Petr r.č.: 750101/1234 IČO: "), 2);
    EXPECT_EQ(count("Adresa: Husova 1, 35002 Cheb"), 1);
    EXPECT_EQ(count("Adresa: Náměstí 5, 30100 Plzeň"), 1);
    const Texts a = all();
    // These names and texts stand inside longer lines, so every text is searched for the fragment
    // and not compared as a whole.
    for (const std::string& t : a) {
        EXPECT_EQ(t.find("Novák"), std::string::npos) << t;
        EXPECT_EQ(t.find("Veselá"), std::string::npos) << t;
        EXPECT_EQ(t.find("mimo hlavu"), std::string::npos) << t;
        EXPECT_EQ(t.find("splátka"), std::string::npos) << t;
    }
    // The two shapes of a dated line: an open end is printed as "do zaplacení", a closed one with
    // its last day.
    EXPECT_EQ(count("8,5 ‰ úrok z prodlení z 10 000,00 Kč od 1.1.2023 do zaplacení"), 1);
    EXPECT_EQ(count("0,05 % poplatek z 2 500,75 Kč od 1.2.2023 do 31.12.2023"), 1);
    EXPECT_EQ(count("Náklady exekuce 3 000,00 Kč"), 1);
    EXPECT_EQ(count("Jistina: 1 234,50 Kč"), 1);

    // Positions on the page (mm inside the margins): title 5 mm, the case band 25 mm, then the
    // cost, accessory and debtor lines of the case.
    struct Pos {
        const char* text;
        double x, y;
    } positions[] = {{"Export údajov do centrálnej evidencie Exekúcií ČR", 0, 0},
                     {"Ex číslo:", 0, 6},
                     {"1/24", 36, 6},
                     {"Správce spisu (Zodpovedný):", 72, 6},
                     {"Zeman", 110, 6},
                     {"Okresní soud v Chebu", 110, 10},
                     {"10.1.2024", 36, 14},
                     {"Jistina: 1 234,50 Kč", 0, 26},
                     {"8,5 ‰ úrok z prodlení z 10 000,00 Kč od 1.1.2023 do zaplacení", 0, 30},
                     {"Náklady exekuce 3 000,00 Kč", 0, 38},
                     {"Adam Petr r.č.: 750101/1234 IČO: ", 0, 42},
                     {"Adresa: Husova 1, 35002 Cheb", 0, 46},
                     {"Adresa: Náměstí 5, 30100 Plzeň", 0, 54},
                     {"3/24", 36, 59}};
    for (const Pos& p : positions) {
        SCOPED_TRACE(p.text);
        const PageItem* it = item(p.text);
        // Stops the test at the first text not found, as the next lines read through the pointer.
        // SCOPED_TRACE names the text in the failure.
        ASSERT_NE(it, nullptr);
        EXPECT_DOUBLE_EQ(it->xMm(), p.x);
        EXPECT_DOUBLE_EQ(it->yMm(), p.y);
    }
    // The line along the top of each case band, 190 mm long.
    int lines = 0;
    for (const PageItem& it : report.page(0).items())
        if (it.kind == PageItem::Kind::Line) {
            EXPECT_DOUBLE_EQ(it.wMm(), 190);
            // The first band starts under the 5 mm title. It takes 25 mm and is followed by seven
            // lines of 4 mm, so the second starts at 5 + 25 + 28 = 58 mm. Its texts sit 1 mm
            // lower, which is why "3/24" is expected at 59.
            EXPECT_TRUE(it.yMm() == 5 || it.yMm() == 58) << it.yMm();
            ++lines;
        }
    // Without the count, a page with no lines at all would pass the loop above.
    EXPECT_EQ(lines, 2);
}

TEST_F(Launch, OverviewListsEveryDueCaseWithTheFirstDebtorsAddressName) {
    const test::CaseDb db = casesDb();
    open(db);
    // The build shows its extent: the cases read, of the cases due.
    QStringList progress;
    // Replaces the fixture's handler, so it has to build and store the report itself: page() and
    // item() read that member.
    dialogs->onPreview = [&](ReportPreview& p) {
        auto* bar = p.findChild<QProgressBar*>("previewProgress");
        // Connected before the build starts, so that no change of the bar is missed. The text is
        // read at the moment of the signal.
        QObject::connect(bar, &QProgressBar::valueChanged,
                         [&progress, bar] { progress << bar->text(); });
        p.startBuilding();
        p.finishBuilding();
        report = p.report();
    };
    cxButton5Click(nullptr, dm);
    // Three cases give a single update, straight to the end, and not one for each case.
    EXPECT_EQ(progress, QStringList{"Spis 3 z 3"});
    ASSERT_EQ(report.pageCount(), 1);
    const Texts t = page(0);
    // Texts in printing order: the title, six headings, then six cells for each of three cases, 25
    // in all. An empty cell still counts as a text, so the columns of a row can be told by
    // position.
    const Texts expected = {"Prehľad spisov k exportu",
                            "Ex",
                            "Povinný",
                            "Istina",
                            "Stav",
                            "Poznámka",
                            "Správca",
                            "1/24",
                            "Adam Petr",
                            "1 234,50 Kč",
                            "probíhá",
                            "Pozn. 1",
                            "Zeman",
                            "2/24",
                            "",
                            "200,00 Kč",
                            "nová",
                            "",
                            "Adamová", // the debtor has no address row
                            "3/24",
                            "",
                            "300,00 Kč",
                            "probíhá",
                            "",
                            "Adamová"}; // no debtor passes the filter
    EXPECT_EQ(t, expected);
    const PageItem* header = item("Povinný");
    const PageItem* cell = item("Adam Petr");
    // Both are checked before the positions are read. The cell starts 5 mm below its heading, at
    // 12 against 7 mm.
    ASSERT_TRUE(header && cell);
    EXPECT_DOUBLE_EQ(header->xMm(), 14);
    EXPECT_DOUBLE_EQ(header->yMm(), 7);
    EXPECT_EQ(header->frame, FrameAll);
    EXPECT_EQ(header->hAlign, HAlign::Center);
    EXPECT_DOUBLE_EQ(cell->xMm(), 14);
    EXPECT_DOUBLE_EQ(cell->yMm(), 12);
    EXPECT_EQ(cell->vAlign, VAlign::Center);
    EXPECT_EQ(item("1 234,50 Kč")->hAlign, HAlign::Right);
}

TEST_F(Launch, FinishedCasesUseTheDetailedLayout) {
    const test::CaseDb db = casesDb();
    open(db);
    // Yes to the sort question; the sort is checked at the end, since one case alone cannot show
    // an order.
    dialogs->answer = true;
    cxButton4Click(nullptr, dm);
    EXPECT_EQ(caseNumbers(), (Texts{"5/24"}));
    EXPECT_EQ(count("30.6.2024"), 1);
    EXPECT_EQ(count("7 % úrok z 500,00 Kč od 1.5.2023 do 30.6.2024"), 1);
    EXPECT_EQ(dm.Register.filter(), kFinishedCasesFilter);
    EXPECT_EQ(dm.Register.sort(), "Zodpovedny, Poradie");
}

TEST_F(Launch, NoRowsGiveOnePageWithTheTitleOnly) {
    // The table holds a case, but one that no selection picks, so the reports run empty over a
    // table that is not.
    const test::CaseDb db(R"(INSERT INTO "Register" ("Číslo", "Poradie") VALUES ('9/24', 1);)");
    open(db);
    // Each button with the whole text of its page. The suspicious-debtor report keeps its column
    // headings even without rows, and its second text is taken from the layout itself.
    struct Case {
        void (*click)(QWidget*, data::TDM&);
        Texts texts;
    } cases[] = {
        {cxButton3Click, {"Export údajov do centrálnej evidencie Exekúcií ČR", todayText()}},
        {cxButton5Click, {"Prehľad spisov k exportu"}},
        {cxButton7Click,
         {"Prehľad spisov, kde je podozrenie na chybne zadaného povinného",
          frxZleSubjekty().title->texts[1].text, "Názov subjektu", "Rodné číslo", "Ex"}},
    };
    for (const Case& c : cases) {
        c.click(nullptr, dm);
        ASSERT_EQ(report.pageCount(), 1);
        EXPECT_EQ(page(0), c.texts);
    }
}

TEST_F(Launch, SuspiciousDebtorsAreReadAgainAtEachPress) {
    // Bílá Ema's number lacks the slash, and Mráz is listed although his has the form that later
    // clears her. Černý Jan's number is cut short, yet he must not appear, because his case 2/24
    // is archived.
    const test::CaseDb db(R"(
INSERT INTO "Register" ("Číslo", "Poradie", "Archivované") VALUES ('1/24', 1, 0), ('2/24', 2, 1);
INSERT INTO "Povinní" ("Ex číslo", "Názov subjektu", "HlavaII", "Poradie") VALUES
  ('1/24', 'Mráz ZAST. Karel', 1, 1), ('1/24', 'Bílá Ema', 1, 2), ('2/24', 'Černý Jan', 1, 1);
INSERT INTO "Adresy" ("Názov subjektu", "Rodné číslo") VALUES
  ('Mráz ZAST. Karel', '700101/1111'), ('Bílá Ema', '7051011234'), ('Černý Jan', '70010');
)");
    open(db);
    const std::string before = dm.Register.filter();
    cxButton7Click(nullptr, dm);
    // This button puts no sort question.
    EXPECT_EQ(asked(), 0);
    const Texts first = page(0);
    // Skips the title and headings, the same five texts that the report without rows prints. After
    // them come three texts a row: name, birth number, case.
    const Texts rows(first.begin() + 5, first.end());
    EXPECT_EQ(rows,
              (Texts{"Mráz ZAST. Karel", "700101/1111", "1/24", "Bílá Ema", "7051011234", "1/24"}));
    const PageItem* name = item("Bílá Ema");
    ASSERT_NE(name, nullptr);
    EXPECT_DOUBLE_EQ(name->xMm(), 1);
    // She is in the second row, which starts at 17 + 6 + 6 = 29 mm; the text sits 1 mm inside it.
    EXPECT_DOUBLE_EQ(name->yMm(), 17 + 6 + 6 + 1);

    // Changed in the database while the data module is open. A report over the rows of the first
    // press would still list her.
    db.exec(
        R"(UPDATE "Adresy" SET "Rodné číslo" = '705101/1234' WHERE "Názov subjektu" = 'Bílá Ema')");
    cxButton7Click(nullptr, dm);
    const Texts second = page(0);
    EXPECT_EQ(Texts(second.begin() + 5, second.end()),
              (Texts{"Mráz ZAST. Karel", "700101/1111", "1/24"}));
    // The query's dataset stays open after the report is done.
    EXPECT_TRUE(dm.ZleSubjekty.active());
    EXPECT_EQ(dm.Register.filter(), before); // the case table is left unchanged
}

TEST_F(Launch, CaseBlockThatDoesNotFitMovesToTheNextPage) {
    // Each case: 25 mm band + 10 cost lines of 4 mm = 65 mm. Page 277 mm, title 5 mm:
    // four blocks (265 mm) on the first page, the fifth moves whole to the second.
    std::string sql;
    // Six cases, so that the second page gets more than the block that was moved.
    for (int i = 1; i <= 6; ++i) {
        const std::string n = std::to_string(i) + "/24";
        sql += "INSERT INTO \"Register\" (\"Číslo\", \"Poradie\", \"PravMocUsneseni\") VALUES ('" +
               n + "', " + std::to_string(i) + ", '2024-01-01');\n";
        for (int k = 0; k < 10; ++k)
            sql += "INSERT INTO \"Predbežné trovy\" (\"Ex\", \"Úroková miera\", \"Text\", "
                   "\"HlavaII\", \"Od\") VALUES ('" +
                   n + "', " + std::to_string(k) + ", 'line" + std::to_string(k) +
                   "', 1, '2024-01-01');\n";
    }
    const test::CaseDb db(sql);
    open(db);
    cxButton3Click(nullptr, dm);
    ASSERT_EQ(report.pageCount(), 2);
    auto onPage = [&](int p) {
        Texts out;
        for (const std::string& t : page(p))
            if (t.size() == 4 && t.substr(1) == "/24")
                out.push_back(t);
        return out;
    };
    // A fifth block would end at 5 + 5 * 65 = 330 mm, well past the page's 277.
    EXPECT_EQ(onPage(0), (Texts{"1/24", "2/24", "3/24", "4/24"}));
    EXPECT_EQ(onPage(1), (Texts{"5/24", "6/24"}));
    const Texts second = page(1);
    // Two cases of ten cost lines. The blank before "line" is part of the search, as the text
    // follows the rate in the printed line.
    EXPECT_EQ(
        std::count_if(second.begin(), second.end(),
                      [](const std::string& t) { return t.find(" line") != std::string::npos; }),
        20);
    // The title is not repeated: the block starts at the top edge and its text 1 mm below, where
    // the first page has 5 + 1 = 6 mm.
    EXPECT_DOUBLE_EQ(item("5/24", 1)->yMm(), 1);
}

TEST_F(Launch, RefusedFilterOrQueryShowsNoPreview) {
    // A case table without "Archivované": the datasets open (they do not declare it), the
    // selection and the query refer to it.
    const test::CaseDb db = casesDb();
    db.exec(R"(ALTER TABLE "Register" DROP COLUMN "Archivované")");
    // Opened by hand, dataset by dataset. ZleSubjekty is not in the list, because its query names
    // the dropped column.
    dm.DATA.setPath(db.path());
    dm.DATA.open();
    for (data::Dataset* ds : std::initializer_list<data::Dataset*>{
             &dm.Register, &dm.Povinny, &dm.AdresaPov, &dm.Uroky, &dm.Prisl, &dm.NepPln})
        ds->open();
    // The first two are refused at the filter, the last at its query. That one leaves the case
    // filter alone, so the filter checked below is still the one the earlier presses set.
    for (auto click : {cxButton3Click, cxButton5Click, cxButton7Click}) {
        EXPECT_THROW(click(nullptr, dm), DatabaseError);
    }
    EXPECT_EQ(previews(), 0);
    EXPECT_EQ(dm.Register.filter(), kNewCasesFilter); // an applied filter stays applied
}

// Whatever modal window is open, closed so that a failing test does not hang.
void closeModal() {
    if (QWidget* w = QApplication::activeModalWidget())
        w->close();
}

// The real question box and the real modal preview, answered and closed from a timer.
TEST_F(Launch, RealQuestionBoxAndModalPreview) {
    const test::CaseDb db = casesDb();
    open(db);
    dialogs.reset();
    struct Case {
        const char* name;
        QMessageBox::StandardButton press; // NoButton: the box is closed
        const char* sort;
    } cases[] = {{"Yes", QMessageBox::Yes, "Zodpovedny, Poradie"},
                 {"No", QMessageBox::No, "Poradie"},
                 {"closed", QMessageBox::NoButton, "Poradie"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool sawBox = false, sawPreview = false;
        // Set before the click, which does not return while a window is open. The timer fires
        // inside the box's own event loop. The references it captures stay valid because this loop
        // body is still waiting in the click.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                ADD_FAILURE() << "no question box";
                return closeModal();
            }
            sawBox = true;
            EXPECT_EQ(box->windowTitle(), "Confirm");
            EXPECT_EQ(box->text(), QString::fromUtf8(kSortQuestionText));
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            // Closing the box without a button must count as No, so it gives the same sort as the
            // second case.
            if (c.press == QMessageBox::NoButton)
                box->reject();
            else
                box->button(c.press)->click();
            // Set once the box is answered, so that it fires in the event loop of the preview that
            // opens next.
            QTimer::singleShot(0, [&] {
                auto* preview = qobject_cast<ReportPreview*>(QApplication::activeModalWidget());
                if (!preview) {
                    ADD_FAILURE() << "no preview";
                    return closeModal();
                }
                sawPreview = true;
                EXPECT_TRUE(preview->windowState() & Qt::WindowMaximized);
                // Keeps handling events while the report is built, up to the wait's default limit;
                // the page count means something only after that.
                EXPECT_TRUE(QTest::qWaitFor([&] { return !preview->building(); }));
                EXPECT_EQ(preview->report().pageCount(), 1);
                // Ends the preview's event loop; without it the click would never return and the
                // test would hang.
                preview->action("closeAction")->trigger();
            });
        });
        cxButton5Click(nullptr, dm);
        // The flags show that both timers met their window; the checks inside them count only if
        // they ran.
        EXPECT_TRUE(sawBox);
        EXPECT_TRUE(sawPreview);
        EXPECT_EQ(dm.Register.sort(), c.sort);
    }
}

// The text of a PDF through the external pdftotext, which must be on the path. "-" sends it to
// standard output and -layout keeps the columns in place. If the tool cannot start, the result is
// empty and the checks on it fail.
QString pdfText(const std::string& file) {
    QProcess p;
    p.start("pdftotext", {"-layout", QString::fromStdString(file), "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).replace(QChar(0xA0), QChar(' '));
}

TEST_F(Launch, WriteReportSelectsBuildsAndWritesEachFormat) {
    const test::CaseDb db = casesDb();
    open(db);
    test::TempDir dir;
    // No question is asked here: the bool stands for its answer, true for the order by clerk,
    // false for Poradie alone.
    writeReport(dm, ReportKind::Short, true, ReportFormat::Pdf, dir.file("short.pdf"));
    const QString text = pdfText(dir.file("short.pdf"));
    EXPECT_LT(text.indexOf("2/24"), text.indexOf("1/24")); // by clerk
    EXPECT_TRUE(text.contains("Adam Petr"));
    writeReport(dm, ReportKind::Detailed, false, ReportFormat::Pdf, dir.file("detailed.pdf"));
    EXPECT_TRUE(pdfText(dir.file("detailed.pdf")).contains("do zaplacení"));
    EXPECT_EQ(dm.Register.sort(), "Poradie");
    writeReport(dm, ReportKind::Suspicious, false, ReportFormat::Xlsx, dir.file("s.xlsx"));
    writeReport(dm, ReportKind::Finished, false, ReportFormat::Rtf, dir.file("f.rtf"));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(dir.file("s.xlsx"))));
    // RTF is a text format, so the finished case's number can be looked for in the raw file.
    EXPECT_TRUE(test::readFile(dir.file("f.rtf")).find("5/24") != std::string::npos);
    // The directory does not exist, so the write must fail with an Error and leave no file behind.
    const std::string bad = dir.file("missing/out.pdf");
    EXPECT_THROW(writeReport(dm, ReportKind::Short, false, ReportFormat::Pdf, bad), Error);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(bad)));
}

} // namespace
} // namespace vindora::reports
