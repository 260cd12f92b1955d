// The preview window, driven through its real widgets on the offscreen platform.
#include "reports/Layouts.h"
#include "reports/ReportEngine.h"
#include "reports/ReportPreview.h"

#include "data/Error.h"
#include "tests/support/qt/RecordingDialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <cstring>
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

// A preview of a list of n rows, built to the end.
struct BuiltPreview {
    explicit BuiltPreview(int n) : lr(n), p(lr.report) {
        p.setBuilder([this] { return lr.engine->step(); });
        p.startBuilding();
        p.finishBuilding();
    }
    ListReport lr;
    ReportPreview p;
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
    if (p.building()) {
        EXPECT_EQ(p.cursor().shape(), Qt::BusyCursor);
    } else {
        EXPECT_TRUE(lr.engine->done());
    }
    QTRY_VERIFY(!p.building());
    EXPECT_EQ(p.cursor().shape(), Qt::ArrowCursor);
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
    vindora::test::RecordingDialogs seams;
    ListReport lr(100);
    ReportPreview p(lr.report);
    p.setBuilder([&] { return lr.engine->step(); });
    p.startBuilding();
    seams.nextFile = dir.filePath("list.vrp");
    trigger(p, "saveAction"); // finishes the build first
    ASSERT_TRUE(seams.texts().isEmpty()) << seams.texts().join('\n').toStdString();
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
    ASSERT_EQ(seams.texts().size(), 1);
    EXPECT_TRUE(seams.texts()[0].contains("damaged.vrp")) << seams.texts()[0].toStdString();
    EXPECT_TRUE(q.report() == saved); // the shown report is kept
}

TEST(ReportPreview, ExportToAnUnwritableTargetShowsTheErrorAndLeavesNothing) {
    QTemporaryDir dir;
    vindora::test::RecordingDialogs seams;
    ListReport lr(10);
    ReportPreview p(lr.report);
    p.setBuilder([&] { return lr.engine->step(); });
    p.startBuilding();
    const QString target = dir.filePath("missing/folder/out");
    for (const char* action : {"exportXlsxAction", "exportXlsxSingleAction", "exportRtfAction",
                               "exportPdfAction", "quickPdfAction", "saveAction"}) {
        SCOPED_TRACE(action);
        seams.clear();
        seams.nextFile = target;
        trigger(p, action);
        EXPECT_EQ(seams.texts().size(), 1);
        EXPECT_FALSE(QFile::exists(target));
    }
    // A target that is a folder is refused and the folder stays as it was.
    QDir(dir.path()).mkdir("folder.pdf");
    seams.clear();
    seams.nextFile = dir.filePath("folder.pdf");
    trigger(p, "quickPdfAction");
    EXPECT_EQ(seams.texts().size(), 1);
    EXPECT_TRUE(QFileInfo(seams.nextFile).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

#ifndef _WIN32
// A full disk made by a POSIX file-size limit.
TEST(ReportPreview, PrintingToAFileThatCannotBeWrittenWholeFailsAndLeavesNothing) {
    QTemporaryDir dir;
    BuiltPreview built(300);
    ReportPreview& p = built.p;
    const QString file = dir.filePath("print.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    // A disk that fills up after 4 KiB, as a file-size limit makes it.
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &limited);
    std::string message;
    try {
        p.printTo(printer);
    } catch (const Error& e) {
        message = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousSignal);
    EXPECT_NE(message.find(file.toStdString()), std::string::npos) << message;
    // The system's reason in the user's language, never "Unknown error".
    EXPECT_NE(message.find(std::strerror(EFBIG)), std::string::npos) << message;
    EXPECT_EQ(message.find("Unknown"), std::string::npos) << message;
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}
#endif

TEST(ReportPreview, AtATypicalScreenWidthEveryNavigationControlStaysInView) {
    BuiltPreview built(300);
    ReportPreview& p = built.p;
    p.setWindowState(Qt::WindowNoState);
    p.show();
    p.resize(1000, 700); // a maximized window on a 1024 x 768 screen, less its frame
    QApplication::processEvents();
    for (QToolBar* bar : p.findChildren<QToolBar*>()) {
        // Nothing goes behind the overflow button.
        auto* more = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
        EXPECT_TRUE(!more || !more->isVisible()) << bar->objectName().toStdString();
    }
    auto inView = [&](QWidget* w, const char* what) {
        ASSERT_NE(w, nullptr) << what;
        EXPECT_TRUE(w->isVisible()) << what;
        const QRect r(w->mapTo(&p, QPoint(0, 0)), w->size());
        EXPECT_TRUE(p.rect().contains(r)) << what;
        EXPECT_GE(w->width(), w->minimumSizeHint().width()) << what;
    };
    for (const char* name : {"firstPageAction", "priorPageAction", "nextPageAction",
                             "lastPageAction", "closeAction", "printAction", "zoomToolAction"}) {
        QAction* a = p.action(QLatin1String(name));
        ASSERT_NE(a, nullptr) << name;
        QWidget* button = nullptr;
        for (QObject* o : a->associatedObjects())
            if (auto* tb = qobject_cast<QToolButton*>(o))
                button = tb;
        inView(button, name);
    }
    inView(p.findChild<QSpinBox*>("pageNumber"), "page number");
    inView(p.findChild<QLabel*>("pageCount"), "page count");
    auto* find = p.findChild<QLineEdit*>("findEdit");
    inView(find, "search box");
    EXPECT_GE(find->width(), 120);
    if (!qEnvironmentVariableIsEmpty("VINDORA_SCREENSHOT_PREVIEW")) {
        p.resize(1024, 740);
        QApplication::processEvents();
        p.grab().save(qEnvironmentVariable("VINDORA_SCREENSHOT_PREVIEW"));
        p.resize(1000, 700);
        QApplication::processEvents();
    }
    // And they work from there.
    QTest::mouseClick(
        qobject_cast<QWidget*>(p.action("lastPageAction")->associatedObjects().constLast()),
        Qt::LeftButton);
    EXPECT_EQ(p.currentPage(), 6);
}

TEST(ReportPreview, LongWorkShowsTheWaitCursorAndTheProgressWithThePageCount) {
    QTemporaryDir dir;
    BuiltPreview built(300);
    ReportPreview& p = built.p;
    p.show();
    auto* bar = p.findChild<QProgressBar*>("previewProgress");
    ASSERT_NE(bar, nullptr);
    QStringList seen;
    QObject::connect(bar, &QProgressBar::valueChanged, [&] {
        const QCursor* c = QApplication::overrideCursor();
        seen << QStringLiteral("%1 %2 %3")
                    .arg(c && c->shape() == Qt::WaitCursor ? "wait" : "no-wait")
                    .arg(bar->isVisible() ? "shown" : "hidden")
                    .arg(bar->text());
    });
    p.exportTo(dir.filePath("list.pdf"), "pdf");
    ASSERT_FALSE(seen.isEmpty());

    EXPECT_EQ(seen.first(), "wait shown Strana 1 z 7");
    // Afterwards: the ordinary cursor, and no progress.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(bar->isVisible());
}

TEST(ReportPreview, SavedAndExportedFilesGetTheirExtensionAndTheOutlineRefitsThePage) {
    QTemporaryDir dir;
    vindora::test::RecordingDialogs seams;
    ListReport lr(10);
    ReportPreview p(lr.report);
    p.setBuilder([&] { return lr.engine->step(); });
    p.setWindowState(Qt::WindowNoState);
    p.show();
    p.resize(1000, 700);
    p.startBuilding();
    for (auto [action, name, file] :
         {std::tuple{"saveAction", "r", "r.vrp"}, std::tuple{"quickPdfAction", "q", "q.pdf"},
          std::tuple{"exportXlsxAction", "x", "x.xlsx"},
          std::tuple{"exportRtfAction", "t", "t.rtf"},
          std::tuple{"exportPdfAction", "d.pdf", "d.pdf"}}) {
        seams.nextFile = dir.filePath(name);
        trigger(p, action);
        EXPECT_TRUE(QFile::exists(dir.filePath(file))) << file;
    }
    EXPECT_TRUE(seams.texts().isEmpty()) << seams.texts().join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("r")));

    trigger(p, "zoomPageWidthAction");
    auto* scroll = p.findChild<QScrollArea*>("previewScroll");
    auto* canvas = p.findChild<QWidget*>("previewCanvas");
    const double before = p.zoomFactor();
    trigger(p, "outlineAction");
    QApplication::processEvents();
    EXPECT_LT(p.zoomFactor(), before);
    // The page still fits the narrower room: no horizontal scrolling.
    EXPECT_LE(canvas->width(), scroll->viewport()->width());
}

} // namespace
} // namespace vindora::reports
