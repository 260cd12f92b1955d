#pragma once

#include "reports/PreparedReport.h"

#include <QDialog>

#include <exception>
#include <functional>
#include <utility>

class QAbstractButton;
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
    // the event loop so that the preview stays live. progress tells how far the build is
    // (cases read, of cases).
    void setBuilder(std::function<bool()> step,
                    std::function<std::pair<int, int>()> progress = nullptr);
    void startBuilding();
    // Runs the builder to the end without returning to the loop (also a build the user
    // cancelled); throws ReportCancelled when the user cancels it again.
    void finishBuilding();
    bool building() const; // in the background, from the event loop
    bool complete() const { return m_complete; }
    // Stops the build where it is; the pages built so far stay in view.
    void cancelBuilding();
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

    // Actions of the toolbar and the keys, by object name ("printAction", "openAction", ...).
    QAction* action(const QString& objectName) const;
    // The page that stands in the view (the one the page box shows).
    int pageInView() const;
    // Zooms in or out by a step from the zoom in force.
    void zoomBy(double factor);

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
    void deletePage(); // the current page, without asking (the action asks first)
    void setMarginsMm(const Margins& m);

signals:
    void pagesChanged();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Busy;
    void buildToolbar();
    void buildStep();
    void pagesUpdated();
    void showError(const QString& message);
    // The file the user chose, with the suffix, or empty; a typed name that gets the suffix
    // only here is not replaced without asking.
    QString choose(const QString& title, const QString& filter, const QString& suffix, bool save);
    QString suggestedName() const;
    void relayout();
    void keepViewAnchor();
    void restoreViewAnchor();
    void setProgressVisible(bool visible);
    void showBuildProgress();
    template <class Fn> void guarded(Fn fn);
    void doPrint();
    void doSave();
    void doOpen();
    void doExport(const QString& kind);
    void doMargins();
    void doFind();
    void toggleFullScreen();
    void updateNavigation();
    void confirmDeletePage();

    PreparedReport& m_report;
    std::function<bool()> m_step;
    std::function<std::pair<int, int>()> m_progressOf;
    bool m_complete = true;
    bool m_busy = false;            // long work in a Busy scope
    bool m_cancelRequested = false; // the user asked to cancel it
    // Where the view stands: the page and how far down it, kept over relayouts.
    int m_anchorPage = 0;
    double m_anchorFraction = 0;
    QTimer* m_timer = nullptr;
    std::exception_ptr m_buildError;
    PreviewCanvas* m_canvas = nullptr;
    QScrollArea* m_scroll = nullptr;
    QListWidget* m_outline = nullptr;
    QSpinBox* m_pageBox = nullptr;
    QLabel* m_pageCount = nullptr;
    QLineEdit* m_findEdit = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_progressRow = nullptr;
    QAbstractButton* m_cancel = nullptr;
    int m_current = 0;
    Zoom m_zoomMode = Zoom::PageWidth;
    Tool m_tool = Tool::Hand;
    int m_hitPage = -1;
    int m_hitItem = -1;
    bool m_updatingNav = false;

    friend class PreviewCanvas;
};

} // namespace vindora::reports
