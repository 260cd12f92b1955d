// The court-name tool of the main window: the grid of issuing-court texts, the court list and
// "< Aktualizuj <", clicked for real over a fixture case database.
#include "courts/Courts.h"
#include "tests/app/WindowFixture.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>

#include <map>

using MessageBoxKind = vindora::test::RecordingDialogs::Kind;
using vindora::test::WindowFixture;

namespace {

// Cases 1 and 2 differ in letter case alone and case 3 is their archived twin. Case 4 has no
// court, case 6 holds both kinds of quotes (the doubled apostrophe is SQL for one), case 7 is a
// court found in the archive alone, and case 8 differs from case 1 in its last letter.
const char* const kCourts = R"sql(
INSERT INTO "Register" ("Číslo", "Poradie", "Poverenie vydal", "PravMocUsneseni", "Archivované",
                        "CEENAR", "CEEUK") VALUES
  ('1/24', 1, 'Krajský soud v Brně', '2024-01-10', 0, 0, 0),
  ('2/24', 2, 'KRAJSKÝ SOUD V BRNĚ', '2024-01-10', 0, 0, 0),
  ('3/24', 3, 'Krajský soud v Brně', '2024-01-10', 1, 0, 0),
  ('4/24', 4, NULL, '2024-01-10', 0, 0, 0),
  ('5/24', 5, 'Okresní soud Cheb', '2024-01-10', 0, 0, 0),
  ('6/24', 6, 'Okresní soud "Praha" O''Neill', '2024-01-10', 0, 0, 0),
  ('7/24', 7, 'Městský soud v Praze', NULL, 1, 0, 0),
  ('8/24', 8, 'Krajský soud v Brnì', NULL, 0, 0, 0);
)sql";

// The log line of a click that went through, even one that changed no case; doneLines() counts it.
const QString kDone = QStringLiteral("Zámena bola vykonaná...");

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Case number -> issuing court; a missing court reads as a null QVariant.
std::map<QString, QVariant> courtsByCase(const WindowFixture& f) {
    std::map<QString, QVariant> m;
    // Goes over the fixture's own connection, so the map shows what is stored in the file,
    // whatever the grid still displays.
    for (const auto& row : f.query(R"(SELECT "Číslo", "Poverenie vydal" FROM "Register")")) {
        m[row[0].toString()] = row[1];
    }
    return m;
}

QStringList gridTexts(QTableWidget* grid) {
    QStringList t;
    for (int r = 0; r < grid->rowCount(); ++r) {
        // A cell without an item reads as an empty text, the same as the row of the cases without
        // a court.
        t << (grid->item(r, 0) ? grid->item(r, 0)->text() : QString());
    }
    return t;
}

// Clicks the row with this text as a user would. A failed check in here leaves just this helper:
// the calling test runs on, already marked as failed.
void clickGridRow(QTableWidget* grid, const QString& text) {
    for (int r = 0; r < grid->rowCount(); ++r) {
        QTableWidgetItem* item = grid->item(r, 0);
        // Letter case is ignored because the grid shows one row for spellings that differ in case,
        // and the test need not know which of them it shows. An empty text finds the row of the
        // cases without a court.
        if (item->text().compare(text, Qt::CaseInsensitive) == 0) {
            // Scrolled first, since visualItemRect gives viewport coordinates and a click outside
            // the viewport would miss the row.
            grid->scrollToItem(item);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualItemRect(item).center());
            QCOMPARE(grid->currentRow(), r);
            return;
        }
    }
    QFAIL(qPrintable("no grid row " + text));
}

void clickListItem(QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    // One exact match is required, so a misspelt name in a test fails here and not later as a
    // puzzling database difference.
    QCOMPARE(found.size(), 1);
    list->scrollToItem(found[0]);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found[0]).center());
    QCOMPARE(list->selectedItems(), found);
}

int doneLines(const WindowFixture& f) {
    return static_cast<int>(f.memoLines().count(kDone));
}

} // namespace

// Each test builds its own WindowFixture, hence its own folder, database and window, so the tests
// do not depend on their order. rewrite() runs once for each row that rewrite_data() adds.
class TestCourtTool : public QObject {
    Q_OBJECT

private slots:
    void gridAndList();
    void rewrite_data();
    void rewrite();
    void locativeBrnoGetsCourt91AndSecondClickChangesNothing();
    void emptyGrid();
    void noListItemSelected();
    void refusedUpdate();
    void oldSpellingsRewrittenToTheListsNames();
    void wholeNamesShow();
};

void TestCourtTool::gridAndList() {
    WindowFixture f(kCourts);
    auto& form = f.form();
    QTableWidget* grid = form.DBGrid1;

    // One row per issuing-court text of the cases outside the archive, letter case ignored.
    QStringList rows = gridTexts(grid);
    // Of the eight cases, 3 and 7 are archived. The remaining 1, 2, 4, 5, 6 and 8 give five rows,
    // because 1 and 2 share one.
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows.count(QString()), 1); // the cases without a court
    // The filter looks for a part of the text, ignoring case, so it counts the shared row
    // whichever spelling it shows. The text of case 8 ends in another letter and does not match.
    QCOMPARE(rows.filter(u("Krajský soud v Brně"), Qt::CaseInsensitive).size(), 1);
    QVERIFY(rows.contains(u("Okresní soud Cheb")));
    QVERIFY(rows.contains(u("Okresní soud \"Praha\" O'Neill")));
    QVERIFY(rows.contains(u("Krajský soud v Brnì")));   // diacritics count
    QVERIFY(!rows.contains(u("Městský soud v Praze"))); // archived cases only
    // A row is current without any click, so the update button has a grid text to work with from
    // the start.
    QCOMPARE(grid->currentRow(), 0);
    QCOMPARE(grid->columnCount(), 1);
    QVERIFY(grid->horizontalHeader()->isHidden());
    QVERIFY(!grid->verticalHeader()->isHidden()); // the row indicator
    QVERIFY(!grid->showGrid());
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);

    QListWidget* list = form.ListBox1;
    const auto& courts = vindora::courts::courtList();
    QCOMPARE(list->count(), static_cast<int>(courts.size()));
    for (int i = 0; i < list->count(); ++i) {
        // Compared with the list item by item, order included. The length is passed along, so the
        // names need not end in a zero byte.
        QCOMPARE(list->item(i)->text(), QString::fromUtf8(courts[i].data(), courts[i].size()));
    }
    // The grid starts with a current row but the list with no selection; noListItemSelected()
    // builds on this.
    QVERIFY(list->selectedItems().isEmpty());
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(list->visualItemRect(list->item(0)).height(), 12);
}

// row is the grid text to click, court the list name to choose, and changed the cases that must
// then hold that name. Cases not in changed must keep their old value.
void TestCourtTool::rewrite_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("court");
    QTest::addColumn<QStringList>("changed");
    // Case 3/24 is archived and adds nothing to the grid, yet the rewrite reaches it, since it
    // goes by the text and not by the rows shown.
    QTest::newRow("locative Brno, case ignored, archived too")
        << u("Krajský soud v Brně") << u("Krajský soud Brno")
        << QStringList{"1/24", "2/24", "3/24"};
    // The case is written with the text it already has, so none counts as changed, but the click
    // still has to log its line.
    QTest::newRow("the same name on both sides")
        << u("Okresní soud Cheb") << u("Okresní soud Cheb") << QStringList{};
    // The empty row stands for the NULL court of case 4/24. The NULL must survive: choosing that
    // row does not give the case a court.
    QTest::newRow("empty row selects no case without a court")
        << QString() << u("Okresní soud Benešov") << QStringList{};
    // The text holds a double quote and an apostrophe, either of which would break or alter an SQL
    // statement if it were pasted in unescaped.
    QTest::newRow("quotes rewritten exactly")
        << u("Okresní soud \"Praha\" O'Neill") << u("Okresní soud Beroun") << QStringList{"6/24"};
}

void TestCourtTool::rewrite() {
    QFETCH(QString, row);
    QFETCH(QString, court);
    QFETCH(QStringList, changed);
    WindowFixture f(kCourts);
    auto& form = f.form();
    const auto before = courtsByCase(f);
    const QStringList gridBefore = gridTexts(form.DBGrid1);

    clickGridRow(form.DBGrid1, row);
    clickListItem(form.ListBox1, court);
    QTest::mouseClick(form.cxButton6, Qt::LeftButton);

    // On failure this prints the texts of the boxes, which tell more than the bare fact that one
    // appeared.
    QVERIFY2(f.boxes().shown().empty(), qPrintable(f.boxes().texts().join('\n')));
    QCOMPARE(f.memoLines().last(), kDone);
    QCOMPARE(doneLines(f), 1);
    // Goes through all cases, not just the changed ones, so a rewrite that reaches too far is
    // caught as well. The old values are compared as variants, which keeps a NULL apart from an
    // empty text.
    for (const auto& [number, old] : courtsByCase(f)) {
        if (changed.contains(number)) {
            QCOMPARE(old.toString(), court);
        } else {
            QCOMPARE(old, before.at(number));
        }
    }
    // The grid is not read again.
    QCOMPARE(gridTexts(form.DBGrid1), gridBefore);
}

void TestCourtTool::locativeBrnoGetsCourt91AndSecondClickChangesNothing() {
    WindowFixture f(kCourts);
    auto& form = f.form();
    // Not recognised: its town's pattern alone would take it for the municipal court (1).
    QCOMPARE(vindora::courts::dajidsudu("Krajský soud v Brně"), 0);
    clickGridRow(form.DBGrid1, u("Krajský soud v Brně"));
    clickListItem(form.ListBox1, u("Krajský soud Brno"));
    QTest::mouseClick(form.cxButton6, Qt::LeftButton);
    const auto after = courtsByCase(f);
    // All three spellings, the upper-case and the archived one included, now hold the list's name,
    // which is recognised as court 91.
    for (const char* number : {"1/24", "2/24", "3/24"}) {
        QCOMPARE(vindora::courts::dajidsudu(after.at(number).toString().toStdString()), 91);
    }
    // The grid still shows the old text, as rewrite() checks, but no case holds it any more. The
    // second click therefore changes nothing and yet logs a second line.
    QTest::mouseClick(form.cxButton6, Qt::LeftButton);
    QCOMPARE(courtsByCase(f), after);
    QCOMPARE(doneLines(f), 2);
    QVERIFY(f.boxes().shown().empty());
}

void TestCourtTool::emptyGrid() {
    // Both cases are archived, so the grid has no rows even though case 1/20 has a court text.
    WindowFixture f(R"sql(
        INSERT INTO "Register" ("Číslo", "Poradie", "Poverenie vydal", "Archivované") VALUES
          ('1/20', 1, 'Krajský soud v Brně', 1), ('2/20', 2, NULL, 1);)sql");
    auto& form = f.form();
    QCOMPARE(form.DBGrid1->rowCount(), 0);
    const auto before = courtsByCase(f);
    clickListItem(form.ListBox1, u("Krajský soud Brno"));
    // Without a grid row there is no text to replace. The click counts as done all the same: no
    // box, the usual log line, and case 1/20 keeps its court.
    QTest::mouseClick(form.cxButton6, Qt::LeftButton);
    QVERIFY(f.boxes().shown().empty());
    QCOMPARE(f.memoLines().last(), kDone);
    QCOMPARE(courtsByCase(f), before);
}

void TestCourtTool::noListItemSelected() {
    WindowFixture f(kCourts);
    auto& form = f.form();
    const auto before = courtsByCase(f);
    // The whole log is kept, so the comparison below catches any added line and not just a missing
    // or wrong last one.
    const QStringList log = f.memoLines();
    // Giving the list the focus makes an item current, which still selects none.
    form.ListBox1->setFocus();
    QTest::mouseClick(form.cxButton6, Qt::LeftButton);
    // With nothing selected the list's index is -1, and that number shows up in the message. The
    // error stops the click before it writes to the database or the log.
    QCOMPARE(f.boxes().texts(), QStringList{QStringLiteral("List index out of bounds (-1)")});
    QCOMPARE(f.boxes().shown()[0].kind, MessageBoxKind::Error);
    QCOMPARE(f.memoLines(), log);
    QCOMPARE(courtsByCase(f), before);
    // The error ends the click, not the program: the window stays open.
    QVERIFY(form.isVisible());
}

void TestCourtTool::refusedUpdate() {
    WindowFixture f(kCourts);
    auto& form = f.form();
    // Added over the second connection after the window is up. The trigger fires when the court of
    // case 3/24 is updated, and RAISE(ABORT) makes SQLite undo the statement that hit it.
    f.exec(R"(CREATE TRIGGER refuse BEFORE UPDATE OF "Poverenie vydal" ON "Register"
              WHEN OLD."Číslo" = '3/24' BEGIN SELECT RAISE(ABORT, 'court names are locked'); END;)");
    const auto before = courtsByCase(f);
    const QStringList log = f.memoLines();
    clickGridRow(form.DBGrid1, u("Krajský soud v Brně"));
    clickListItem(form.ListBox1, u("Krajský soud Brno"));
    QTest::mouseClick(form.cxButton6, Qt::LeftButton);
    QCOMPARE(f.boxes().shown().size(), std::size_t{1});
    // Checked as a part of the text, which leaves room for words put around SQLite's own message.
    QVERIFY2(f.boxes().shown()[0].text.contains(QStringLiteral("court names are locked")),
             qPrintable(f.boxes().shown()[0].text));
    QCOMPARE(courtsByCase(f), before); // not even the cases before the refused one
    // A refused update must not log the line that reports success.
    QCOMPARE(f.memoLines(), log);
}

// Older case databases hold three names of the court list with corrupted letters; the tool
// writes the list's right spelling, and the court id stays the same.
void TestCourtTool::oldSpellingsRewrittenToTheListsNames() {
    WindowFixture f(R"sql(
        INSERT INTO "Register" ("Číslo", "Poradie", "Poverenie vydal", "Archivované") VALUES
          ('1/25', 1, 'Okresní soud Rychnov nad Kněľnou', 0),
          ('2/25', 2, 'Okresní soud Uherské Hradiątě', 0),
          ('3/25', 3, 'Okresní soud Plzen-město', 1),
          ('4/25', 4, 'Okresní soud Plzen-město', 0);)sql");
    auto& form = f.form();
    const std::pair<const char*, const char*> renames[] = {
        {"Okresní soud Rychnov nad Kněľnou", "Okresní soud Rychnov nad Kněžnou"},
        {"Okresní soud Uherské Hradiątě", "Okresní soud Uherské Hradiště"},
        {"Okresní soud Plzen-město", "Okresní soud Plzeň-město"},
    };
    // All three renames run in one window. The grid is not read again after a click, so the old
    // texts are still there to be clicked in the next round.
    for (const auto& [old, right] : renames) {
        const auto id = vindora::courts::dajidsudu(old);
        // The old spelling is already recognised, and the right one gives the same id. The rewrite
        // changes the text of the court, not which court it means.
        QVERIFY(id != 0);
        QCOMPARE(vindora::courts::dajidsudu(right), id);
        clickGridRow(form.DBGrid1, u(old));
        clickListItem(form.ListBox1, u(right));
        QTest::mouseClick(form.cxButton6, Qt::LeftButton);
    }
    QVERIFY2(f.boxes().shown().empty(), qPrintable(f.boxes().texts().join('\n')));
    // Three clicks change four cases: the last one reaches both 4/25 and the archived 3/25, and
    // still logs a single line.
    QCOMPARE(doneLines(f), 3);
    const std::map<QString, QVariant> expected = {
        {"1/25", u("Okresní soud Rychnov nad Kněžnou")},
        {"2/25", u("Okresní soud Uherské Hradiště")},
        {"3/25", u("Okresní soud Plzeň-město")},
        {"4/25", u("Okresní soud Plzeň-město")},
    };
    for (const auto& [number, court] : courtsByCase(f)) {
        // at() throws for a case number that is not expected, so an extra case cannot slip
        // through.
        QCOMPARE(court.toString(), expected.at(number).toString());
    }
}

// Two names that differ only at their ends: neither is cut, both scroll sideways into view, and
// each row's tooltip is the whole name.
void TestCourtTool::wholeNamesShow() {
    WindowFixture f(R"sql(
INSERT INTO "Register" ("Číslo", "Poradie", "Poverenie vydal", "PravMocUsneseni", "Archivované",
                        "CEENAR", "CEEUK") VALUES
  ('1/24', 1, 'Krajský soud Brno pobočka ve Zlíně', '2024-01-10', 0, 0, 0),
  ('2/24', 2, 'Krajský soud Brno pobočka v Jihlavě', '2024-01-10', 0, 0, 0);
)sql");
    auto& form = f.form();
    if (QGuiApplication::platformName() == QStringLiteral("minimal"))
        QSKIP("the minimal platform shows no tooltip");
    // Returns the tooltip a view shows at the middle of rect, or an empty text if it shows none.
    // rect is in viewport coordinates, as visualItemRect gives it.
    auto tooltipAt = [](QAbstractItemView* view, const QRect& rect) {
        // Hides the tip of the previous row first, which could otherwise be taken for this row's
        // answer.
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, rect.center(),
                        view->viewport()->mapToGlobal(rect.center()));
        // Sent straight to the viewport, so the test need not wait for the delay before a hover
        // tip.
        QCoreApplication::sendEvent(view->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QTableWidget* grid = form.DBGrid1;
    QCOMPARE(grid->textElideMode(), Qt::ElideNone);
    for (int r = 0; r < grid->rowCount(); ++r) {
        QTableWidgetItem* item = grid->item(r, 0);
        // Strictly wider than the text, which leaves room for the cell's margins.
        QVERIFY(grid->columnWidth(0) > grid->fontMetrics().horizontalAdvance(item->text()));
        grid->scrollToItem(item);
        // scrollToItem may also move the view sideways; back at the left end, each tooltip is
        // asked for from the same position.
        grid->horizontalScrollBar()->setValue(0);
        QCOMPARE(tooltipAt(grid, grid->visualItemRect(item)), item->text());
    }
    // Scrolled to its end, the grid shows where the two names differ.
    QVERIFY(grid->horizontalScrollBar()->maximum() > 0);
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    const QRect cell = grid->visualItemRect(grid->item(0, 0));
    // At the far end the cell's right edge lies inside the viewport, give or take a pixel, so the
    // end of the name can be read. The grid has one column, so the first row's cell serves for the
    // others.
    QVERIFY(cell.right() <= grid->viewport()->width() + 1);

    QListWidget* list = form.ListBox1;
    QCOMPARE(list->textElideMode(), Qt::ElideNone);
    // This name is expected in the court list itself, independent of the case inserted above.
    const auto found = list->findItems(u("Krajský soud Brno pobočka v Jihlavě"), Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    list->scrollToItem(found[0]);
    list->horizontalScrollBar()->setValue(0);
    const QRect row = list->visualItemRect(found[0]);
    QVERIFY(row.width() >= list->fontMetrics().horizontalAdvance(found[0]->text()));
    // A row that is wide enough helps only if the list can scroll to its end.
    QVERIFY(list->horizontalScrollBar()->maximum() > 0);
    QCOMPARE(tooltipAt(list, row), found[0]->text());
}

int main(int argc, char** argv) {
    // Constructed before runWindowTests creates the application object, so this class must not
    // make widgets in a constructor; its tests create their windows when they run.
    TestCourtTool tests;
    return vindora::test::runWindowTests(argc, argv, tests);
}

#include "test_courttool.moc"
