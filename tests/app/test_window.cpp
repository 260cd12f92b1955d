// The main window for real: the offscreen platform, real widgets, real clicks and keys.
#include "app/Fonts.h"
#include "data/Error.h"
#include "export/Windows1250.h"
#include "reports/Dialogs.h"
#include "tests/app/WindowFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#if VINDORA_TEST_SQLITE
#include <sqlite3.h>
#endif
#include <thread>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#if VINDORA_HAVE_REPORTS
#include "data/Unit2.h"
#include "reports/Launchers.h"
#include "reports/ReportLayout.h"
#include "reports/ReportPreview.h"
#endif

using vindora::app::Fonts;
using MessageBoxKind = vindora::test::RecordingDialogs::Kind;
using vindora::test::WindowFixture;

namespace {

// Two new cases, one completion due, one archived case with both flags set.
const char* const kCases = R"sql(
INSERT INTO "Register" ("Číslo", "Poradie", "Poverenie vydal", "PravMocUsneseni", "Archivované",
                        "CEENAR", "CEEUK", "Dátum ukončenia") VALUES
  ('1/24', 1, 'Okresní soud v Chebu', '2024-01-10', 0, 0, 0, NULL),
  ('2/24', 2, 'Okresní soud v Chebu', '2024-02-10', 0, 0, 0, NULL),
  ('3/24', 3, 'Krajský soud v Brně', '2024-02-10', 0, 1, 0, '2024-05-01'),
  ('4/24', 4, 'Krajský soud v Brně', '2023-02-10', 1, 1, 1, '2024-05-01');
)sql";

// The memo starts with this line, so the expected logs below begin with it too.
const QString kFirstLine = QStringLiteral("Výstupný protokol exportu údajov do CEE");

// Expected log bytes are built with the program's own converter. A character that the code page
// does not have becomes a question mark instead of an error.
QByteArray cp1250(const QString& text) {
    return QByteArray::fromStdString(
        vindora::cee::toWindows1250(text.toStdString(), vindora::cee::Unmappable::QuestionMark));
}

// Each kind of control keeps its text under a different accessor. Grids and lists match none of
// the casts and give an empty string, which layout() does not compare.
QString controlText(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    if (auto* m = qobject_cast<const QPlainTextEdit*>(w))
        return m->toPlainText();
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    return {};
}

// Number of rows of "Register" whose flag is anything but a stored false.
qlonglong flagsNotFalse(const WindowFixture& f) {
    // NULL is tested for by name because NULL <> 0 is not true in SQL, and such a row would go
    // uncounted. Rows are counted, not flags: 4/24 has both set and adds one, so kCases starts at
    // 2.
    return f
        .query(R"(SELECT count(*) FROM "Register" WHERE "CEENAR" IS NULL OR "CEENAR" <> 0
                      OR "CEEUK" IS NULL OR "CEEUK" <> 0)")[0][0]
        .toLongLong();
}

} // namespace

class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void windowAndFonts();
    void fitsTheScreen();
    void tabOrder();
    void buttonLook();
    void errorReachingEventLoopIsShown();
    void countersRightAligned();
    void closeWithoutOperationWritesFirstLine();
    void typedTextIsSaved();
    void logWriteFailureKeepsWindowOpen();
    void bailiffNumberSavedOnLeavingEdit();
    void flagReset();
    void flagResetRealQuestionBox();
    void exportRunHoldsOffTheWindow();
    void exportRunShowsEveryCaseAndPaintsOnceAFrame();
    void flagResetFailure();
    void flagResetOnALockedDatabase();
#if VINDORA_HAVE_REPORTS
    void reportButtons();
#endif
    void databaseOpenFailureEndsProgram();
    void startupErrorKeepsWindow();
    void keysDuringExportRunLeaveTheBailiffNumber();
    void focusedButtonShowsItAndReturnPressesIt();
    void windowTitlesAreTheWindowsOwn();
    void rolledBackRunShowsTheCountersDueAgain();
#if VINDORA_HAVE_REPORTS
    void operationsAfterStoppedStartupSayWhy();
#endif
#ifdef VINDORA_EXPORT_PROGRAM
    void anExportBesideTheWindowsChangesNothing();
    void theWindowsExportBesideAnotherChangesNothing();
#endif
};

void TestWindow::layout_data() {
    // The column names and types must match the QFETCH lines in layout(), since the values are
    // looked up by name when the test runs.
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry"); // width -1: sized to its text
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("verdana"); // otherwise Tahoma

    struct Row {
        const char* name;
        const char* parent;
        QRect geometry;
        const char* text;
        int px;
        bool bold;
        bool verdana;
    };
    // A width of -1 marks a label that is sized to its text. layout() then checks the position and
    // that the text fits, but no exact size, as that depends on the font in use.
    auto at = [](int x, int y) { return QRect(x, y, -1, -1); };
    // Positions are relative to the parent named in the row. The group boxes stack without gaps:
    // 28 + 45 = 73, 73 + 82 = 155, 155 + 131 = 286. Memo1 ends at 510 + 57 = 567, the height of
    // the window, so changing one height moves everything below it.
    const Row rows[] = {
        {"Label1",
         "Form1",
         {0, 0, 440, 28},
         "Pomocou tohto programu vyexportujete všetky údaje zo systému Tavrex2007 do CEE.",
         12,
         false,
         true},
        {"GroupBox1", "Form1", {0, 28, 440, 45}, "Číslo exekútora", 12, false, false},
        {"GroupBox4",
         "Form1",
         {0, 73, 440, 82},
         "Zámena súdov tak aby zodpovedali číselníku",
         9,
         true,
         true},
        {"GroupBox2",
         "Form1",
         {0, 155, 440, 131},
         "Export nových exekúcií, odkladov a zastavení exekúcií",
         9,
         true,
         true},
        {"GroupBox3", "Form1", {0, 286, 440, 191}, "Export ukončených exkúcií", 9, true, true},
        {"cxButton2", "Form1", {2, 483, 123, 25}, "Zruš info o odoslaní", 12, false, false},
        {"CheckBox1", "Form1", {135, 486, 127, 17}, "Priebežne ukladať", 12, false, false},
        {"cxButton1", "Form1", {306, 480, 127, 25}, "Spusti export údajov", 12, false, false},
        {"Memo1",
         "Form1",
         {0, 510, 440, 57},
         "Výstupný protokol exportu údajov do CEE",
         12,
         false,
         false},
        {"Label2", "GroupBox1", at(8, 18), "Ak ste si nezadali vaše číslo zadajte ho sem: ", 12,
         false, false},
        {"Edit1", "GroupBox1", {272, 14, 147, 22}, "092", 12, false, false},
        {"DBGrid1", "GroupBox4", {4, 14, 170, 63}, "", 9, true, true},
        {"cxButton6", "GroupBox4", {176, 29, 85, 25}, "< Aktualizuj <", 9, true, true},
        {"ListBox1", "GroupBox4", {264, 12, 170, 65}, "", 9, true, true},
        {"Label3",
         "GroupBox2",
         {8, 14, 292, 24},
         "Program vyexportuje všetky tie exkúcie, ktoré ešte neboli exportované a ktoré spĺňajú "
         "tieto podmienky:",
         9,
         false,
         true},
        {"Label4", "GroupBox2", at(24, 42),
         "1. Exekúcia má zadaný dátum nabytí právní moci usnesení", 9, false, true},
        {"Label5", "GroupBox2", at(24, 56), "2. Exekúcia nie je v archíve.", 9, false, true},
        {"Label8", "GroupBox2", at(25, 73), "Počet exekucí k exportu:", 9, false, true},
        {"cxButton7", "GroupBox2", {158, 103, 102, 25}, "Chybné subjekty", 9, true, true},
        {"cxButton5", "GroupBox2", {262, 102, 75, 25}, "Report", 9, true, true},
        {"cxButton3", "GroupBox2", {338, 102, 97, 25}, "Podrobný report", 9, true, true},
        {"Label10",
         "GroupBox3",
         {8, 14, 359, 24},
         "Program vyexportuje všetky tie exekúcie, ktoré neboli vyexportované a ktoré spĺňajú "
         "tieto podmienky:",
         9,
         false,
         true},
        {"Label11", "GroupBox3", at(22, 40), "1. Majú zadaný dátum ukončenia exekúcie.", 9, false,
         true},
        {"Label12", "GroupBox3", at(22, 54), "2. Boli exportované ako nové exekúcie.", 9, false,
         true},
        {"Label13", "GroupBox3", at(10, 70),
         "Pri exporte sa nastaví \"typ dokumentu\" podľa textu zadaného v stave spisu.", 9, false,
         true},
        {"Label14", "GroupBox3", at(22, 84),
         "Ak stav spisu obsahuje text \"vylou\", nastaví sa typ na 1301", 9, false, true},
        {"Label15", "GroupBox3", at(22, 96),
         "Ak stav spisu obsahuje text \"zastav\",  nastaví sa typ na 1302", 9, false, true},
        {"Label16", "GroupBox3", at(22, 108),
         "Ak stav spisu obsahuje text \"vymo\", nastaví sa typ na 1303", 9, false, true},
        {"Label17", "GroupBox3", at(23, 120),
         "Ak stav spisu obsahuje text \"změn\", nastaví sa typ na 1304", 9, false, true},
        {"Label6", "GroupBox3", at(23, 132),
         "Ak stav spisu obsahuje text \"odkla\" a \"exekutorem\", nastaví sa typ na 1404", 9, false,
         true},
        {"Label7", "GroupBox3", at(23, 144),
         "Ak stav spisu obsahuje text \"zast\" a \"exekutorem\", nastaví sa typ na 1405", 9, false,
         true},
        {"Label18", "GroupBox3", at(5, 173), "Počet exekucí k exportu:", 9, false, true},
        {"cxButton4", "GroupBox3", {295, 162, 139, 25}, "Zobraz vybrané údaje", 9, true, true},
    };
    for (const Row& r : rows) {
        // The row name is also the object name of the control: layout() uses the current tag to
        // find the widget.
        QTest::newRow(r.name) << QString::fromLatin1(r.parent) << r.geometry
                              << QString::fromUtf8(r.text) << r.px << r.bold << r.verdana;
    }
}

// Whether the screen holds the whole window at its own size (the minimal platform of the tests
// under wine has a screen of 240x320).
static bool fitsWhole(const QWidget& form) {
    const QSize screen = form.screen()->availableGeometry().size();
    return screen.width() >= 440 && screen.height() >= 567;
}

void TestWindow::layout() {
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    QFETCH(bool, verdana);

    WindowFixture f(kCases);
    if (!fitsWhole(f.form()))
        QSKIP("the screen is smaller than the window, which scrolls its form (fitsTheScreen)");
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    auto* w = f.form().findChild<QWidget*>(name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(w->parentWidget()->objectName(), parent);
    QCOMPARE(w->pos(), geometry.topLeft());
    if (geometry.width() >= 0) {
        QCOMPARE(w->size(), geometry.size());
    } else {
        // Sized to its text: all of it shows.
        QVERIFY(w->width() >= w->fontMetrics().horizontalAdvance(text));
    }
    if (!text.isEmpty()) {
        QCOMPARE(controlText(w), text);
    }
    QCOMPARE(w->font().pixelSize(), pixelSize);
    QCOMPARE(w->font().bold(), bold);
    QCOMPARE(QFontInfo(w->font()).family(),
             verdana ? Fonts::verdanaFamily() : Fonts::tahomaFamily());
    if (auto* l = qobject_cast<QLabel*>(w)) {
        QCOMPARE(l->palette().color(QPalette::WindowText), QColor(Qt::black));
    }
}

void TestWindow::windowAndFonts() {
    WindowFixture f(kCases);
    auto& form = f.form();
    if (!fitsWhole(form))
        QSKIP("the screen is smaller than the window, which scrolls its form (fitsTheScreen)");
    QCOMPARE(form.windowTitle(), QStringLiteral("Vindora 6.7"));
    QCOMPARE(form.size(), QSize(440, 567));
    QCOMPARE(form.minimumSize(), QSize(440, 567));
    QCOMPARE(form.maximumSize(), QSize(440, 567));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(form.palette().color(QPalette::Window), QColor(223, 231, 238));
    QCOMPARE(form.font().pixelSize(), 12);
    QCOMPARE(QFontInfo(form.font()).family(), Fonts::tahomaFamily());
    const QRect screen = form.screen()->availableGeometry();
    QVERIFY(qAbs(form.frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(form.frameGeometry().center().y() - screen.center().y()) <= 1);

    // Every font the window really draws with holds every Czech and Slovak letter.
    for (QWidget* w : form.findChildren<QWidget*>()) {
        QVERIFY2(Fonts::hasAllLetters(w->font()), qPrintable(w->objectName()));
    }
    // Without Tahoma the log says so once, naming the package that brings it.
    QCOMPARE(Fonts::missingTahomaLine(QStringLiteral("Tahoma")), QString());
    QCOMPARE(Fonts::missingTahomaLine(QStringLiteral("DejaVu Sans")),
             QStringLiteral("Písmo Tahoma chýba, okno ho nahrádza písmom DejaVu Sans: prináša ho "
                            "balík fonts-wine."));
    QCOMPARE(f.memoLines().count(Fonts::missingTahomaLine(Fonts::tahomaFamily())),
             Fonts::tahomaFamily() == QStringLiteral("Tahoma") ? 0 : 1);
    qInfo("fonts used: Tahoma -> %s, Verdana -> %s",
          qPrintable(QFontInfo(Fonts::tahoma(12)).family()),
          qPrintable(QFontInfo(Fonts::verdana(9, true)).family()));
    QCOMPARE(form.Label9->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    QCOMPARE(form.Label19->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    QVERIFY(!form.CheckBox1->isChecked());
    QCOMPARE(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(form.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(!form.Memo1->isReadOnly());
    for (QFrame* frame : std::initializer_list<QFrame*>{form.DBGrid1, form.ListBox1, form.Memo1}) {
        QCOMPARE(frame->frameStyle(), QFrame::Box | QFrame::Plain); // flat
    }

    if (!qEnvironmentVariableIsEmpty("VINDORA_SCREENSHOT")) {
        form.grab().save(qEnvironmentVariable("VINDORA_SCREENSHOT"));
    }
}

// The whole frame on the screen's available area. ctest runs this also at QT_SCALE_FACTOR 1.5
// and 2.5, where the screen is too short, and then too narrow, for the form: the window is as
// large as the screen holds, and the form scrolls, by the wheel and to whatever control the
// focus reaches.
void TestWindow::fitsTheScreen() {
    WindowFixture f(kCases);
    auto& form = f.form();
    const QRect available = form.screen()->availableGeometry();
    const QRect frame = form.frameGeometry();
    QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("frame %1,%2 %3x%4 on %5x%6")
                                                       .arg(frame.x())
                                                       .arg(frame.y())
                                                       .arg(frame.width())
                                                       .arg(frame.height())
                                                       .arg(available.width())
                                                       .arg(available.height())));
    auto* down = form.findChild<QScrollBar*>(QStringLiteral("FormScrollBar"));
    auto* across = form.findChild<QScrollBar*>(QStringLiteral("FormHScrollBar"));
    QVERIFY(down && across);
    const QSize frameSize = frame.size() - form.size();
    if (available.width() >= 440 + frameSize.width() &&
        available.height() >= 567 + frameSize.height()) {
        QVERIFY(form.devicePixelRatioF() < 1.5); // the scaled runs reach the scrolling
        QCOMPARE(form.size(), QSize(440, 567));
        QVERIFY(!down->isVisible() && !across->isVisible());
        return;
    }
    // The part of the form in view, and the bars that scroll the rest into it.
    const int viewWidth = down->isVisible() ? down->x() : form.width();
    const int viewHeight = across->isVisible() ? across->y() : form.height();
    QCOMPARE(down->isVisible(), viewHeight < 567);
    QCOMPARE(across->isVisible(), viewWidth < 440);
    QCOMPARE(down->maximum(), down->isVisible() ? 567 - viewHeight : down->maximum());
    QCOMPARE(across->maximum(), across->isVisible() ? 440 - viewWidth : across->maximum());
    if (!qEnvironmentVariableIsEmpty("VINDORA_SCREENSHOT_SCALED")) {
        form.grab().save(qEnvironmentVariable("VINDORA_SCREENSHOT_SCALED"));
    }
    // In view: whole, or from its top-left corner where it is larger than the view.
    auto shown = [&](QWidget* w) {
        const QRect r(w->mapTo(&form, QPoint(0, 0)), w->size());
        auto fits = [](int start, int size, int view) {
            return start >= 0 && (start + size <= view || (size > view && start == 0));
        };
        return fits(r.left(), r.width(), viewWidth) && fits(r.top(), r.height(), viewHeight);
    };
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(shown(form.cxButton1)); // where the focus starts
    // The focus brings each control into view: the log box at the bottom, then on by Tab to
    // the court tool at the top, and its list at the right.
    form.CheckBox1->setFocus(Qt::TabFocusReason);
    QVERIFY(shown(form.CheckBox1));
    form.Memo1->setFocus(Qt::TabFocusReason);
    QVERIFY(shown(form.Memo1));
    for (QWidget* next : std::initializer_list<QWidget*>{form.CheckBox1, form.DBGrid1,
                                                         form.cxButton6, form.ListBox1}) {
        QTest::keyClick(form.windowHandle(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
        QVERIFY2(shown(next), qPrintable(next->objectName()));
    }
    // The controls keep their places in the form as it scrolls, and the wheel scrolls it.
    down->setValue(0);
    across->setValue(0);
    QCOMPARE(form.Label1->pos(), QPoint(0, 0));
    if (down->isVisible()) {
        const QPointF at(20, 20);
        QWheelEvent wheel(at, form.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&form, &wheel);
        QVERIFY(down->value() > 0);
    }
    across->setValue(across->maximum());
    QCOMPARE(form.Label1->pos(), QPoint(-across->value(), -down->value()));
    QCOMPARE(form.Memo1->pos(), QPoint(-across->value(), 510 - down->value()));
}

void TestWindow::tabOrder() {
    WindowFixture f(kCases);
    auto& form = f.form();
    form.activateWindow();
    // Focus is only real in an active window, so the key presses must wait for the activation.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.cxButton1->setFocus();
    // Twelve presses give thirteen names. The last one is the first again, which shows that the
    // chain is closed.
    const QStringList expected = {"cxButton1", "Edit1",     "cxButton3", "cxButton5", "cxButton7",
                                  "cxButton4", "cxButton2", "Memo1",     "CheckBox1", "DBGrid1",
                                  "cxButton6", "ListBox1",  "cxButton1"};
    QStringList seen{form.focusWidget()->objectName()};
    for (int i = 1; i < expected.size(); ++i) {
        // The key goes to whichever control has the focus at that moment. Memo1 has to pass Tab
        // on; a text box that took it as input would stay focused and break the sequence.
        QTest::keyClick(form.focusWidget(), Qt::Key_Tab);
        seen << form.focusWidget()->objectName();
    }
    QCOMPARE(seen, expected);
}

void TestWindow::buttonLook() {
    WindowFixture f(kCases);
    auto& form = f.form();
    QPushButton* b = form.cxButton1;
    // A point of the face, clear of the border and the caption.
    auto face = [b] {
        const QImage img = b->grab().toImage();
        return img.pixelColor(4, img.height() / 2);
    };
    auto blue = [](QColor c) { return c.blue() > c.red() + 40; };
    auto orange = [](QColor c) { return c.red() > c.blue() + 40; };
    QVERIFY(blue(face()));
    QCOMPARE(b->grab().toImage().pixelColor(0, b->height() / 2), QColor(0, 45, 150)); // border

    // The Windows build's tests run on the minimal platform, which has no pointer to hover with.
    if (QGuiApplication::platformName() == QLatin1String("minimal"))
        QSKIP("no pointer on the minimal platform");
    QTest::mouseMove(b, b->rect().center());
    QTRY_VERIFY(b->underMouse());
    QVERIFY(orange(face()));
    QTest::mousePress(b, Qt::LeftButton);
    QVERIFY(b->isDown());
    QVERIFY(orange(face()));
    QTest::mouseRelease(b, Qt::LeftButton);
    QTest::mouseMove(&form, QPoint(5, 5));
    QTRY_VERIFY(!b->underMouse());
    QVERIFY(blue(face()));
    // One style for every button, not drawing of their own.
    for (QPushButton* other : form.findChildren<QPushButton*>()) {
        QCOMPARE(other->style(), b->style());
    }
}

void TestWindow::errorReachingEventLoopIsShown() {
    WindowFixture f(kCases);
    // Stands for any handler that throws: whatever event it gets, the exception leaves event() and
    // has to be caught above it.
    struct Throwing : QObject {
        bool event(QEvent*) override { throw vindora::DatabaseError("the engine refused"); }
    } receiver;
    QEvent event(QEvent::User);
    // sendEvent() must return false instead of letting the exception through. An exception that
    // escaped would fail the test here, before the message box is looked at.
    QVERIFY(!QCoreApplication::sendEvent(&receiver, &event));
    QCOMPARE(f.boxes().texts(), QStringList{QStringLiteral("the engine refused")});
    QCOMPARE(f.boxes().shown()[0].kind, MessageBoxKind::Error);
    QVERIFY(f.form().isVisible());
}

void TestWindow::countersRightAligned() {
    WindowFixture f(kCases);
    auto& form = f.form();
    QCOMPARE(form.Label9->text(), QStringLiteral("2"));
    QCOMPARE(form.Label19->text(), QStringLiteral("1"));
    // The order is deliberate in its effect: the text grows, keeps its number of digits, shrinks
    // and gains or loses a minus sign, so both a new fit and a kept width are met.
    const struct {
        int newCases, completions;
    } values[] = {{2, 1}, {1234567, 98765}, {7654321, 56789}, {12, 3}, {-5, -7}, {-12, -3}, {0, 0}};
    for (const auto& v : values) {
        form.showCounters(v.newCases, v.completions);
        // As wide as its text, whether it was fitted anew or kept its width.
        QCOMPARE(form.Label9->width(), form.Label9->sizeHint().width());
        QCOMPARE(form.Label19->width(), form.Label19->sizeHint().width());
        QCOMPARE(form.Label9->text(), QString::number(v.newCases));
        QCOMPARE(form.Label19->text(), QString::number(v.completions));
        // right() is the last pixel inside the rectangle, x + width - 1, so one is added to get
        // the edge. With a width of 7 the label starts at 221, and 221 + 7 = 228; a wider number
        // moves the start, not the edge.
        QCOMPARE(form.Label9->geometry().right() + 1, 228);
        QCOMPARE(form.Label9->y(), 74);
        QCOMPARE(form.Label19->geometry().right() + 1, 230);
        QCOMPARE(form.Label19->y(), 173);
        QVERIFY(form.Label9->width() >=
                form.Label9->fontMetrics().horizontalAdvance(form.Label9->text()));
    }
    // The last pair was 0 and 0, so this is the width of a single digit.
    const int narrow = form.Label9->width();
    form.showNewCaseCounter(-1000000);
    QVERIFY(form.Label9->width() > narrow); // grew to the left
    QCOMPARE(form.Label9->geometry().right() + 1, 228);
}

void TestWindow::closeWithoutOperationWritesFirstLine() {
    WindowFixture f(kCases);
    QCOMPARE(f.memoLines(), QStringList{kFirstLine});
    // Closing writes the memo to the log file in the Windows code page, with CR LF after the last
    // line too.
    QVERIFY(f.form().close());
    QCOMPARE(f.logFileBytes(), cp1250(kFirstLine) + "\r\n");
    // A second close replaces the file rather than adding to it.
    f.form().show();
    QVERIFY(f.form().close());
    QCOMPARE(f.logFileBytes(), cp1250(kFirstLine) + "\r\n");
}

void TestWindow::typedTextIsSaved() {
    WindowFixture f(kCases);
    auto* memo = f.form().Memo1;
    memo->setFocus();
    // The cursor goes to the end so that the typed text follows the first line.
    memo->moveCursor(QTextCursor::End);
    vindora::test::typeText(memo, QStringLiteral("\nPoznámka: ťažký ľad, řeka"));
    // The typed text has no line break at its end, yet the appended text must start on a line of
    // its own.
    f.form().appendLine("Zámena bola vykonaná...");
    // The user's own line break at the end does not leave a blank line before the next line.
    vindora::test::typeText(memo, QStringLiteral("\n"));
    f.form().appendLine("koniec");
    // a no-break space is kept as it stands (0xA0 in the code page)
    f.form().appendLine("Okresní soud v\u00A0Chebu");
    QVERIFY(f.form().close());
    // Five lines, each ended by CR LF and none of them blank. Qt's toPlainText() turns a no-break
    // space into an ordinary one, so a log built from it would not match the last line.
    QCOMPARE(f.logFileBytes(), cp1250(kFirstLine + "\r\nPoznámka: ťažký ľad, řeka\r\n"
                                                   "Zámena bola vykonaná...\r\nkoniec\r\n"
                                                   "Okresní soud v\u00A0Chebu\r\n"));
}

void TestWindow::logWriteFailureKeepsWindowOpen() {
    WindowFixture f(kCases);
    // A folder in the place of the log file: it cannot be written.
    QVERIFY(QDir(f.folder()).mkdir(QStringLiteral("Vindora.log")));
    // close() returns false when the window refuses to close, which is what keeps text that could
    // not be saved on the screen.
    QVERIFY(!f.form().close());
    QVERIFY(f.form().isVisible());
    QCOMPARE(f.boxes().shown().size(), std::size_t{1});
    QCOMPARE(f.boxes().shown()[0].kind, MessageBoxKind::Error);
    QVERIFY(!f.boxes().shown()[0].text.isEmpty());
    // The failure is reported in the box alone; no line about it is added to the memo.
    QCOMPARE(f.memoLines(), QStringList{kFirstLine});
}

void TestWindow::bailiffNumberSavedOnLeavingEdit() {
    WindowFixture f(kCases);
    auto& form = f.form();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(form.Edit1->text(), QStringLiteral("092"));
    form.Edit1->setFocus();
    // Selecting the whole text makes the typing replace "092" instead of adding to it.
    form.Edit1->selectAll();
    vindora::test::typeText(form.Edit1, QStringLiteral("4711"));
    // Tab is what saves: the number is written when the box loses the focus, not at each key.
    QTest::keyClick(form.Edit1, Qt::Key_Tab);
    QCOMPARE(form.focusWidget(), form.cxButton3);
    QFile reg(f.registryFile());
    QVERIFY(reg.open(QIODevice::ReadOnly));
    QVERIFY(reg.readAll().contains("\"CisloExekutora\"=\"4711\""));
    // The file is closed so that the next open reads what the second save wrote.
    reg.close();

    // the box has no length limit: a text longer than a line edit's usual 32767 stays whole
    const QString longText(40000, QLatin1Char('7'));
    // The box must have the focus before Tab is pressed, as otherwise there would be no leaving
    // and no save.
    form.Edit1->setFocus();
    form.Edit1->setText(longText);
    QTest::keyClick(form.Edit1, Qt::Key_Tab);
    QVERIFY(reg.open(QIODevice::ReadOnly));
    QVERIFY(reg.readAll().contains("\"CisloExekutora\"=\"" + longText.toLatin1() + "\""));
}

void TestWindow::flagReset() {
    WindowFixture f(kCases);
    QVERIFY(flagsNotFalse(f) > 0);
    const QString question =
        QStringLiteral("Naozaj chcete vymazať informácie o odoslaní všetkých spisov?");
    // No: nothing changes and the window stays.
    f.boxes().answer = false;
    QTest::mouseClick(f.form().cxButton2, Qt::LeftButton);
    QCOMPARE(f.boxes().questions(), QStringList{question});
    QCOMPARE(f.boxes().questionDefaults(), std::vector<vindora::reports::Dialogs::Default>{
                                               vindora::reports::Dialogs::Default::No});
    QVERIFY(f.form().isVisible());
    QCOMPARE(f.memoLines(), QStringList{kFirstLine});
    QVERIFY(flagsNotFalse(f) > 0);
    QVERIFY(!f.logFileExists());

    f.boxes().clear();
    f.boxes().answer = true;
    QTest::mouseClick(f.form().cxButton2, Qt::LeftButton);
    QCOMPARE(f.boxes().questions(), QStringList{question});
    QVERIFY(f.boxes().shown().empty());
    QVERIFY(!f.form().isVisible());
    const QStringList lines = {kFirstLine, QStringLiteral("Čakaj aktualizujem databázu...."),
                               QStringLiteral("Všetky informácie o exportovaní boli vymazané...")};
    QCOMPARE(f.memoLines(), lines);
    QCOMPARE(f.logFileBytes(), cp1250(lines.join(QStringLiteral("\r\n")) + "\r\n"));
    // Every case, archived or not, now reads false in both flags; none is NULL.
    QCOMPARE(flagsNotFalse(f), 0);
    QCOMPARE(f.query(R"(SELECT count(*) FROM "Register")")[0][0].toLongLong(), 4);
    // At the next start every case outside the archive with a final resolution is new again.
    f.restart();
    QCOMPARE(f.form().Label9->text(), QStringLiteral("3"));
    QCOMPARE(f.form().Label19->text(), QStringLiteral("0"));
}

// The real question box: No is its default, so Return and a click on No both leave every mark.
void TestWindow::flagResetRealQuestionBox() {
    WindowFixture f(kCases);
    const qlonglong before = flagsNotFalse(f);
    struct RealDialogs : vindora::reports::DialogsReplacement {
    } real;
    for (const bool click : {false, true}) {
        QString text;
        QStringList buttons;
        bool noIsDefault = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            text = box->text();
            QAbstractButton* no = box->button(QMessageBox::No);
            noIsDefault = box->defaultButton() == no;
            buttons = {box->button(QMessageBox::Yes)->text(), no->text()};
            if (click) {
                QTest::mouseClick(no, Qt::LeftButton);
            } else {
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        QTest::mouseClick(f.form().cxButton2, Qt::LeftButton);
        QCOMPARE(text,
                 QStringLiteral("Naozaj chcete vymazať informácie o odoslaní všetkých spisov?"));
        QVERIFY(noIsDefault);
        // Qt's own buttons in the user's language (qtbase_cs for Czech), in Slovak (qtbase_sk)
        // where the user's is English or none, and never Qt's English.
        const QLocale::Language language = QLocale().language();
        if (language == QLocale::Czech) {
            QCOMPARE(buttons, (QStringList{QStringLiteral("&Ano"), QStringLiteral("&Ne")}));
        } else if (language == QLocale::Slovak || language == QLocale::C ||
                   language == QLocale::English) {
            QCOMPARE(buttons, (QStringList{QStringLiteral("Án&o"), QStringLiteral("&Nie")}));
        }
        QVERIFY2(!buttons.contains(QStringLiteral("&Yes")), qPrintable(buttons.join(' ')));
        QVERIFY(f.form().isVisible());
        QCOMPARE(f.memoLines(), QStringList{kFirstLine});
        QCOMPARE(flagsNotFalse(f), before);
    }
}

void TestWindow::exportRunHoldsOffTheWindow() {
    WindowFixture f(kCases);
    auto& form = f.form();
    QCOMPARE(form.Label9->text(), QStringLiteral("2"));
    // Runs inside the export run, where it processes the window's pending events.
    bool ran = false, running = false, closed = true, checkBoxLive = false;
    QStringList enabled;
    QTimer::singleShot(0, &form, [&] {
        ran = true;
        running = form.exportRunning();
        for (QWidget* w : form.findChildren<QWidget*>()) {
            if ((qobject_cast<QPushButton*>(w) || w == form.DBGrid1 || w == form.ListBox1) &&
                w->isEnabled()) {
                enabled << w->objectName();
            }
        }
        checkBoxLive = form.CheckBox1->isEnabled();
        closed = form.close();
    });
    QTest::mouseClick(form.cxButton1, Qt::LeftButton);
    QVERIFY(ran);
    QVERIFY(running);
    QCOMPARE(enabled, QStringList{});
    QVERIFY(checkBoxLive);
    QVERIFY(!closed);
    QVERIFY(form.isVisible());
    QVERIFY(!form.exportRunning());
    for (QPushButton* b : form.findChildren<QPushButton*>()) {
        QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
    }
    QVERIFY(form.ListBox1->isEnabled() && form.DBGrid1->isEnabled());
    // Two new cases and one completion: each counter counts down its own.
    QCOMPARE(form.Label9->text(), QStringLiteral("0"));
    QCOMPARE(form.Label9->geometry().right() + 1, 228);
    QCOMPARE(form.Label19->text(), QStringLiteral("0"));
    QCOMPARE(form.Label19->geometry().right() + 1, 230);
    // None of the cases has a debtor, so the file holds no cause element.
    QCOMPARE(f.memoLines().constLast(),
             QStringLiteral("Exportovaných spisov: 0, súbor c:\\ceedata\\out\\Export.xml"));
    QVERIFY(QFile::exists(
        QDir(f.folder()).filePath(QStringLiteral("drives/c/ceedata/out/Export.xml"))));
    QCOMPARE(f.query(R"(SELECT count(*) FROM "Register" WHERE "CEENAR" <> 0)")[0][0].toLongLong(),
             4);
}

void TestWindow::flagResetFailure() {
    WindowFixture f(kCases);
    // The engine refuses the update of one case part-way through.
    f.exec(R"(CREATE TRIGGER refuse BEFORE UPDATE OF "CEENAR" ON "Register"
              WHEN OLD."Číslo" = '3/24' BEGIN SELECT RAISE(ABORT, 'Register is locked'); END;)");
    // Ordering by the case number makes the two snapshots comparable row by row.
    const auto before = f.query(R"(SELECT "Číslo", "CEENAR", "CEEUK" FROM "Register" ORDER BY 1)");
    QTest::mouseClick(f.form().cxButton2, Qt::LeftButton);
    QCOMPARE(f.boxes().shown().size(), std::size_t{1});
    QCOMPARE(f.boxes().shown()[0].kind, MessageBoxKind::Error);
    QVERIFY2(f.boxes().shown()[0].text.contains(QStringLiteral("Register is locked")),
             qPrintable(f.boxes().shown()[0].text));
    QVERIFY(f.form().isVisible());
    // The waiting line stays, but the line that reports success must not follow it.
    QCOMPARE(f.memoLines(),
             (QStringList{kFirstLine, QStringLiteral("Čakaj aktualizujem databázu....")}));
    // The update may have changed other cases before it met 3/24. Equal snapshots show that those
    // changes were undone as well.
    QCOMPARE(f.query(R"(SELECT "Číslo", "CEENAR", "CEEUK" FROM "Register" ORDER BY 1)"), before);
    // The log is written on closing, and after a failed reset the window stays open.
    QVERIFY(!f.logFileExists());
}

// Another program holds the database locked: the box says so in Slovak, names the database and
// what to do; nothing changes and the window stays.
void TestWindow::flagResetOnALockedDatabase() {
#if !VINDORA_TEST_SQLITE
    QSKIP("another connection that locks the database needs SQLite's library");
#else
    WindowFixture f(kCases);
    const auto before = f.query(R"(SELECT "Číslo", "CEENAR", "CEEUK" FROM "Register" ORDER BY 1)");
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(f.databaseFile().toUtf8().constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    QTest::mouseClick(f.form().cxButton2, Qt::LeftButton);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QCOMPARE(f.boxes().texts(),
             QStringList{QStringLiteral("Databázu spisov ") + f.databaseFile() +
                         QStringLiteral(" práve zamyká iný program. Zatvorte ho alebo počkajte, "
                                        "kým dokončí zápis, a skúste to znova.")});
    QVERIFY(f.form().isVisible());
    QCOMPARE(f.memoLines(),
             (QStringList{kFirstLine, QStringLiteral("Čakaj aktualizujem databázu....")}));
    QCOMPARE(f.query(R"(SELECT "Číslo", "CEENAR", "CEEUK" FROM "Register" ORDER BY 1)"), before);
#endif
}

void TestWindow::databaseOpenFailureEndsProgram() {
    WindowFixture::Options o;
    // No database is created, so the open fails and the program is to end after its message.
    o.database = false;
    WindowFixture f("", o);
    QTRY_VERIFY(!f.form().isVisible());
    QCOMPARE(f.boxes().texts(),
             QStringList{QStringLiteral("Nemôžem otvoriť databázu!!! Buď DAO nie je nainštalované "
                                        "alebo je databázový súbor poškodený!!!")});
    // This way of ending does not write the log, unlike an ordinary close.
    QVERIFY(!f.logFileExists());
}

void TestWindow::startupErrorKeepsWindow() {
    // Without "Kniha úkonov" start-up stops at the column additions: the engine's message, the
    // window stays, the counters stay empty and the court grid is not filled.
    WindowFixture f(std::string(kCases) + R"(DROP TABLE "Kniha úkonov";)");
    QCOMPARE(f.boxes().shown().size(), std::size_t{1});
    QCOMPARE(f.boxes().shown()[0].kind, MessageBoxKind::Error);
    QVERIFY(f.form().isVisible());
    // Empty is not the same as "0": the counters were never shown, whereas an office with nothing
    // due shows zeroes.
    QCOMPARE(f.form().Label9->text(), QString());
    QCOMPARE(f.form().Label19->text(), QString());
    QCOMPARE(f.form().DBGrid1->rowCount(), 0);
}

#if VINDORA_HAVE_REPORTS
void TestWindow::reportButtons() {
    using vindora::reports::ReportKind;
    WindowFixture f(kCases);
    auto& form = f.form();
    // The rows are pressed in this order on one window, so the filter set by one button is still
    // there for the next.
    const struct {
        QPushButton* button;
        ReportKind kind;
        const char* filter; // nullptr: the case table's filter stays
    } buttons[] = {
        {form.cxButton3, ReportKind::Detailed, vindora::reports::kNewCasesFilter},
        {form.cxButton5, ReportKind::Short, vindora::reports::kNewCasesFilter},
        {form.cxButton4, ReportKind::Finished, vindora::reports::kFinishedCasesFilter},
        {form.cxButton7, ReportKind::Suspicious, nullptr},
    };
    for (const auto& b : buttons) {
        std::string shown;
        f.boxes().clear();
        // Answers yes to the sort question, which is what leads to the sort order checked at the
        // end of the loop.
        f.boxes().answer = true;
        // Stands in for the user looking at the preview: it builds the report to its end and notes
        // its name. An empty name afterwards means that no preview was opened.
        f.boxes().onPreview = [&](vindora::reports::ReportPreview& p) {
            p.startBuilding();
            p.finishBuilding();
            shown = p.report().name();
        };
        // Taken before the click, since the suspicious report must leave the filter as it was.
        // Here that is the finished-cases filter from the button before it.
        const std::string filterBefore = vindora::data::DM->Register.filter();
        QTest::mouseClick(b.button, Qt::LeftButton);
        QVERIFY2(f.boxes().shown().empty(), qPrintable(f.boxes().texts().join('\n')));
        QCOMPARE(shown, vindora::reports::layoutFor(b.kind).name);
        // The reports that set a filter ask one question, the suspicious one asks none.
        QCOMPARE(f.boxes().questions().size(), b.filter ? 1 : 0);
        QCOMPARE(vindora::data::DM->Register.filter(),
                 b.filter ? std::string(b.filter) : filterBefore);
        if (b.filter) {
            QCOMPARE(vindora::data::DM->Register.sort(), std::string("Zodpovedny, Poradie"));
        }
    }
}
#endif

// A key press as the user's keyboard sends it: to whatever has the focus in the window.
void pressKey(QWidget& window, Qt::Key key) {
    // The key is sent to the native window, so Qt passes it to the focused control. Sending it to
    // a widget would bypass the focus that several tests are about.
    QTest::keyClick(window.windowHandle(), key);
}

void TestWindow::exportRunShowsEveryCaseAndPaintsOnceAFrame() {
    // Must equal the limit in the SQL below, which makes the cases 1/24 to 600/24, all new.
    constexpr int kMany = 600;
    WindowFixture f(R"sql(
        INSERT INTO "Register" ("Číslo", "Poradie", "Poverenie vydal", "PravMocUsneseni",
                                "Archivované", "CEENAR", "CEEUK")
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600)
        SELECT i || '/24', i, 'Okresní soud v Chebu', '2024-01-10', 0, 0, 0 FROM n;
    )sql");
    auto& form = f.form();
    QCOMPARE(form.Label9->text(), QString::number(kMany));
    // Watches the paint events of one label. Returning false lets each event go on, so the label
    // is still drawn.
    struct PaintCounter : QObject {
        int paints = 0;
        QString painted; // the text of the last paint
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                ++paints;
                // The cast relies on the filter being installed on Label9 and on nothing else.
                painted = static_cast<QLabel*>(o)->text();
            }
            return false;
        }
    } counter;
    form.Label9->installEventFilter(&counter);
    // Lets the paints left over from start-up happen first, so that they are not counted as part
    // of the run.
    QTest::qWait(50); // start-up's own paints are done
    // At every pass through the window's events inside the run, what Label9 says.
    QStringList seen;
    int paintsInRun = 0;
    // Sets itself up again with a zero timer, so it looks once at each pass through the events,
    // and stops by itself when the run is over.
    std::function<void()> look = [&] {
        if (!form.exportRunning())
            return;
        seen << form.Label9->text();
        paintsInRun = counter.paints;
        QTimer::singleShot(0, &form, look);
    };
    // The first call comes from inside the run. Resetting the count there leaves out any paint
    // caused by the click before it.
    QTimer::singleShot(0, &form, [&] {
        counter.paints = 0;
        look();
    });
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(form.cxButton1, Qt::LeftButton);
    // The measured time sets the limit on paints: a run of 160 ms may have at most 160 / 16 + 2 =
    // 12, far fewer than its 600 cases.
    const qint64 ms = clock.elapsed();
    // The events are processed after every case, and the counter's text is always the latest.
    QCOMPARE(seen.size(), kMany + 1); // after each case, and once more before the save
    // The count starts at 600 and drops before each look, so seen[0] is 599 and seen[599] is 0.
    // The extra pass before the save shows 0 again.
    for (int i = 0; i < kMany; ++i)
        QCOMPARE(seen[i], QString::number(kMany - 1 - i));
    QCOMPARE(seen.back(), QStringLiteral("0"));
    // Painted at most once a frame of 16 ms, not once a case; the last state is painted too,
    // in the run or after it.
    QVERIFY2(paintsInRun <= ms / 16 + 2,
             qPrintable(QStringLiteral("%1 paints in %2 ms").arg(paintsInRun).arg(ms)));
    // The last paint may still be waiting when the run returns, so the test gives it time.
    QTRY_COMPARE(counter.painted, QStringLiteral("0"));
    QCOMPARE(form.Label9->text(), QStringLiteral("0"));
    QCOMPARE(flagsNotFalse(f), qlonglong{kMany});
}

void TestWindow::keysDuringExportRunLeaveTheBailiffNumber() {
    WindowFixture f(kCases);
    auto& form = f.form();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.cxButton1); // where start-up leaves it
    QFile reg(f.registryFile());
    QVERIFY(reg.open(QIODevice::ReadOnly));
    // Kept whole, so that any write of a different number shows up as a difference in the bytes.
    const QByteArray registryBefore = reg.readAll();
    reg.close();

    // Inside the run, which processes the window's events between cases.
    QWidget* focusInRun = nullptr;
    bool pressedInRun = false;
    // Tries again until the run has started, then sends the keys once. The run makes further
    // passes through the events, and a flag keeps the keys from being sent again.
    std::function<void()> duringRun = [&] {
        if (!form.exportRunning()) {
            QTimer::singleShot(0, &form, duringRun);
            return;
        }
        if (pressedInRun)
            return;
        pressedInRun = true;
        focusInRun = QApplication::focusWidget();
        // Each key could do harm if it arrived: Space could press a button, a digit could land in
        // the number box, and Tab could move the focus there first.
        for (Qt::Key k : {Qt::Key_Space, Qt::Key_5, Qt::Key_Space, Qt::Key_Tab, Qt::Key_7})
            pressKey(form, k);
    };
    QTimer::singleShot(0, &form, duringRun);
    pressKey(form, Qt::Key_Space); // runs the export
    QVERIFY(pressedInRun);
    // Qt moves the focus on when the focused control is disabled, and Edit1 comes right after
    // cxButton1 in the tab order. Without care the run would put the user into the number box.
    QVERIFY(focusInRun != form.Edit1);
    QVERIFY(!form.exportRunning());
    QCOMPARE(form.Edit1->text(), QStringLiteral("092"));
    QCOMPARE(QApplication::focusWidget(), form.cxButton1); // back where it was
    QVERIFY(f.boxes().shown().empty());
    // Out of the run the keys work as always: Tab into the box and on saves what it holds.
    pressKey(form, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.Edit1);
    pressKey(form, Qt::Key_Tab);
    QVERIFY(reg.open(QIODevice::ReadOnly));
    // Leaving the box saves its text, but that is still "092", so the file must come out the same.
    QCOMPARE(reg.readAll(), registryBefore);
    // A file that cannot be opened gives empty bytes, and the check for the number then fails
    // instead of passing unnoticed.
    const QByteArray xml = [&] {
        QFile x(QDir(f.folder()).filePath(QStringLiteral("drives/c/ceedata/out/Export.xml")));
        return x.open(QIODevice::ReadOnly) ? x.readAll() : QByteArray();
    }();
    QVERIFY(xml.contains("<code>092</code>"));
}

void TestWindow::focusedButtonShowsItAndReturnPressesIt() {
    WindowFixture f(kCases);
    auto& form = f.form();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The dotted focus frame inside the border: dark pixels along the line 3 px in.
    auto framePixels = [](QPushButton* b) {
        const QImage img = b->grab().toImage();
        int dark = 0;
        for (int x = 8; x < img.width() - 8; ++x) {
            const QColor c = img.pixelColor(x, 3);
            dark += c.red() < 60 && c.green() < 80 && c.blue() > 100;
        }
        return dark;
    };
    form.cxButton2->setFocus(Qt::TabFocusReason);
    QVERIFY(framePixels(form.cxButton2) > 10);
    QCOMPARE(framePixels(form.cxButton3), 0);
    if (!qEnvironmentVariableIsEmpty("VINDORA_SCREENSHOT_FOCUS")) {
        form.grab().save(qEnvironmentVariable("VINDORA_SCREENSHOT_FOCUS"));
    }

    // Return and Enter, the keypad's too, press the focused button, as Space does.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Return, Qt::NoModifier},
                                                              {Qt::Key_Enter, Qt::NoModifier},
                                                              {Qt::Key_Enter, Qt::KeypadModifier},
                                                              {Qt::Key_Space, Qt::NoModifier}};
    for (const auto& [key, modifiers] : keys) {
        int clicks = 0;
        auto c = QObject::connect(form.cxButton5, &QPushButton::clicked, [&] { ++clicks; });
        form.cxButton5->setFocus(Qt::TabFocusReason);
        f.boxes().answer = false;
        f.boxes().onPreview = [](vindora::reports::ReportPreview&) {};
        QTest::keyClick(form.windowHandle(), key, modifiers);
        QObject::disconnect(c);
        QCOMPARE(clicks, 1);
    }
    // Return in the log box is a line break, not a button press.
    form.Memo1->setFocus();
    pressKey(form, Qt::Key_Return);
    QCOMPARE(form.Memo1->document()->blockCount(), 2);
}

void TestWindow::windowTitlesAreTheWindowsOwn() {
    WindowFixture f(kCases);
    // On Linux Qt appends a non-empty application display name to every title.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QString());
    QCOMPARE(f.form().windowTitle(), QStringLiteral("Vindora 6.7"));
    // This is the title handed to the window system, where an added display name would show even
    // if the widget's own title is right.
    QCOMPARE(f.form().windowHandle()->title(), QStringLiteral("Vindora 6.7"));
}

void TestWindow::rolledBackRunShowsTheCountersDueAgain() {
    WindowFixture f(kCases);
    auto& form = f.form();
    QCOMPARE(form.Label9->text(), QStringLiteral("2"));
    QCOMPARE(form.Label19->text(), QStringLiteral("1"));
    // The output folder is a file: the save fails, even for root.
    const QString out = QDir(f.folder()).filePath(QStringLiteral("drives/c/ceedata/out"));
    QVERIFY(QDir(out).removeRecursively());
    {
        QFile blocker(out);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    QTest::mouseClick(form.cxButton1, Qt::LeftButton);
    QCOMPARE(f.boxes().shown().size(), std::size_t{1});
    // In the program's language, with the system's reason in the user's (Windows finds no path
    // through a file).
#ifdef _WIN32
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOENT));
#else
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOTDIR));
#endif
    const QString line = f.memoLines().filter(QStringLiteral("nepodarilo uložiť")).value(0);
    QVERIFY2(line.startsWith(QStringLiteral("Exportný súbor sa nepodarilo uložiť: Súbor \"")) &&
                 line.contains(reason) && !line.contains(QStringLiteral("Cannot")),
             qPrintable(line));
    QVERIFY(f.boxes().shown()[0].text.contains(reason));
    QCOMPARE(flagsNotFalse(f), qlonglong{2}); // as before: the run marked nothing
    QCOMPARE(form.Label9->text(), QStringLiteral("2"));
    QCOMPARE(form.Label9->geometry().right() + 1, 228);
    QCOMPARE(form.Label19->text(), QStringLiteral("1"));
    // A good run afterwards counts down from what is due.
    QVERIFY(QFile::remove(out));
    QVERIFY(QDir().mkpath(out));
    QTest::mouseClick(form.cxButton1, Qt::LeftButton);
    QCOMPARE(f.boxes().shown().size(), std::size_t{1});
    QCOMPARE(form.Label9->text(), QStringLiteral("0"));
    QCOMPARE(form.Label19->text(), QStringLiteral("0"));
}

#if VINDORA_HAVE_REPORTS
void TestWindow::operationsAfterStoppedStartupSayWhy() {
    WindowFixture f(std::string(kCases) + R"(DROP TABLE "Kniha úkonov";)");
    auto& form = f.form();
    QCOMPARE(f.boxes().shown().size(), std::size_t{1});
    const QString startupMessage = f.boxes().shown()[0].text;
    for (QPushButton* b : {form.cxButton3, form.cxButton5, form.cxButton4, form.cxButton7}) {
        f.boxes().clear();
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(f.boxes().shown().size(), std::size_t{1});
        QCOMPARE(f.boxes().shown()[0].kind, MessageBoxKind::Error);
        QCOMPARE(f.boxes().shown()[0].text, startupMessage);
        QVERIFY(f.boxes().questions().isEmpty()); // no sort question
        QCOMPARE(f.boxes().previews(), 0);        // and no preview
    }
    // The export says why it cannot run, and blames no save.
    f.boxes().clear();
    QTest::mouseClick(form.cxButton1, Qt::LeftButton);
    QCOMPARE(f.boxes().shown().size(), std::size_t{1});
    const QString last = f.memoLines().constLast();
    QVERIFY2(last.startsWith(QStringLiteral("Export sa nedá spustiť")), qPrintable(last));
    QVERIFY(!f.memoLines().join('\n').contains(QStringLiteral("nepodarilo uložiť")));
}
#endif

#ifdef VINDORA_EXPORT_PROGRAM
namespace {

// Enough new cases, each with its debtor, that another process's run lasts long enough to be
// caught holding its locks.
std::string manyCases() {
    return R"sql(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
INSERT INTO "Register" ("Číslo", "Poradie", "Poverenie vydal", "PravMocUsneseni", "Archivované",
                        "CEENAR", "CEEUK")
  SELECT 'b' || i || '/24', i, 'Okresní soud v Chebu', '2024-01-10', 0, 0, 0 FROM n;
INSERT INTO "Povinní" ("Ex číslo", "Názov subjektu", "HlavaII", "Poradie")
  SELECT "Číslo", 'Dvořák ' || "Poradie", 1, 1 FROM "Register";
INSERT INTO "Adresy" ("Názov subjektu", "Rodné číslo", "Ulica", "PSČ", "Mesto")
  SELECT "Názov subjektu", '750101/1234', 'Husova 1', '35002', 'Cheb' FROM "Povinní";
)sql";
}

QString outFolder(const WindowFixture& f) {
    return QDir(f.folder()).filePath(QStringLiteral("drives/c/ceedata/out"));
}

int causesIn(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        return -1;
    }
    return static_cast<int>(in.readAll().count("<cause>"));
}

qlonglong marked(const WindowFixture& f) {
    return f.query(R"(SELECT count(*) FROM "Register" WHERE "CEENAR" <> 0)")[0][0].toLongLong();
}

// The program without a window in a folder of its own below the office's, as a scheduled job.
QProcess* exportProcess(const WindowFixture& f, QObject* parent) {
    auto* p = new QProcess(parent);
    const QString cwd = QDir(f.folder()).filePath(QStringLiteral("job"));
    QDir().mkpath(cwd);
    p->setWorkingDirectory(cwd);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VINDORA_LOCK_TIMEOUT_MS"), QStringLiteral("100"));
    p->setProcessEnvironment(env);
    p->setProgram(QStringLiteral(VINDORA_EXPORT_PROGRAM));
    p->setArguments({QStringLiteral("--export")});
    return p;
}

const QString kBusy = QStringLiteral("práve exportuje iný beh programu");

} // namespace

// A scheduled export started while the window's runs: it says that another export is running
// and changes nothing; the window's run sends every case once.
void TestWindow::anExportBesideTheWindowsChangesNothing() {
    WindowFixture f(manyCases());
    auto& form = f.form();
    int status = -2;
    QByteArray out;
    QTimer::singleShot(0, &form, [&] {
        QProcess* p = exportProcess(f, &form);
        p->start();
        p->waitForFinished(60000);
        status = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
        out = p->readAllStandardOutput();
    });
    QTest::mouseClick(form.cxButton1, Qt::LeftButton);
    QCOMPARE(status, 1);
    QVERIFY2(QString::fromUtf8(out).contains(kBusy), out.constData());
    QVERIFY(f.boxes().shown().empty());
    QCOMPARE(causesIn(QDir(outFolder(f)).filePath(QStringLiteral("Export.xml"))), 3000);
    QCOMPARE(marked(f), qlonglong{3000});
    QVERIFY(!QDir(outFolder(f)).exists(QStringLiteral("archiv")));
    QCOMPARE(QDir(outFolder(f)).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden),
             QStringList{});
}

// The window's export pressed while another process's runs: the log and the error box say so,
// nothing changes, and the other run sends every case once.
void TestWindow::theWindowsExportBesideAnotherChangesNothing() {
    WindowFixture f(manyCases());
    auto& form = f.form();
    QFile earlier(QDir(outFolder(f)).filePath(QStringLiteral("Export.xml")));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier export");
    earlier.close();
    QProcess* p = exportProcess(f, &form);
    p->start();
    QVERIFY(p->waitForStarted());
    const pid_t pid = static_cast<pid_t>(p->processId());
    // Held still once it has its locks (its temporary file is made after them).
    const QString prefix = QStringLiteral("Export.xml.%1-").arg(pid);
    bool seen = false;
    while (!seen && p->state() == QProcess::Running) {
        for (const QString& name : QDir(outFolder(f)).entryList(QDir::Files | QDir::Hidden)) {
            seen = seen || name.startsWith(prefix);
        }
        if (!seen) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    QVERIFY2(seen, "the other run ended before it was seen");
    QCOMPARE(kill(pid, SIGSTOP), 0);
    QTest::mouseClick(form.cxButton1, Qt::LeftButton);
    QCOMPARE(kill(pid, SIGCONT), 0);
    QVERIFY(p->waitForFinished(60000));
    QCOMPARE(p->exitCode(), 0);

    QCOMPARE(f.boxes().shown().size(), std::size_t{1});
    QVERIFY2(f.boxes().shown()[0].text.contains(kBusy), qPrintable(f.boxes().shown()[0].text));
    const QString last = f.memoLines().constLast();
    QVERIFY2(last.startsWith(QStringLiteral("Exportný súbor sa nepodarilo uložiť: ")) &&
                 last.contains(kBusy),
             qPrintable(last));
    QCOMPARE(form.Label9->text(), QStringLiteral("3000")); // the window's run marked nothing
    QCOMPARE(causesIn(QDir(outFolder(f)).filePath(QStringLiteral("Export.xml"))), 3000);
    QCOMPARE(marked(f), qlonglong{3000});
    const QStringList archived =
        QDir(QDir(outFolder(f)).filePath(QStringLiteral("archiv"))).entryList(QDir::Files);
    QCOMPARE(archived.size(), 1);
}
#endif

int main(int argc, char** argv) {
    TestWindow tests;
    return vindora::test::runWindowTests(argc, argv, tests);
}

#include "test_window.moc"
