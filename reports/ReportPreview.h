#pragma once

#include "reports/PreparedReport.h"

#include <QDialog>

#include <exception>
#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPrinter;
class QProgressBar;
class QScrollArea;
class QSpinBox;
class QTimer;

namespace vindora::reports {

class PreviewCanvas;

// The preview window: modal, maximized. Pages appear while later ones are still being built.
// Print, save and open built reports, export (Excel workbook, RTF, PDF), search, zoom, full
// screen, outline, page margins, hand and zoom tools, adding and deleting pages, navigation.
class ReportPreview : public QDialog {
    Q_OBJECT
public:
    enum class Zoom { WholePage, PageWidth, Actual, TwoPages, Custom };
    enum class Tool { Hand, Magnifier };

    ReportPreview(PreparedReport& report, QWidget* parent = nullptr);
    ~ReportPreview() override;

    // Builds one more page per call and returns false when the report is complete; run from
    // the event loop so that the preview stays live.
    void setBuilder(std::function<bool()> step);
    void startBuilding();
    void finishBuilding(); // runs the builder to the end without returning to the loop
    bool building() const;
    std::exception_ptr buildError() const { return m_buildError; }

    PreparedReport& report() { return m_report; }
    int currentPage() const { return m_current; }
    void setCurrentPage(int index);
    Zoom zoomMode() const { return m_zoomMode; }
    void setZoomMode(Zoom z);
    double zoomFactor() const;
    Tool tool() const { return m_tool; }
    void setTool(Tool t);
    QWidget* outline() const;

    // Actions of the toolbar, by object name ("printAction", "openAction", ...).
    QAction* action(const QString& objectName) const;

    // Finds the next text box holding the text (letter case ignored) after the last hit; false
    // when there is none.
    bool findNext(const QString& text);
    int hitPage() const { return m_hitPage; }

    // The actions' work, also for callers without a dialog. A file name without an extension
    // gets the format's one (".vrp", ".xlsx", ".rtf", ".pdf").
    void saveTo(const QString& file);
    void openFrom(const QString& file);
    void exportTo(const QString& file, const QString& kind); // "xlsx", "xlsx1", "rtf", "pdf"
    // Printing to a file writes it whole or not at all, as an export does.
    void printTo(QPrinter& printer, int fromPage = 0, int toPage = 0);
    void addPage();
    void deletePage();
    void setMarginsMm(const Margins& m);

signals:
    void pagesChanged();

protected:
    void resizeEvent(QResizeEvent* e) override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Busy;
    void buildToolbar();
    void buildStep();
    void pagesUpdated();
    void showError(const QString& message);
    QString choose(const QString& title, const QString& filter, bool save);
    void doPrint();
    void doSave();
    void doOpen();
    void doExport(const QString& kind);
    void doMargins();
    void doFind();
    void toggleFullScreen();
    void updateNavigation();

    PreparedReport& m_report;
    std::function<bool()> m_step;
    QTimer* m_timer = nullptr;
    std::exception_ptr m_buildError;
    PreviewCanvas* m_canvas = nullptr;
    QScrollArea* m_scroll = nullptr;
    QListWidget* m_outline = nullptr;
    QSpinBox* m_pageBox = nullptr;
    QLabel* m_pageCount = nullptr;
    QLineEdit* m_findEdit = nullptr;
    QProgressBar* m_progress = nullptr;
    int m_current = 0;
    Zoom m_zoomMode = Zoom::PageWidth;
    Tool m_tool = Tool::Hand;
    int m_hitPage = -1;
    int m_hitItem = -1;
    bool m_updatingNav = false;

    friend class PreviewCanvas;
};

} // namespace vindora::reports
