// The preview window, driven through its real widgets on the offscreen platform.
#include "reports/Layouts.h"
#include "reports/ReportEngine.h"
#include "reports/ReportPreview.h"

#include "data/Error.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <tuple>

namespace vindora::reports {
namespace {

using Row = MemoryReportSource::Row;

// A list of n rows in the suspicious-debtor layout: 42 rows on the first page, 45 on the next.
struct ListReport {
    explicit ListReport(int n) {
        for (int i = 0; i < n; ++i)
            rows.push_back({{"Názov subjektu", ReportValue::str("Subjekt " + std::to_string(i))},
                            {"Rodné číslo", ReportValue::str("800101123" + std::to_string(i % 10))},
                            {"Ex číslo", ReportValue::str(std::to_string(i) + "/24")}});
        source = std::make_unique<MemoryReportSource>(kFrxDBDataset1, rows);
        engine = std::make_unique<ReportEngine>(frxZleSubjekty(),
                                                std::vector<ReportDataSet*>{source.get()}, report);
        engine->start();
    }
    std::vector<Row> rows;
    std::unique_ptr<MemoryReportSource> source;
    PreparedReport report;
    std::unique_ptr<ReportEngine> engine;
};

// Answers the preview's file dialogs and records its error boxes.
struct Seams {
    Seams() {
        savedChooser = ReportPreview::fileChooser();
        savedError = ReportPreview::errorBox();
        ReportPreview::fileChooser() = [this](QWidget*, const QString&, const QString&, bool) {
            return nextFile;
        };
        ReportPreview::errorBox() = [this](QWidget*, const QString& m) { errors << m; };
    }
    ~Seams() {
        ReportPreview::fileChooser() = savedChooser;
        ReportPreview::errorBox() = savedError;
    }
    QString nextFile;
    QStringList errors;
    ReportPreview::FileChooser savedChooser;
    ReportPreview::ErrorBox savedError;
};

void trigger(ReportPreview& p, const char* name) {
    QAction* a = p.action(QLatin1String(name));
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
}

TEST(ReportPreview, OpensMaximizedAndModalAndShowsPagesWhileBuilding) {
    ListReport lr(300);
    ReportPreview p(lr.report);
    p.setBuilder([&] { return lr.engine->step(); });
    p.show();
    EXPECT_TRUE(p.isModal());
    EXPECT_TRUE(p.windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(p.outline()->isVisible()); // the outline is hidden at first
    p.startBuilding();
    // The first page is there and viewable while the rest is still being built.
    QTRY_VERIFY(p.report().pageCount() >= 2);
    EXPECT_TRUE(p.building() || lr.engine->done());
    QTRY_VERIFY(!p.building());
    EXPECT_EQ(p.report().pageCount(), 7);
    EXPECT_EQ(p.findChild<QLabel*>("pageCount")->text().trimmed(), "z 7");
}

TEST(ReportPreview, NavigationSearchZoomAndTools) {
    ListReport lr(300);
    ReportPreview p(lr.report);
    p.setBuilder([&] { return lr.engine->step(); });
    p.show();
    p.startBuilding();
    p.finishBuilding();
    auto* pageBox = p.findChild<QSpinBox*>("pageNumber");
    trigger(p, "lastPageAction");
    EXPECT_EQ(p.currentPage(), 6);
    EXPECT_EQ(pageBox->value(), 7);
    trigger(p, "priorPageAction");
    EXPECT_EQ(p.currentPage(), 5);
    trigger(p, "firstPageAction");
    trigger(p, "priorPageAction"); // stays on the first page
    EXPECT_EQ(p.currentPage(), 0);
    trigger(p, "nextPageAction");
    EXPECT_EQ(p.currentPage(), 1);
    pageBox->setValue(4);
    EXPECT_EQ(p.currentPage(), 3);

    // "Subjekt 2" is on the first page, "Subjekt 299" on the last; search wraps around.
    EXPECT_TRUE(p.findNext("subjekt 299"));
    EXPECT_EQ(p.hitPage(), 6);
    EXPECT_EQ(p.currentPage(), 6);
    EXPECT_TRUE(p.findNext("Subjekt 29"));
    EXPECT_EQ(p.hitPage(), 0);
    EXPECT_FALSE(p.findNext("nikde"));

    trigger(p, "zoom100Action");
    EXPECT_DOUBLE_EQ(p.zoomFactor(), 1.0);
    trigger(p, "zoomPageWidthAction");
    const double width = p.zoomFactor();
    trigger(p, "zoomWholePageAction");
    EXPECT_LT(p.zoomFactor(), width);
    trigger(p, "zoomTwoPagesAction");
    EXPECT_EQ(p.zoomMode(), ReportPreview::Zoom::TwoPages);
    trigger(p, "zoomToolAction");
    EXPECT_EQ(p.tool(), ReportPreview::Tool::Magnifier);
    const double before = p.zoomFactor();
    auto* canvas = p.findChild<QWidget*>("previewCanvas");
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_DOUBLE_EQ(p.zoomFactor(), before * 1.25);
    QTest::mouseClick(canvas, Qt::RightButton, {}, QPoint(60, 60));
    EXPECT_DOUBLE_EQ(p.zoomFactor(), before);
    trigger(p, "handToolAction");
    EXPECT_EQ(p.tool(), ReportPreview::Tool::Hand);
    trigger(p, "outlineAction");
    EXPECT_TRUE(p.outline()->isVisible());
    trigger(p, "fullScreenAction");
    EXPECT_TRUE(p.isFullScreen());
    trigger(p, "fullScreenAction");
    EXPECT_FALSE(p.isFullScreen());
    trigger(p, "closeAction");
    EXPECT_FALSE(p.isVisible());
}

TEST(ReportPreview, AddsAndDeletesPagesAndSetsMargins) {
    ListReport lr(100);
    ReportPreview p(lr.report);
    p.setBuilder([&] { return lr.engine->step(); });
    p.startBuilding();
    p.finishBuilding();
    ASSERT_EQ(p.report().pageCount(), 3);
    p.setCurrentPage(0);
    trigger(p, "addPageAction");
    EXPECT_EQ(p.report().pageCount(), 4);
    EXPECT_EQ(p.currentPage(), 1);
    EXPECT_TRUE(p.report().page(1).items().empty());
    trigger(p, "deletePageAction"); // the new, empty page
    trigger(p, "deletePageAction"); // the former second page
    ASSERT_EQ(p.report().pageCount(), 2);
    EXPECT_EQ(p.report().pageTexts(1)[3], "Subjekt 87"); // after the page header
    p.setMarginsMm({20, 15, 10, 10});
    EXPECT_EQ(p.report().margins(), (Margins{20, 15, 10, 10}));
}

TEST(ReportPreview, AFailingBuildClosesThePreviewAndKeepsTheError) {
    // Rows without the "Ex číslo" column: the first row band fails.
    MemoryReportSource broken(kFrxDBDataset1,
                              std::vector<Row>{{{"Názov subjektu", ReportValue::str("x")},
                                                {"Rodné číslo", ReportValue::str("y")}}});
    PreparedReport report;
    ReportEngine engine(frxZleSubjekty(), {&broken}, report);
    ReportPreview p(report);
    p.setBuilder([&] { return engine.step(); });
    QTimer::singleShot(5000, &p, [&] { p.done(2); }); // a guard, never reached when it works
    p.startBuilding();
    EXPECT_EQ(p.exec(), QDialog::Rejected);
    ASSERT_TRUE(p.buildError());
    EXPECT_THROW(std::rethrow_exception(p.buildError()), Error);
}

TEST(ReportPreview, PrintsEveryPageOrTheChosenRange) {
    QTemporaryDir dir;
    ListReport lr(300);
    ReportPreview p(lr.report);
    p.setBuilder([&] { return lr.engine->step(); });
    p.startBuilding();
    for (auto [from, to, pages] : {std::tuple{0, 0, 7}, std::tuple{2, 3, 2}}) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString file = dir.filePath(QStringLiteral("print%1.pdf").arg(from));
        printer.setOutputFileName(file);
        p.printTo(printer, from, to); // finishes the build first
        QProcess info;
        info.start("pdfinfo", {file});
        info.waitForFinished();
        EXPECT_TRUE(
            QString::fromUtf8(info.readAllStandardOutput())
                .contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))));
    }
}

TEST(ReportPreview, SavesAndOpensBuiltReportsAndRefusesDamagedFiles) {
    QTemporaryDir dir;
    Seams seams;
    ListReport lr(100);
    ReportPreview p(lr.report);
    p.setBuilder([&] { return lr.engine->step(); });
    p.startBuilding();
    seams.nextFile = dir.filePath("list.vrp");
    trigger(p, "saveAction"); // finishes the build first
    ASSERT_TRUE(seams.errors.isEmpty()) << seams.errors.join('\n').toStdString();
    const PreparedReport saved = p.report();

    PreparedReport other;
    ReportPreview q(other);
    trigger(q, "openAction");
    EXPECT_TRUE(q.report() == saved);
    EXPECT_EQ(q.report().pageCount(), 3);

    QFile damaged(dir.filePath("damaged.vrp"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    QFile good(seams.nextFile);
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    damaged.write(good.readAll().left(300));
    damaged.close();
    seams.nextFile = damaged.fileName();
    trigger(q, "openAction");
    ASSERT_EQ(seams.errors.size(), 1);
    EXPECT_TRUE(seams.errors[0].contains("damaged.vrp")) << seams.errors[0].toStdString();
    EXPECT_TRUE(q.report() == saved); // the shown report is kept
}

TEST(ReportPreview, ExportToAnUnwritableTargetShowsTheErrorAndLeavesNothing) {
    QTemporaryDir dir;
    Seams seams;
    ListReport lr(10);
    ReportPreview p(lr.report);
    p.setBuilder([&] { return lr.engine->step(); });
    p.startBuilding();
    const QString target = dir.filePath("missing/folder/out");
    for (const char* action : {"exportXlsxAction", "exportXlsxSingleAction", "exportRtfAction",
                               "exportPdfAction", "quickPdfAction", "saveAction"}) {
        SCOPED_TRACE(action);
        seams.errors.clear();
        seams.nextFile = target;
        trigger(p, action);
        EXPECT_EQ(seams.errors.size(), 1);
        EXPECT_FALSE(QFile::exists(target));
    }
    // A target that is a folder is refused and the folder stays as it was.
    QDir(dir.path()).mkdir("folder.pdf");
    seams.errors.clear();
    seams.nextFile = dir.filePath("folder.pdf");
    trigger(p, "quickPdfAction");
    EXPECT_EQ(seams.errors.size(), 1);
    EXPECT_TRUE(QFileInfo(seams.nextFile).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

} // namespace
} // namespace vindora::reports
