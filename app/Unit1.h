#pragma once

#include "app/StartupHost.h"
#include "export/ExportRunHost.h"

#include <QElapsedTimer>
#include <QMargins>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QTableWidget;

namespace vindora::app {

class Office2003Style;
class ProgramState;

// The main window. Controls and handlers keep the names of the form design; the controls are
// public like a form's published members, so that other units and tests reach them by name.
class TForm1 : public QWidget, public StartupHost, public cee::ExportRunHost {
    Q_OBJECT

public:
    explicit TForm1(ProgramState& state, QWidget* parent = nullptr);
    ~TForm1() override;

    // The controls, top to bottom: the caption as the window shows it, then the role.
    QLabel* Label1;        // "Pomocou tohto programu vyexportujete všetky údaje...": what it does
    QGroupBox* GroupBox1;  // "Číslo exekútora"
    QLabel* Label2;        // "Ak ste si nezadali vaše číslo zadajte ho sem: "
    QLineEdit* Edit1;      // the bailiff's number: <code> of the export, saved on leaving it
    QGroupBox* GroupBox4;  // "Zámena súdov tak aby zodpovedali číselníku": court names
    QTableWidget* DBGrid1; // "Poverenie vydal": the court names the cases use (ZozExist)
    QPushButton* cxButton6; // "< Aktualizuj <": rewrites the grid's court name to the list's
    QListWidget* ListBox1;  // the register's court names (courts::courtList)
    QGroupBox* GroupBox2;   // "Export nových exekúcií, odkladov a zastavení exekúcií"
    QLabel* Label3;         // "Program vyexportuje všetky tie exkúcie...": the new cases' rule
    QLabel* Label4;         // "1. Exekúcia má zadaný dátum nabytí právní moci usnesení"
    QLabel* Label5;         // "2. Exekúcia nie je v archíve."
    QLabel* Label8;         // "Počet exekucí k exportu:"
    QLabel* Label9;         // the new-case counter: set by start-up, lowered by the export
    QPushButton* cxButton7; // "Chybné subjekty": the report of suspicious debtor entries
    QPushButton* cxButton5; // "Report": the short report of the new cases
    QPushButton* cxButton3; // "Podrobný report": the detailed report of the new cases
    QGroupBox* GroupBox3;   // "Export ukončených exkúcií"
    QLabel* Label10;        // "Program vyexportuje všetky tie exekúcie...": the finished rule
    QLabel* Label11;        // "1. Majú zadaný dátum ukončenia exekúcie."
    QLabel* Label12;        // "2. Boli exportované ako nové exekúcie."
    QLabel* Label13;        // "Pri exporte sa nastaví \"typ dokumentu\"...": completion reasons
    QLabel* Label14;        // "... \"vylou\", nastaví sa typ na 1301"
    QLabel* Label15;        // "... \"zastav\",  nastaví sa typ na 1302"
    QLabel* Label16;        // "... \"vymo\", nastaví sa typ na 1303"
    QLabel* Label17;        // "... \"změn\", nastaví sa typ na 1304"
    QLabel* Label6;         // "... \"odkla\" a \"exekutorem\", nastaví sa typ na 1404"
    QLabel* Label7;         // "... \"zast\" a \"exekutorem\", nastaví sa typ na 1405"
    QLabel* Label18;        // "Počet exekucí k exportu:"
    QLabel* Label19;        // the finished-case counter: set by start-up, lowered by the export
    QPushButton* cxButton4; // "Zobraz vybrané údaje": the detailed report of the finished cases
    QPushButton* cxButton2; // "Zruš info o odoslaní": asks, then clears every send mark and closes
    QCheckBox* CheckBox1;   // "Priebežne ukladať": the interim file after every case
    QPushButton* cxButton1; // "Spusti export údajov": runs the export
    QPlainTextEdit* Memo1;  // the export log, saved as Vindora.log on closing

    // The export log: one whole line at the end (UTF-8).
    void appendLine(const std::string& line) override;

    // StartupHost
    void setBailiffNumber(const std::string& text) override;
    void showCounters(int newCases, int completions) override;

    // ExportRunHost
    std::string bailiffNumber() override;
    bool continuousSaving() override;
    void showNewCaseCounter(int n) override;
    void showCompletionCounter(int n) override;
    void processEvents() override;

    // True while an export run holds the window.
    bool exportRunning() const { return m_exportRunning; }

    // The handlers; each click runs through Application::guard, which shows what it throws.
    void FormCreate();     // the look of the controls, once they exist
    void FormShow();       // start-up (app/Startup.cpp) on the first showing, then the grid
    void Edit1Exit();      // Edit1 left: "CisloExekutora" written to the registry
    void FormClose();      // the log saved as Vindora.log
    void cxButton1Click(); // "Spusti export údajov": cee::runExport (export/ExportRun.cpp)
    void cxButton2Click(); // "Zruš info o odoslaní": asked Yes, Zrusinfooodoslani, then the close
    void cxButton3Click(); // "Podrobný report": reports::cxButton3Click (reports/Launchers.cpp)
    void cxButton4Click(); // "Zobraz vybrané údaje": reports::cxButton4Click
    void cxButton5Click(); // "Report": reports::cxButton5Click
    void cxButton6Click(); // "< Aktualizuj <": courts::opravSud (courts/Unit4.cpp)
    void cxButton7Click(); // "Chybné subjekty": reports::cxButton7Click

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    class RunGuard;

    void createControls();
    // The window's whole frame on the screen's available area at any scale: centred, and as
    // high as the screen holds, the form scrolling inside where it is taller.
    void fitToScreen();
    QMargins frameMargins() const;
    void scrollTo(QPoint offset);
    void scrollIntoView(QWidget* widget);
    int viewWidth() const; // of the form's part in view, beside the scroll bars
    int viewHeight() const;
    void setTabOrder();
    void loadCourtGrid();
    void setOperationsEnabled(bool on);
    std::string currentGridText() const;
    // Throws the database's message when start-up stopped (what: "Export", "Report").
    void requireStartup(const char* what);

    ProgramState& m_state;
    Office2003Style* m_style;
    QScrollBar* m_scrollBar = nullptr;  // the form scrolled up and down
    QScrollBar* m_hScrollBar = nullptr; // and sideways
    QWidget* m_scrollCorner = nullptr;
    QPoint m_scrollOffset;  // how far the form is scrolled
    QMargins m_fittedFrame; // the frame fitToScreen allowed for
    bool m_refitOnFrame = false;
    bool m_startupDone = false;
    bool m_exportRunning = false;
    bool m_counterDigitsAsWide = false; // in the counters' font (setCounter)
    // While a run goes, the window is painted at most once a frame (event): the cases come
    // faster than any screen shows them, and painting each would cost more than the case.
    static constexpr int kRunFrameMs = 16;
    QElapsedTimer m_lastRunPaint;
    QTimer m_deferredRunPaint;
    std::string m_startupError; // the message that stopped start-up; empty when it finished
};

// The one main window while the program's window lives (Program sets it).
extern TForm1* Form1;

} // namespace vindora::app
