#pragma once

#include "app/StartupHost.h"
#include "export/ExportRunHost.h"

#include <QWidget>

#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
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

    QLabel* Label1;
    QGroupBox* GroupBox1;
    QLabel* Label2;
    QLineEdit* Edit1;
    QGroupBox* GroupBox4;
    QTableWidget* DBGrid1;
    QPushButton* cxButton6;
    QListWidget* ListBox1;
    QGroupBox* GroupBox2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label8;
    QLabel* Label9;
    QPushButton* cxButton7;
    QPushButton* cxButton5;
    QPushButton* cxButton3;
    QGroupBox* GroupBox3;
    QLabel* Label10;
    QLabel* Label11;
    QLabel* Label12;
    QLabel* Label13;
    QLabel* Label14;
    QLabel* Label15;
    QLabel* Label16;
    QLabel* Label17;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label18;
    QLabel* Label19;
    QPushButton* cxButton4;
    QPushButton* cxButton2;
    QCheckBox* CheckBox1;
    QPushButton* cxButton1;
    QPlainTextEdit* Memo1;

    // The export log: one whole line at the end (UTF-8).
    void appendLine(const std::string& line) override;

    // StartupHost
    void setBailiffNumber(const std::string& text) override;
    void showCounters(int newCases, int completions) override;

    // ExportRunHost
    std::string bailiffNumber() override;
    bool continuousSaving() override;
    void showNewCaseCounter(int n) override;
    void processEvents() override;

    // True while an export run holds the window.
    bool exportRunning() const { return m_exportRunning; }

    void FormCreate();
    void FormShow();
    void Edit1Exit();
    void FormClose();

    void cxButton1Click();
    void cxButton2Click();
    void cxButton3Click();
    void cxButton4Click();
    void cxButton5Click();
    void cxButton6Click();
    void cxButton7Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    class RunGuard;

    void createControls();
    void centreOnScreen();
    void setTabOrder();
    void loadCourtGrid();
    void setOperationsEnabled(bool on);
    std::string currentGridText() const;
    // Throws the database's message when start-up stopped (what: "Export", "Report").
    void requireStartup(const char* what);

    ProgramState& m_state;
    Office2003Style* m_style;
    bool m_startupDone = false;
    bool m_exportRunning = false;
    std::string m_startupError; // the message that stopped start-up; empty when it finished
};

// The one main window while the program's window lives (Program sets it).
extern TForm1* Form1;

} // namespace vindora::app
