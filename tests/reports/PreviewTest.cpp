// The preview window, driven through its real widgets on the offscreen platform.
#include "reports/Layouts.h"
#include "reports/ReportEngine.h"
#include "reports/ReportExport.h"
#include "reports/ReportPreview.h"

#include "data/Error.h"
#include "tests/support/qt/RecordingDialogs.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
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

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <tuple>

namespace vindora::reports {
namespace {

using Row = MemoryReportSource::Row;

// A list of n rows in the suspicious-debtor layout: 42 rows on the first page, 45 on the next.
struct ListReport {
    // The rows are numbered from 0 and the third column of the birth number cycles through ten
    // endings, so a test can find a row by its name. With 42 rows on the first page and 45 on the
    // following ones, 300 rows give 7 pages: 42 + 5 x 45 = 267, and the last 33 start the seventh.
    explicit ListReport(int n) {
        for (int i = 0; i < n; ++i)
            rows.push_back({{"Názov subjektu", ReportValue::str("Subjekt " + std::to_string(i))},
                            {"Rodné číslo", ReportValue::str("800101123" + std::to_string(i % 10))},
                            {"Ex číslo", ReportValue::str(std::to_string(i) + "/24")}});
        source = std::make_unique<MemoryReportSource>(kFrxDBDataset1, rows);
        // The engine gets the bare address of the source and writes its pages into report, so
        // neither may be replaced or moved while it is still being stepped.
        engine = std::make_unique<ReportEngine>(frxZleSubjekty(),
                                                std::vector<ReportDataSet*>{source.get()}, report);
        engine->start();
    }
    // Members are destroyed in reverse order of declaration: the engine goes first, then the
    // report and the source it was given. Keep engine last.
    std::vector<Row> rows;
    std::unique_ptr<MemoryReportSource> source;
    PreparedReport report;
    std::unique_ptr<ReportEngine> engine;
};

// A preview of a list of n rows, built to the end.
struct BuiltPreview {
    // The preview is constructed on lr.report, so lr has to be declared before p; the order of the
    // members below decides this, not the order of this initializer list.
    explicit BuiltPreview(int n) : lr(n), p(lr.report) {
        // The builder captures this, which stays valid because the struct holds a widget and so
        // can be neither copied nor moved.
        p.setBuilder([this] { return lr.engine->step(); });
        p.startBuilding();
        // Runs the remaining steps before returning, so a test can rely on the final page count
        // without waiting for events.
        p.finishBuilding();
    }
    ListReport lr;
    ReportPreview p;
};

// The ASSERT ends only this helper, not the calling test. QAction::trigger() does nothing on a
// disabled action, so a test that expects an effect also shows that the action was enabled. The
// connected work runs before the call returns; when it opens a modal dialog, whatever answers that
// dialog must be set up beforehand.
void trigger(ReportPreview& p, const char* name) {
    QAction* a = p.action(QLatin1String(name));
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
}

TEST(ReportPreview, OpensMaximizedAndModalAndShowsPagesWhileBuilding) {
    ListReport lr(300);
    ReportPreview p(lr.report);
    // The engine writes into the same report that the preview shows, so each step of the builder
    // makes its new pages visible without handing them over.
    p.setBuilder([&] { return lr.engine->step(); });
    p.show();
    EXPECT_TRUE(p.isModal());
    EXPECT_TRUE(p.windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(p.outline()->isVisible()); // the outline is hidden at first
    p.startBuilding();
    // The first page is there and viewable while the rest is still being built.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.report().pageCount() >= 2; }));
    // A fast machine may have finished all 7 pages by now, so both outcomes are accepted: still
    // building with the busy cursor, or an engine that reports it is done.
    if (p.building()) {
        EXPECT_EQ(p.cursor().shape(), Qt::BusyCursor);
    } else {
        EXPECT_TRUE(lr.engine->done());
    }
    // Waiting processes events, which lets the build go on in its slices; finishBuilding() would
    // hide whether it can end by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.building(); }));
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
    // Pages are counted from 0 in currentPage() and hitPage(), but from 1 in the page box, so the
    // last of 7 pages is 6 here and 7 in the box.
    EXPECT_EQ(p.currentPage(), 6);
    EXPECT_EQ(pageBox->value(), 7);
    trigger(p, "priorPageAction");
    EXPECT_EQ(p.currentPage(), 5);
    trigger(p, "firstPageAction");
    trigger(p, "priorPageAction"); // stays on the first page
    EXPECT_EQ(p.currentPage(), 0);
    trigger(p, "nextPageAction");
    EXPECT_EQ(p.currentPage(), 1);
    // The box works in both directions: a value set in it moves the preview, 4 in the box being
    // page index 3.
    pageBox->setValue(4);
    EXPECT_EQ(p.currentPage(), 3);

    // "Subjekt 2" is on the first page, "Subjekt 299" on the last; search wraps around.
    EXPECT_TRUE(p.findNext("subjekt 299"));
    EXPECT_EQ(p.hitPage(), 6);
    EXPECT_EQ(p.currentPage(), 6);
    // The previous hit was row 299, the last row of the last page, so nothing follows it and the
    // search starts again at the top. Row 29 is among the 42 rows of page 0 and is met before rows
    // 290 to 299, which contain the same text.
    EXPECT_TRUE(p.findNext("Subjekt 29"));
    EXPECT_EQ(p.hitPage(), 0);
    // A text that occurs on no page must end the search after one round instead of wrapping
    // forever.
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
    // The magnifier multiplies the zoom by 1.25 on a left click and divides by it on a right
    // click, so one of each returns to this value.
    const double before = p.zoomFactor();
    auto* canvas = p.findChild<QWidget*>("previewCanvas");
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_DOUBLE_EQ(p.zoomFactor(), before * 1.25);
    QTest::mouseClick(canvas, Qt::RightButton, {}, QPoint(60, 60));
    EXPECT_DOUBLE_EQ(p.zoomFactor(), before);
    trigger(p, "handToolAction");
    EXPECT_EQ(p.tool(), ReportPreview::Tool::Hand);
    // isVisible() is true only for a widget whose window is shown too, which is why this test
    // calls show() before it checks the outline.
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
    vindora::test::RecordingDialogs seams; // "Zmazať stranu" asks, and is answered Yes
    ListReport lr(100);
    ReportPreview p(lr.report);
    p.setBuilder([&] { return lr.engine->step(); });
    p.startBuilding();
    p.finishBuilding();
    // 100 rows fill 42 + 45 + 13, which makes three pages starting at rows 0, 42 and 87.
    ASSERT_EQ(p.report().pageCount(), 3);
    p.setCurrentPage(0);
    trigger(p, "addPageAction");
    EXPECT_EQ(p.report().pageCount(), 4);
    // The new page goes in after the current one and becomes current itself, so it has index 1 and
    // the old second page moves to index 2.
    EXPECT_EQ(p.currentPage(), 1);
    EXPECT_TRUE(p.report().page(1).items().empty());
    trigger(p, "deletePageAction"); // the new, empty page
    trigger(p, "deletePageAction"); // the former second page
    // Of the four pages the blank one and the one starting at row 42 are gone. Both questions name
    // page 2, because after the first deletion the next page moved up into the same place.
    ASSERT_EQ(p.report().pageCount(), 2);
    EXPECT_EQ(seams.questions(),
              QStringList({"Naozaj chcete zmazať stranu 2? Zmazanú stranu nemožno obnoviť.",
                           "Naozaj chcete zmazať stranu 2? Zmazanú stranu nemožno obnoviť."}));
    // No keeps the page.
    seams.answer = false;
    // Still on index 1. The count stays at 2, and the check below finds row 87 there, the start of
    // the former third page.
    trigger(p, "deletePageAction");
    EXPECT_EQ(p.report().pageCount(), 2);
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
    // It closes the dialog with 2, which differs from QDialog::Rejected, so a build that fails to
    // close the preview ends as a failed expectation instead of a test that hangs in exec().
    QTimer::singleShot(5000, &p, [&] { p.done(2); }); // a guard, never reached when it works
    p.startBuilding();
    // exec() blocks until something closes the dialog, so Rejected here means that the failed
    // build did it.
    EXPECT_EQ(p.exec(), QDialog::Rejected);
    // An ASSERT, because rethrowing a null exception_ptr on the next line would be undefined
    // behaviour.
    ASSERT_TRUE(p.buildError());
    EXPECT_THROW(std::rethrow_exception(p.buildError()), Error);
}

TEST(ReportPreview, PrintsEveryPageOrTheChosenRange) {
    QTemporaryDir dir;
    ListReport lr(300);
    ReportPreview p(lr.report);
    p.setBuilder([&] { return lr.engine->step(); });
    p.startBuilding();
    // A range of 0 to 0 stands for the whole report. Otherwise the bounds count from 1 and both
    // are included, so 2 to 3 prints two pages.
    for (auto [from, to, pages] : {std::tuple{0, 0, 7}, std::tuple{2, 3, 2}}) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // The name takes the first page of the range, giving print0.pdf and print2.pdf, so the
        // second round cannot pass by reading the first round's file.
        const QString file = dir.filePath(QStringLiteral("print%1.pdf").arg(from));
        printer.setOutputFileName(file);
        p.printTo(printer, from, to); // finishes the build first
        QProcess info;
        // The page count is read by the external program pdfinfo, which must be on the path. If it
        // cannot start, the output is empty and the expectation fails.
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
    // nextFile is the path that the replaced file chooser hands back. It stays set, so the open
    // action further down reads the very file saved here.
    seams.nextFile = dir.filePath("list.vrp");
    trigger(p, "saveAction"); // finishes the build first
    // texts() collects the messages shown to the user; when it is not empty, its content is
    // printed as the reason of the failure.
    ASSERT_TRUE(seams.texts().isEmpty()) << seams.texts().join('\n').toStdString();
    const PreparedReport saved = p.report();

    PreparedReport other;
    // This preview has no builder and starts from an empty report, so whatever it shows after the
    // open action came from the file.
    ReportPreview q(other);
    trigger(q, "openAction");
    EXPECT_TRUE(q.report() == saved);
    EXPECT_EQ(q.report().pageCount(), 3);

    QFile damaged(dir.filePath("damaged.vrp"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    QFile good(seams.nextFile);
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    // The first 300 bytes keep the genuine beginning of the file, so it is refused for being cut
    // short and not for looking like another format.
    damaged.write(good.readAll().left(300));
    // QFile buffers its writes; closing it puts the bytes on disk before the open action reads
    // them.
    damaged.close();
    seams.nextFile = damaged.fileName();
    trigger(q, "openAction");
    // Exactly one message, and an ASSERT because the next line reads element 0.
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
    // Neither folder exists, so the target cannot be opened, whichever extension an action adds to
    // the name.
    const QString target = dir.filePath("missing/folder/out");
    for (const char* action : {"exportXlsxAction", "exportXlsxSingleAction", "exportRtfAction",
                               "exportPdfAction", "quickPdfAction", "saveAction"}) {
        SCOPED_TRACE(action);
        // Clearing the recorded messages on each round makes the count of 1 belong to this action
        // alone.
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
    // Hidden files are listed as well, so a temporary file with a leading dot would be noticed.
    // The folder itself does not count, since only files are asked for.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

#ifndef _WIN32
// A full disk made by a POSIX file-size limit.
TEST(ReportPreview, PrintingToAFileThatCannotBeWrittenWholeFailsAndLeavesNothing) {
    QTemporaryDir dir;
    // The report is built before the limit is set. RLIMIT_FSIZE applies to each file that the
    // process writes, so a later build could fail in a place this test is not about.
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
    // Only the soft limit is lowered. The hard limit stays as it was, because a process without
    // privileges could not raise it again afterwards.
    limited.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &limited);
    std::string message;
    try {
        p.printTo(printer);
    } catch (const Error& e) {
        message = e.what();
    }
    // The limit and the signal handler belong to the whole process, so both are put back before
    // the expectations, whose output may itself go to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousSignal);
    // The message has to name the target file as well as the reason.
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
    // A maximized window keeps the size the screen gives it; the normal state lets the resize
    // calls below take effect.
    p.setWindowState(Qt::WindowNoState);
    p.show();
    // A maximized window on a 1366 x 768 screen at 150 % (911 logical pixels), then on a
    // 1024 x 768 screen at 100 %, less its frame.
    for (const int width : {905, 1000}) {
        p.resize(width, 700);
        // The toolbars are laid out again when the resize events are processed; without this the
        // check would see the previous width.
        QApplication::processEvents();
        for (QToolBar* bar : p.findChildren<QToolBar*>()) {
            // Nothing goes behind the overflow button.
            auto* more = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
            // Qt shows this extension button when the actions of a toolbar do not fit. It may be
            // missing altogether, so a null pointer is accepted too.
            EXPECT_TRUE(!more || !more->isVisible())
                << bar->objectName().toStdString() << " at " << width << " needs "
                << bar->layout()->sizeHint().width();
        }
    }
    // Checks one control at the width of 1000 left by the loop above; the narrower width is
    // covered only by the overflow check. The ASSERT leaves just this lambda, so the remaining
    // controls are still examined.
    auto inView = [&](QWidget* w, const char* what) {
        ASSERT_NE(w, nullptr) << what;
        EXPECT_TRUE(w->isVisible()) << what;
        // The control's rectangle is translated into the coordinates of the window, so that a
        // nested control cut off by the window's edge is found even though isVisible() is still
        // true for it.
        const QRect r(w->mapTo(&p, QPoint(0, 0)), w->size());
        EXPECT_TRUE(p.rect().contains(r)) << what;
        // A control can lie in view and yet be squeezed until its content no longer fits, which
        // the minimum size hint reveals.
        EXPECT_GE(w->width(), w->minimumSizeHint().width()) << what;
    };
    for (const char* name : {"firstPageAction", "priorPageAction", "nextPageAction",
                             "lastPageAction", "closeAction", "printAction", "zoomToolAction"}) {
        QAction* a = p.action(QLatin1String(name));
        ASSERT_NE(a, nullptr) << name;
        QWidget* button = nullptr;
        // The objects associated with an action include the toolbar as well as the button made for
        // it, so the tool button is picked out by its type.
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
    // When the variable is set, its value is the file that receives a picture of the window. The
    // size goes back to 1000 x 700 afterwards, so the click below meets the same layout with or
    // without the picture.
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
    // The button was pressed with the mouse and the action was not triggered directly, so this
    // also shows that the button in view is connected. 300 rows end on page index 6.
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
    // The cursor, the visibility and the text are noted at the moment of each change, because
    // exportTo() runs to its end before it returns and all three are back to normal by then.
    QObject::connect(bar, &QProgressBar::valueChanged, [&] {
        // overrideCursor() is null when no override is set, hence the check before its shape is
        // read.
        const QCursor* c = QApplication::overrideCursor();
        seen << QStringLiteral("%1 %2 %3")
                    .arg(c && c->shape() == Qt::WaitCursor ? "wait" : "no-wait")
                    .arg(bar->isVisible() ? "shown" : "hidden")
                    .arg(bar->text());
    });
    p.exportTo(dir.filePath("list.pdf"), "pdf");
    ASSERT_FALSE(seen.isEmpty());

    // The first change already has to show the full state: the wait cursor, the visible bar, and
    // page 1 of the 7 pages that 300 rows fill.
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
        // Four names come without an extension and get the one of their format, while "d.pdf"
        // already has it and must not become "d.pdf.pdf".
        seams.nextFile = dir.filePath(name);
        trigger(p, action);
        EXPECT_TRUE(QFile::exists(dir.filePath(file))) << file;
    }
    EXPECT_TRUE(seams.texts().isEmpty()) << seams.texts().join('\n').toStdString();
    // Saving under "r" must produce r.vrp only, with no second file under the bare name.
    EXPECT_FALSE(QFile::exists(dir.filePath("r")));

    trigger(p, "zoomPageWidthAction");
    auto* scroll = p.findChild<QScrollArea*>("previewScroll");
    auto* canvas = p.findChild<QWidget*>("previewCanvas");
    const double before = p.zoomFactor();
    trigger(p, "outlineAction");
    // The outline takes its room from the pages when the layout runs; the width mode can refit
    // only after that resize event has arrived.
    QApplication::processEvents();
    EXPECT_LT(p.zoomFactor(), before);
    // The page still fits the narrower room: no horizontal scrolling.
    EXPECT_LE(canvas->width(), scroll->viewport()->width());
}

// Runs each step on the next modal dialog that opens (or comes back), from inside its own modal
// loop, as a user answers it; a dialog left open at the end is closed, so no test waits on it.
class ModalSteps : public QObject {
public:
    using Step = std::function<void(QWidget*)>;
    // The timer has to be started before the action that opens the dialog, since that call blocks
    // until the dialog closes. The dialog's own event loop keeps timers running, so the steps are
    // carried out from within it.
    explicit ModalSteps(std::vector<Step> steps) : m_steps(std::move(steps)) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
    }
    // Counts the steps handed out. Dialogs closed because no step was left for them are not
    // included.
    std::size_t done() const { return m_next; }

private:
    // A step is due when the active modal widget differs from the last one seen. If a chooser
    // opens a question and the question closes, the chooser is active again and gets the next
    // step, although it already had one. The same dialog staying open only counts the ticks.
    void tick() {
        QWidget* m = QApplication::activeModalWidget();
        // 500 ticks of 10 ms make the 5 seconds. The count starts again after the close, so a
        // dialog that refuses to close is reported and closed again.
        if (m && m == m_last && ++m_waited > 500) {
            // A guard: a step that did not close its dialog in 5 s has failed.
            ADD_FAILURE() << "a dialog stayed open: " << m->metaObject()->className();
            m_waited = 0;
            m->close();
            return;
        }
        if (!m || m == m_last)
            return;
        m_waited = 0;
        m_last = m;
        // From a call of its own: a step's dialog may open another one and wait in its loop,
        // which must not hold this timer.
        QPointer<QWidget> dialog(m);
        // When the steps have run out, a further dialog is simply closed, and m_next stays as it
        // is.
        Step step =
            m_next < m_steps.size() ? m_steps[m_next++] : Step([](QWidget* d) { d->close(); });
        // The lambda holds its own copy of the step and a guarded pointer to the dialog, which may
        // be deleted before the call comes. With this as context, nothing runs once the ModalSteps
        // object is gone.
        QTimer::singleShot(0, this, [dialog, step] {
            if (dialog)
                step(dialog);
        });
    }
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    int m_waited = 0;
    // A QPointer becomes null when its dialog is deleted, so a new dialog that happens to get the
    // same address is not taken for the old one.
    QPointer<QWidget> m_last;
    QTimer m_timer;
};

// A file that cannot be opened gives an empty array, the same as an empty file, so comparisons
// need some expected content to be meaningful.
QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces whatever the file held, and closes it on return, so the bytes are on disk for the
// action that follows. The ASSERT ends only this helper.
void writeFile(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(ReportPreview, ANameTypedWithoutItsExtensionDoesNotReplaceAFileUnasked) {
    QTemporaryDir dir;
    BuiltPreview built(10);
    ReportPreview& p = built.p;
    const QByteArray earlier("an earlier report of 3 pages");
    // Through the real file dialog: the user types "r" where "r.pdf" exists and answers the
    // replace question No, then cancels; then again, answering Yes.
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "Yes" : "No");
        // Written again for each round, so both answers start from the same existing file.
        writeFile(dir.filePath("r.pdf"), earlier);
        QString question;
        // With No, the chooser comes back after the question and the third step presses Escape in
        // it. With Yes, the chooser is finished and the third step is never used; it goes with
        // steps at the end of the round.
        ModalSteps steps({[&](QWidget* chooser) {
                              auto* edit = chooser->findChild<QLineEdit*>("fileNameEdit");
                              ASSERT_NE(edit, nullptr);
                              // Typed whole (keys one by one would open the completer).
                              edit->setText(dir.filePath("r"));
                              QTest::keyClick(edit, Qt::Key_Return);
                          },
                          [&](QWidget* box) {
                              auto* mb = qobject_cast<QMessageBox*>(box);
                              ASSERT_NE(mb, nullptr);
                              question = mb->text();
                              QTest::mouseClick(
                                  mb->button(replace ? QMessageBox::Yes : QMessageBox::No),
                                  Qt::LeftButton);
                          },
                          [&](QWidget* chooser) { QTest::keyClick(chooser, Qt::Key_Escape); }});
        trigger(p, "quickPdfAction");
        // The user typed "r", so finding "r.pdf" in the question shows that the extension was
        // added before the check for an existing file.
        EXPECT_TRUE(question.contains("r.pdf")) << question.toStdString();
        if (replace)
            EXPECT_TRUE(contents(dir.filePath("r.pdf")).startsWith("%PDF"));
        else
            EXPECT_EQ(contents(dir.filePath("r.pdf")), earlier);
        EXPECT_FALSE(QFile::exists(dir.filePath("r")));
    }

    // Through the seam, for every format: a chooser that hands back the name without the
    // extension is asked about the name with it.
    vindora::test::RecordingDialogs seams;
    for (auto [action, extension] :
         {std::tuple{"saveAction", "vrp"}, std::tuple{"quickPdfAction", "pdf"},
          std::tuple{"exportXlsxAction", "xlsx"}, std::tuple{"exportRtfAction", "rtf"}}) {
        SCOPED_TRACE(action);
        const QString target = dir.filePath(QStringLiteral("s.%1").arg(extension));
        writeFile(target, earlier);
        seams.clear();
        // The chooser returns "s" while the existing file is "s.vrp", "s.pdf" and so on, so only a
        // check made on the completed name can find it.
        seams.nextFile = dir.filePath("s");
        seams.answer = false;
        trigger(p, action);
        EXPECT_EQ(seams.lastChoice().suffix, extension);
        // One question per action, and an ASSERT because element 0 is read next.
        ASSERT_EQ(seams.questions().size(), 1);
        EXPECT_EQ(seams.questions()[0],
                  QStringLiteral("Súbor \"%1\" už existuje. Chcete ho nahradiť?")
                      .arg(QDir::toNativeSeparators(target)));
        EXPECT_EQ(contents(target), earlier);
        seams.answer = true;
        // The same action again, now answered Yes: the file must change, and without an error
        // message.
        trigger(p, action);
        EXPECT_NE(contents(target), earlier);
        EXPECT_TRUE(seams.texts().isEmpty()) << seams.texts().join('\n').toStdString();
    }
}

TEST(ReportPreview, DeletingAPageAsksWithNoAsTheDefault) {
    // No replaced dialogs here: the real message box opens, because its default button is what
    // this test is about.
    BuiltPreview built(100);
    ReportPreview& p = built.p;
    p.show();
    p.setCurrentPage(1);
    QString question;
    bool noIsDefault = false;
    ModalSteps steps({[&](QWidget* box) {
        auto* mb = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(mb, nullptr);
        question = mb->text();
        // Read while the box is open, since its buttons cannot be asked for after the action has
        // returned.
        noIsDefault = mb->defaultButton() == mb->button(QMessageBox::No);
        // Return presses the default button.
        QTest::keyClick(mb, Qt::Key_Return);
    }});
    trigger(p, "deletePageAction");
    EXPECT_EQ(steps.done(), 1u);
    EXPECT_EQ(question, "Naozaj chcete zmazať stranu 2? Zmazanú stranu nemožno obnoviť.");
    EXPECT_TRUE(noIsDefault);
    // 100 rows make three pages, and Return on the default button leaves all of them in place.
    EXPECT_EQ(p.report().pageCount(), 3);
}

// The preview shown and active, as a user meets it, with the focus on the pages.
void showActive(ReportPreview& p) {
    p.setWindowState(Qt::WindowNoState);
    p.show();
    p.resize(1000, 700);
    p.activateWindow();
    // Keys go to the focus widget, which is set only in an active window. When activation fails,
    // this ASSERT ends the helper but not the calling test.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
    // The focus is put on the pages because a control such as the page box would use keys like
    // Home and End for itself.
    p.findChild<QWidget*>("previewScroll")->setFocus();
    QApplication::processEvents();
}

TEST(ReportPreview, EveryToolbarControlIsReachedByTabAndNamed) {
    BuiltPreview built(300);
    ReportPreview& p = built.p;
    showActive(p);
    QList<QWidget*> controls;
    for (QToolBar* bar : p.findChildren<QToolBar*>())
        for (QAction* a : bar->actions())
            if (QWidget* w = bar->widgetForAction(a);
                w && w->isVisible() && !qobject_cast<QLabel*>(w) && !a->isSeparator())
                controls << w;
    // Guards against an empty or short list, with which the loops below would pass without having
    // examined much.
    ASSERT_GE(controls.size(), 25);
    QSet<QWidget*> reached;
    // Tab is pressed at most three times as often as there are controls, 75 times for 25. The
    // limit ends the loop when the focus is caught somewhere, and the missing controls then fail
    // below.
    for (int i = 0; i < 3 * controls.size() && reached.size() < controls.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    for (QWidget* w : controls) {
        SCOPED_TRACE(w->objectName().toStdString() + " " + w->accessibleName().toStdString());
        EXPECT_TRUE(reached.contains(w));
        EXPECT_FALSE(w->accessibleName().isEmpty());
    }
    // Named for what they do, not by their glyphs.
    auto nameOf = [&](const char* action) {
        // An action that has no widget in any toolbar gives an empty name, which then fails the
        // comparison.
        QAction* a = p.action(QLatin1String(action));
        for (QToolBar* bar : p.findChildren<QToolBar*>())
            if (QWidget* w = bar->widgetForAction(a))
                return w->accessibleName();
        return QString();
    };
    EXPECT_EQ(nameOf("firstPageAction"), "Prvá strana");
    EXPECT_EQ(nameOf("nextPageAction"), "Nasledujúca strana");
    EXPECT_EQ(nameOf("zoomOutAction"), "Zmenšiť");
    EXPECT_EQ(p.findChild<QSpinBox*>("pageNumber")->accessibleName(), "Číslo strany");
}

TEST(ReportPreview, KeysPageZoomSearchAndLeaveFullScreenBeforeClosing) {
    vindora::test::RecordingDialogs seams; // the save chooser, cancelled
    seams.onPreview = nullptr;
    BuiltPreview built(300);
    ReportPreview& p = built.p;
    showActive(p);
    auto* pageBox = p.findChild<QSpinBox*>("pageNumber");
    // To the focused control, as the keyboard sends it.
    auto key = [&p](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget* to = QApplication::focusWidget();
        EXPECT_NE(to, nullptr) << "no focus for key " << k;
        QTest::keyClick(to ? to : &p, Qt::Key(k), m);
    };
    key(Qt::Key_PageDown);
    EXPECT_EQ(p.currentPage(), 1);
    // Page 1 to 2 and back to 1: Page Up is tested from a page where it can really move.
    key(Qt::Key_PageDown);
    key(Qt::Key_PageUp);
    EXPECT_EQ(p.currentPage(), 1);
    key(Qt::Key_End);
    EXPECT_EQ(p.currentPage(), 6);
    EXPECT_EQ(pageBox->value(), 7);
    key(Qt::Key_Home);
    EXPECT_EQ(p.currentPage(), 0);
    key(Qt::Key_PageUp); // stays on the first page
    EXPECT_EQ(p.currentPage(), 0);

    const double zoom = p.zoomFactor();
    key(Qt::Key_Plus, Qt::ControlModifier);
    // Compared with a tolerance, because multiplying and dividing by 1.25 need not give back
    // exactly the same floating-point value.
    EXPECT_NEAR(p.zoomFactor(), zoom * 1.25, 1e-9);
    key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_NEAR(p.zoomFactor(), zoom, 1e-9);

    key(Qt::Key_F, Qt::ControlModifier);
    auto* find = p.findChild<QLineEdit*>("findEdit");
    EXPECT_EQ(QApplication::focusWidget(), find);
    QTest::keyClicks(find, "subjekt 299");
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(p.hitPage(), 6);
    EXPECT_EQ(p.currentPage(), 6);
    // Home and End in the search box move in its text, not through the pages.
    QTest::keyClick(find, Qt::Key_Home);
    EXPECT_EQ(find->cursorPosition(), 0);
    EXPECT_EQ(p.currentPage(), 6);

    key(Qt::Key_S, Qt::ControlModifier);
    // The title shows which chooser was opened. No file name was set for it, so it counts as
    // cancelled and nothing is saved.
    EXPECT_EQ(seams.choosers(), QStringList{"Uložiť report"});
    // Ctrl+P opens the print dialog; it is cancelled.
    bool printDialog = false;
    {
        // Kept in a block of its own, so the timer stops once the print dialog is dealt with and
        // cannot close a later one.
        ModalSteps steps({[&](QWidget* dlg) {
            printDialog = qobject_cast<QPrintDialog*>(dlg) != nullptr;
            dlg->close();
        }});
        key(Qt::Key_P, Qt::ControlModifier);
    }
    EXPECT_TRUE(printDialog);
    // Back in the preview (the window manager activates it), the focus is where it was.
    p.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
    EXPECT_EQ(QApplication::focusWidget(), find);

    trigger(p, "fullScreenAction");
    ASSERT_TRUE(p.isFullScreen());
    // The first Escape only leaves full screen and the second closes the preview; the focus is
    // still in the search box, so the key has to get past it.
    key(Qt::Key_Escape);
    EXPECT_FALSE(p.isFullScreen());
    EXPECT_TRUE(p.isVisible());
    key(Qt::Key_Escape);
    EXPECT_FALSE(p.isVisible());
}

TEST(ReportPreview, ThePageBoxShowsThePageInViewWhenTheOutlineComesAndGoes) {
    BuiltPreview built(300);
    ReportPreview& p = built.p;
    showActive(p);
    auto* pageBox = p.findChild<QSpinBox*>("pageNumber");
    for (const char* zoom : {"zoomPageWidthAction", "zoomWholePageAction", "zoomTwoPagesAction"}) {
        SCOPED_TRACE(zoom);
        trigger(p, zoom);
        trigger(p, "outlineAction"); // shown
        QApplication::processEvents();
        // Index 2 is a page in the middle, so a jump to either end would be noticed after the room
        // changes.
        p.setCurrentPage(2);
        // The outline is visible on entry, so the first pass hides it and the second shows it
        // again; the page must hold in both directions.
        for (int i = 0; i < 2; ++i) {
            trigger(p, "outlineAction");
            QApplication::processEvents();
            EXPECT_EQ(p.currentPage(), 2);
            EXPECT_EQ(pageBox->value(), 3);
            // currentPage() and the box tell which page is recorded, while pageInView() tells
            // which one the scrolled area shows. They must agree.
            EXPECT_EQ(p.pageInView(), 2);
        }
        p.resize(800, 600);
        QApplication::processEvents();
        EXPECT_EQ(pageBox->value(), 3);
        p.resize(1000, 700);
        QApplication::processEvents();
        EXPECT_EQ(pageBox->value(), 3);
        // The outline is hidden again, so the next zoom mode starts from the same state.
        if (p.outline()->isVisible())
            trigger(p, "outlineAction");
    }
}

TEST(ReportPreview, RemembersTheZoomAndStartsFilesInTheFolderUsedLastWithASuggestedName) {
    QTemporaryDir dir;
    vindora::test::RecordingDialogs seams;
    {
        BuiltPreview first(10);
        // Each preview ends with its block before the next one is made, so the zoom can reach the
        // next only by being stored outside the object.
        trigger(first.p, "zoomTwoPagesAction");
    }
    {
        BuiltPreview second(10);
        EXPECT_EQ(second.p.zoomMode(), ReportPreview::Zoom::TwoPages);
        // Zooming by a factor leaves the fitted mode, so the next preview has to start in Custom
        // instead of TwoPages.
        second.p.zoomBy(1.25);
    }
    BuiltPreview built(10);
    ReportPreview& p = built.p;
    EXPECT_EQ(p.zoomMode(), ReportPreview::Zoom::Custom);

    seams.nextFile = dir.filePath("x.pdf");
    // This export makes dir the folder used last; the two choosers below are expected to start
    // there.
    trigger(p, "quickPdfAction");
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    // An empty name makes the chooser behave as cancelled, yet the path it was to start from is
    // still recorded.
    seams.nextFile.clear();
    trigger(p, "exportRtfAction");
    EXPECT_EQ(seams.lastChoice().startPath,
              dir.filePath("Prehľad spisov, kde je podozrenie na chybne zadaného povinného " + day +
                           ".rtf"));
    trigger(p, "openAction");
    // Opening starts in the same folder but suggests no file name, as only a file to be written
    // needs one.
    EXPECT_EQ(seams.lastChoice().startPath, dir.path());
    EXPECT_FALSE(seams.lastChoice().save);
}

TEST(ReportPreview, BuildingShowsCasesReadOfCasesAndACancelStopsIt) {
    QTemporaryDir dir;
    vindora::test::RecordingDialogs seams;
    // 42 rows and 444 further pages of 45 would hold 20022, so 20000 rows need 445 pages.
    ListReport lr(20000); // 445 pages
    ReportPreview p(lr.report);
    // A page takes a millisecond, as on a slow database: the build outlasts its first slice.
    p.setBuilder(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return lr.engine->step();
        },
        [&] {
            // The second function gives the progress bar its numbers, the rows read and the rows
            // in all, and so the bar counts cases during the build and not pages.
            return std::pair{lr.engine->rowsRead(), lr.engine->rowsTotal()};
        });
    showActive(p);
    auto* bar = p.findChild<QProgressBar*>("previewProgress");
    auto* cancel = p.findChild<QPushButton*>("cancelButton");
    p.startBuilding();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.report().pageCount() >= 3; }));
    // Checked before the cancel, since the rest of the test means nothing once the build has ended
    // by itself.
    ASSERT_TRUE(p.building());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 20000);
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(bar->text(), QStringLiteral("Spis %1 z 20000").arg(bar->value()));
    ASSERT_TRUE(cancel->isVisible());
    // The click takes effect at once: building() is false on the next line, with no events
    // processed in between.
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(p.building());
    // A stopped build and a finished one both make building() false; complete() tells them apart.
    EXPECT_FALSE(p.complete());
    const int pages = p.report().pageCount();
    EXPECT_LT(pages, 445);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->text().startsWith("Zostavovanie zrušené: spis ")) << bar->text().toStdString();
    QApplication::processEvents();
    EXPECT_EQ(p.report().pageCount(), pages); // it stays stopped
    // A page may not be deleted from a report that is only partly built.
    EXPECT_FALSE(p.action("deletePageAction")->isEnabled());

    // Exporting needs the whole report: the build goes on, and a cancel of that leaves nothing.
    seams.nextFile = dir.filePath("cancelled.pdf");
    // Queued before the action, because trigger() returns only when the export has ended. The
    // click is delivered while the resumed build processes events.
    QTimer::singleShot(0, cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
    trigger(p, "quickPdfAction");
    EXPECT_FALSE(p.complete());
    // A cancel is the user's own choice, so it brings no error message.
    EXPECT_TRUE(seams.texts().isEmpty()) << seams.texts().join('\n').toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Printing stays available on the unfinished report, since the build can be taken up again
    // when the whole of it is needed.
    EXPECT_TRUE(p.action("printAction")->isEnabled());
}

TEST(ReportPreview, ACancelledExportOrPrintLeavesNoFile) {
    QTemporaryDir dir;
    vindora::test::RecordingDialogs seams;
    BuiltPreview built(300);
    ReportPreview& p = built.p;
    showActive(p);
    auto* cancel = p.findChild<QPushButton*>("cancelButton");
    QStringList progress;
    auto* bar = p.findChild<QProgressBar*>("previewProgress");
    // Collects the texts of the progress bar, which later prove that the work had begun before it
    // was cancelled.
    QObject::connect(bar, &QProgressBar::valueChanged, [&] { progress << bar->text(); });
    for (const char* action :
         {"quickPdfAction", "exportXlsxAction", "exportXlsxSingleAction", "exportRtfAction"}) {
        SCOPED_TRACE(action);
        progress.clear();
        seams.nextFile = dir.filePath("out");
        // Escape, as a user presses it while the work runs.
        QTimer::singleShot(0, &p,
                           [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); });
        trigger(p, action);
        EXPECT_TRUE(p.isVisible()); // Escape cancelled the work, not the preview
        // The folder is empty again after each round, hidden files included, so neither a partial
        // target nor a temporary file is left behind.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        EXPECT_TRUE(seams.texts().isEmpty()) << seams.texts().join('\n').toStdString();
        ASSERT_FALSE(progress.isEmpty());
        // Page 1 of 7 was announced, so Escape stopped an export that was under way and not one
        // that had never begun.
        EXPECT_EQ(progress.first(), "Strana 1 z 7");
    }
    const QString file = dir.filePath("print.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    QTimer::singleShot(0, cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
    // Called directly, printTo() reports a cancel by throwing ReportCancelled, whereas the actions
    // above end without a message.
    EXPECT_THROW(p.printTo(printer), ReportCancelled);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

} // namespace
} // namespace vindora::reports
