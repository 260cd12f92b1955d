/*
 * Shows a prepared report in a modal window, where it can be paged, zoomed, searched, edited,
 * saved, exported and printed. Pages may still be arriving: a zero-interval timer calls the
 * builder's step in slices, and after each slice pagesUpdated brings the canvas, outline, page box
 * and progress row in line with the report. Saving, exporting and printing first run the build to
 * its end, then work under a Busy object, which turns progress reports into repaints and a cancel
 * request into ReportCancelled. Scroll bar, outline and page box all steer one current page;
 * m_updatingNav tells changes made by code from those made by the user.
 */
#include "reports/ReportPreview.h"

#include "data/Error.h"
#include "reports/Dialogs.h"
#include "reports/Layouts.h"
#include "reports/PageRenderer.h"
#include "reports/ReportExport.h"
#include "reports/ReportFonts.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace vindora::reports {

// The pages stacked from the top, one or two to a row, at the preview's zoom.
class PreviewCanvas : public QWidget {
public:
    // With WA_OpaquePaintEvent Qt does not clear the background first, so paintEvent has to cover
    // the whole exposed area itself. With tracking off, move events come only while a button is
    // held.
    explicit PreviewCanvas(ReportPreview& preview) : QWidget(nullptr), m_p(preview) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(false);
    }

    static constexpr int kGap = 12;

    // Screen pixels for one millimetre of paper. At 96 dpi and zoom 1 that is 96 / 25.4 = 3.78, so
    // a page 210 mm wide takes 793.7 pixels.
    double pxPerMm() const { return m_p.zoomFactor() * logicalDpiX() / 25.4; }
    int columns() const { return m_p.zoomMode() == ReportPreview::Zoom::TwoPages ? 2 : 1; }
    // Rounded up, so that a page's last fraction of a pixel keeps its place: 793.7 becomes 794.
    // zoomFactor leaves a pixel to spare for this rounding.
    QSize pageSizePx() const {
        const double s = pxPerMm();
        return QSize(int(std::ceil(m_p.report().pageWidthMm() * s)),
                     int(std::ceil(m_p.report().pageHeightMm() * s)));
    }
    // Place of a page on the canvas, the one formula that painting, hit testing and scrolling
    // share. Rows are centred but keep at least one gap on the left. With two columns of 794 x
    // 1123 pages on a canvas 2000 wide, a row takes 1600, so x0 is 200; page index 3 is row 1,
    // column 1, at x = 200 + 806 = 1006 and y = 12 + 1135 = 1147.
    QRect pageRect(int index) const {
        const QSize ps = pageSizePx();
        const int cols = columns();
        const int rowWidth = cols * ps.width() + (cols - 1) * kGap;
        const int x0 = std::max(kGap, (width() - rowWidth) / 2);
        const int row = index / cols, col = index % cols;
        return QRect(x0 + col * (ps.width() + kGap), kGap + row * (ps.height() + kGap), ps.width(),
                     ps.height());
    }
    // The scroll area does not resize its widget, so the canvas sets its own size here whenever
    // the zoom, the page count or the viewport changes. Rows are rounded up (5 pages in 2 columns
    // make 3 rows), and an empty report still gets the room of one row.
    void relayout(int viewportWidth) {
        const QSize ps = pageSizePx();
        const int cols = columns();
        const int rows = (std::max(1, m_p.report().pageCount()) + cols - 1) / cols;
        const int w = std::max(viewportWidth, cols * ps.width() + (cols + 1) * kGap);
        resize(w, kGap + rows * (ps.height() + kGap));
        update();
    }
    // Gives -1 for a point in the gaps or beside the pages.
    int pageAt(const QPoint& pt) const {
        for (int i = 0; i < m_p.report().pageCount(); ++i)
            if (pageRect(i).contains(pt))
                return i;
        return -1;
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        // The grey covers just the exposed rectangle; the pages that touch it are painted over it.
        p.fillRect(e->rect(), QColor(128, 128, 128));
        const PreparedReport& rep = m_p.report();
        const double s = pxPerMm();
        for (int i = 0; i < rep.pageCount(); ++i) {
            const QRect r = pageRect(i);
            // Page tops do not decrease with the index, so once a page starts below the exposed
            // area, the later ones do too. Pages above it are merely skipped. This keeps scrolling
            // quick in a report of thousands of pages.
            if (r.top() > e->rect().bottom())
                break;
            if (!r.intersects(e->rect()))
                continue;
            p.fillRect(r, Qt::white);
            p.save();
            p.translate(r.topLeft());
            QRectF hl;
            if (i == m_p.m_hitPage && m_p.m_hitItem >= 0 &&
                m_p.m_hitItem < int(rep.page(i).items().size())) {
                // The search hit is kept as page and item indexes, so the box is looked up at each
                // repaint. It stays in millimetres, as paintPage gets the scale separately;
                // without a hit on this page the rectangle stays empty.
                const PageItem& it = rep.page(i).items()[std::size_t(m_p.m_hitItem)];
                hl = QRectF(it.xMm(), it.yMm(), it.wMm(), it.hMm());
            }
            paintPage(p, rep, i, s, hl, &m_layouts);
            p.restore();
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        // A press on a page makes it current, which also scrolls its top into view. A press in a
        // gap leaves the current page alone.
        const int page = pageAt(e->pos());
        if (page >= 0)
            m_p.setCurrentPage(page);
        if (m_p.tool() == ReportPreview::Tool::Magnifier) {
            // Left button zooms in, right button out, from the zoom now in force.
            const double now = m_p.zoomFactor();
            // The new factor has to be stored before setZoomMode is called, which lays out the
            // pages from it and writes it to the settings. From a fitted zoom of 1.48, a left
            // click gives 1.85.
            m_zoom = std::clamp(now * (e->button() == Qt::RightButton ? 1 / 1.25 : 1.25), 0.1, 8.0);
            m_p.setZoomMode(ReportPreview::Zoom::Custom);
            return;
        }
        // Screen coordinates, because the canvas itself moves while it is dragged: positions
        // relative to it would shift with each scroll step and spoil the next difference.
        m_drag = e->globalPosition().toPoint();
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!m_dragging)
            return;
        const QPoint now = e->globalPosition().toPoint();
        const QPoint d = now - m_drag;
        m_drag = now;
        // Subtracted, so the paper follows the hand: moving the mouse 30 pixels down lowers the
        // scroll value by 30. The scroll bar keeps the value within its own range.
        m_p.m_scroll->horizontalScrollBar()->setValue(m_p.m_scroll->horizontalScrollBar()->value() -
                                                      d.x());
        m_p.m_scroll->verticalScrollBar()->setValue(m_p.m_scroll->verticalScrollBar()->value() -
                                                    d.y());
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        m_dragging = false;
        setCursor(m_p.tool() == ReportPreview::Tool::Hand ? Qt::OpenHandCursor : Qt::CrossCursor);
    }

public:
    // Factor of the Custom zoom mode, 1.0 being real size; the other modes work out theirs in
    // zoomFactor. Its writers clamp it to 0.1 to 8.
    double m_zoom = 1.0;

private:
    ReportPreview& m_p;
    // Laid-out texts and glyph extents kept across repaints and scrolling.
    PageLayoutCache m_layouts;
    // Mouse position at the last drag step, in screen coordinates.
    QPoint m_drag;
    bool m_dragging = false;
};

namespace {

// The name the user typed, with the format's extension when it has none.
QString withExtension(const QString& file, const QString& extension) {
    // Whatever follows the last dot counts as an extension: "list" becomes "list.pdf", while
    // "list.old" stays as typed.
    return QFileInfo(file).suffix().isEmpty() ? file + QLatin1Char('.') + extension : file;
}

// The kinds "xlsx" and "xlsx1" differ in how sheets are made, not in the file's extension; the
// other kinds are their own extension.
QString extensionOf(const QString& kind) {
    return kind.startsWith(QLatin1String("xlsx")) ? QStringLiteral("xlsx") : kind;
}

} // namespace

// While long work runs: the wait cursor, the progress bar with its extent and the cancel
// button, the window repainted now and then. Only the cancel button, Escape and closing the
// window take input meanwhile: each cancels the work, which then throws ReportCancelled from
// its next report of progress.
class ReportPreview::Busy {
public:
    // The progress handler holds this object's address, hence no copying. The focus is noted
    // before the body disables the widgets, since a disabled widget loses it. m_busy is a flag and
    // not a count, so two of these must not overlap: the end of the inner one would let commands
    // in while the outer work still runs.
    explicit Busy(ReportPreview& p)
        : m_p(p), m_scope([this](int done, int total) { show(done, total); }),
          m_focus(QApplication::focusWidget()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_p.m_busy = true;
        m_p.m_cancelRequested = false;
        setWorkEnabled(false);
        m_p.m_cancel->setVisible(true);
        m_p.m_progress->reset();
    }
    // Runs also when ReportCancelled or an error passes through, so the window is usable again
    // before the caller's handler runs. The order matters: the widgets must be enabled before one
    // can take the focus back, and m_busy must be false by the time of showBuildProgress, which
    // does nothing while it is set.
    ~Busy() {
        QApplication::restoreOverrideCursor();
        m_p.m_busy = false;
        m_p.m_cancelRequested = false;
        setWorkEnabled(true);
        if (m_focus)
            m_focus->setFocus();
        m_p.showBuildProgress();
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

    // total 0: not known yet.
    void show(int done, int total, const QString& format = QStringLiteral("Strana %v z %m")) {
        // Tested ahead of the clock, so a cancel already asked for takes effect at the next report
        // of progress, even one too soon for a repaint.
        if (m_p.m_cancelRequested)
            throw ReportCancelled();
        // At most one repaint in 100 ms, as repainting for each page would slow the work itself.
        // The clock is not valid before the first call, so that one gets through and shows the row
        // at once.
        if (m_clock.isValid() && m_clock.elapsed() < 100)
            return;
        m_clock.start();
        if (m_p.m_progressRow->isHidden())
            m_p.setProgressVisible(true);
        m_p.m_progress->setFormat(format);
        if (total > 0) {
            m_p.m_progress->setRange(0, total);
            m_p.m_progress->setValue(done);
        } else {
            // A range from 0 to 0 makes Qt show a moving bar without an extent.
            m_p.m_progress->setRange(0, 0);
        }
        // Repaints the window and takes in the clicks and keys that came meanwhile. One of them
        // may have set the cancel flag, so it is tested again straight afterwards. Commands that
        // arrive here are held off by m_busy.
        QCoreApplication::processEvents();
        if (m_p.m_cancelRequested)
            throw ReportCancelled();
    }

private:
    // The progress row is not among the disabled widgets, so its cancel button can still be
    // clicked.
    void setWorkEnabled(bool on) {
        for (QToolBar* bar : m_p.findChildren<QToolBar*>())
            bar->setEnabled(on);
        m_p.m_scroll->setEnabled(on);
        m_p.m_outline->setEnabled(on);
    }

    ReportPreview& m_p;
    ProgressScope m_scope;
    // A guarded pointer: it turns null if the widget is destroyed during the work, and then no
    // focus is restored.
    QPointer<QWidget> m_focus;
    QElapsedTimer m_clock;
};

namespace {

QString zoomKey() {
    return QStringLiteral("preview/zoom");
}
QString customZoomKey() {
    return QStringLiteral("preview/customZoom");
}
QString folderKey() {
    return QStringLiteral("files/folder");
}

// What the preview remembers for the user (the registry on Windows, a file in the user's
// configuration elsewhere); not the case-management product's key, which holds the office's.
std::unique_ptr<QSettings> userSettings() {
    // A QSettings cannot be copied, so it is handed out by pointer. Changes are written out at the
    // latest when the caller's pointer goes out of scope.
    return std::make_unique<QSettings>(QStringLiteral("Vindora"), QStringLiteral("Vindora"));
}

} // namespace

// The order of construction matters. The canvas and the scroll area come first, because zoom and
// layout read both; the toolbars enter the layout before the splitter, so they stand above the
// pages; the remembered zoom needs the canvas to exist. pagesUpdated comes last, as it touches the
// outline, the page box, the actions and the progress row.
ReportPreview::ReportPreview(PreparedReport& report, QWidget* parent)
    : QDialog(parent), m_report(report) {
    ensureReportFonts();
    setObjectName(QStringLiteral("reportPreview"));
    setWindowTitle(QStringLiteral("Náhľad"));
    setModal(true);
    setWindowState(Qt::WindowMaximized);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_canvas = new PreviewCanvas(*this);
    m_canvas->setObjectName(QStringLiteral("previewCanvas"));
    m_canvas->setCursor(Qt::OpenHandCursor);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("previewScroll"));
    m_scroll->setWidget(m_canvas);
    m_scroll->setWidgetResizable(false);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_outline = new QListWidget;
    m_outline->setObjectName(QStringLiteral("previewOutline"));
    m_outline->setVisible(false);
    // The row also changes when code fills the list or marks the current page; the flag keeps
    // those changes from scrolling the view. Row -1 means that no row is selected.
    connect(m_outline, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && !m_updatingNav)
            setCurrentPage(row);
    });
    auto* split = new QSplitter;
    split->addWidget(m_outline);
    split->addWidget(m_scroll);
    split->setStretchFactor(1, 1);
    buildToolbar();
    layout->addWidget(split, 1);
    // Long work shows how far it is in a row below the pages, beside the button that cancels it.
    m_progressRow = new QWidget;
    m_progressRow->setObjectName(QStringLiteral("previewProgressRow"));
    auto* row = new QHBoxLayout(m_progressRow);
    row->setContentsMargins(4, 2, 4, 2);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("previewProgress"));
    m_progress->setFormat(QStringLiteral("Strana %v z %m"));
    m_progress->setAccessibleName(QStringLiteral("Priebeh"));
    row->addWidget(m_progress, 1);
    auto* cancel = new QPushButton(QStringLiteral("Zrušiť"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAccessibleName(QStringLiteral("Zrušiť"));
    // One button for two kinds of work. Work under Busy cannot be stopped from outside, so just
    // the flag is set and the next report of progress throws; a build in the background stops as
    // soon as its timer does.
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_busy)
            m_cancelRequested = true;
        else
            cancelBuilding();
    });
    m_cancel = cancel;
    row->addWidget(cancel);
    m_progressRow->setVisible(false);
    layout->addWidget(m_progressRow);

    // The user's scrolling sets the current page, but only when another row comes into view. With
    // two columns pageInView names the first page of a row, so if page index 3 is current and row
    // 1 stays in view, 2 / 2 equals 3 / 2 and page 3 remains current.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_updatingNav)
            return;
        const int page = pageInView();
        const int cols = m_canvas->columns();
        if (page / cols != m_current / cols) {
            m_current = page;
            updateNavigation();
        }
        keepViewAnchor();
    });
    // Showing or hiding the outline changes the room for the pages, not the window's size.
    m_scroll->viewport()->installEventFilter(this);
    m_timer = new QTimer(this);
    // An interval of 0 fires whenever the event loop has nothing else waiting, so building steps
    // alternate with the user's input.
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &ReportPreview::buildStep);
    resize(1000, 800);
    // The zoom the user chose last time.
    const auto settings = userSettings();
    // The stored value may be anything, so it is taken only within the enumeration's range;
    // otherwise the mode and factor keep their initial values. A custom factor that is not a
    // number reads as 0 and is clamped to 0.1.
    const int zoom = settings->value(zoomKey(), int(Zoom::PageWidth)).toInt();
    if (zoom >= int(Zoom::WholePage) && zoom <= int(Zoom::Custom)) {
        m_zoomMode = Zoom(zoom);
        m_canvas->m_zoom = std::clamp(settings->value(customZoomKey(), 1.0).toDouble(), 0.1, 8.0);
    }
    m_scroll->setFocusPolicy(Qt::StrongFocus);
    // Focus given to the dialog goes to the scroll area, so the arrow keys scroll the pages
    // straight away.
    setFocusProxy(m_scroll);
    pagesUpdated();
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // On Windows the maximized state set first in the constructor resizes the dialog before
    // its pages exist.
    if (m_scroll)
        relayout();
}

// The event is passed on after the layout; returning true would swallow it.
bool ReportPreview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        relayout();
    return QDialog::eventFilter(watched, event);
}

void ReportPreview::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::Cancel)) {
        // Escape cancels long work, then leaves full screen, and only then closes.
        if (m_busy) {
            m_cancelRequested = true;
            return;
        }
        if (isFullScreen()) {
            toggleFullScreen();
            return;
        }
    }
    // QDialog closes on Escape by itself, so the returns above are what keeps the window open
    // while work runs or the screen is full.
    QDialog::keyPressEvent(e);
}

// Running work sits further down the call stack and uses this window, so the window has to outlast
// it. The close is refused and turned into a cancel; once the work has ended, the user closes
// again.
void ReportPreview::closeEvent(QCloseEvent* e) {
    if (m_busy) {
        m_cancelRequested = true;
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void ReportPreview::relayout() {
    // The page in view stays in view, as far down it as it was.
    m_updatingNav = true;
    // Resizing the canvas can move the scroll bar, and its handler would then overwrite the anchor
    // about to be restored; m_updatingNav prevents that. The canvas goes first, so that the anchor
    // is applied to the new page sizes and the new scroll range.
    m_canvas->relayout(m_scroll->viewport()->width());
    restoreViewAnchor();
    m_updatingNav = false;
    updateNavigation();
}

// Judges by a line one third down the viewport, not by its top edge, so a page counts as in view
// before it fills the window. With the scroll bar at 1000, a viewport 900 high and pages of 1123
// pixels, the line is at 1300 and (1300 - 12) / 1135 gives row 1. The clamp covers a last row that
// is not full and room below the pages.
int ReportPreview::pageInView() const {
    const int n = m_report.pageCount();
    if (n == 0)
        return 0;
    const int y = m_scroll->verticalScrollBar()->value() + m_scroll->viewport()->height() / 3;
    const int row = std::max(0, (y - PreviewCanvas::kGap) /
                                    (m_canvas->pageSizePx().height() + PreviewCanvas::kGap));
    return std::clamp(row * m_canvas->columns(), 0, n - 1);
}

// Remembers how far down the current page the same line lies, as a fraction that survives a change
// of zoom. With the page's top at 1147, its height 1123 and the line at 1300, that is 153 / 1123 =
// 0.136. Values a little outside 0 to 1 are allowed, for a line in the gap between pages.
void ReportPreview::keepViewAnchor() {
    const QRect r = m_canvas->pageRect(m_current);
    const int y = m_scroll->verticalScrollBar()->value() + m_scroll->viewport()->height() / 3;
    m_anchorPage = m_current;
    m_anchorFraction = r.height() > 0 ? std::clamp(double(y - r.top()) / r.height(), -0.5, 1.5) : 0;
}

// The reverse of keepViewAnchor. If the zoom doubles, the page above starts at 2270 and is 2246
// high, so the line goes to 2270 + 306 = 2576 and the scroll bar to 2276. If the anchored page no
// longer exists, position and current page are left alone.
void ReportPreview::restoreViewAnchor() {
    if (m_anchorPage >= m_report.pageCount())
        return;
    const QRect r = m_canvas->pageRect(m_anchorPage);
    m_scroll->verticalScrollBar()->setValue(int(r.top() + m_anchorFraction * r.height()) -
                                            m_scroll->viewport()->height() / 3);
    m_current = m_anchorPage;
}

template <class Fn> void ReportPreview::guarded(Fn fn) {
    // Long work takes no other command meanwhile (a key's shortcut would reach it).
    if (!m_busy)
        fn();
}

void ReportPreview::buildToolbar() {
    // Two rows, so that on a screen 1024 px wide (and 1366 px at 150 %) every tool and all of
    // the page navigation stay in view: the files, margins, search and navigation above, the
    // view and the pages' editing below.
    auto* bar = new QToolBar;
    bar->setObjectName(QStringLiteral("previewToolbar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* viewBar = new QToolBar;
    viewBar->setObjectName(QStringLiteral("previewViewToolbar"));
    viewBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The cast holds because the constructor gave the dialog a QVBoxLayout before calling this
    // method.
    static_cast<QVBoxLayout*>(this->layout())->addWidget(bar);
    static_cast<QVBoxLayout*>(this->layout())->addWidget(viewBar);
    // Every control is reached by Tab and says what it does to a screen reader; a shortcut
    // shows in its tooltip.
    auto reachable = [](QWidget* w, const QString& name) {
        w->setFocusPolicy(Qt::TabFocus);
        w->setAccessibleName(name);
    };
    // Makes one button: text, tooltip, shortcuts, and a handler that goes through guarded. The
    // object name is more than a label, because setTool and pagesUpdated find their actions by it
    // through action(). The button's widget exists only after addAction, so it is made reachable
    // at the end.
    auto addTo = [&](QToolBar* to, const char* objectName, const QString& text, const QString& name,
                     QList<QKeySequence> keys, auto fn) {
        QAction* a = to->addAction(text);
        a->setObjectName(QLatin1String(objectName));
        a->setShortcuts(keys);
        a->setToolTip(keys.isEmpty() ? name
                                     : QStringLiteral("%1 (%2)").arg(
                                           name, keys.first().toString(QKeySequence::NativeText)));
        connect(a, &QAction::triggered, this, [this, fn] { guarded(fn); });
        reachable(to->widgetForAction(a), name);
        return a;
    };
    auto add = [&](const char* objectName, const QString& text, const QString& name,
                   QList<QKeySequence> keys,
                   auto fn) { return addTo(bar, objectName, text, name, keys, fn); };
    add("printAction", QStringLiteral("Tlačiť"), QStringLiteral("Tlačiť"), {QKeySequence::Print},
        [this] { doPrint(); });
    add("openAction", QStringLiteral("Otvoriť"), QStringLiteral("Otvoriť report"),
        {QKeySequence::Open}, [this] { doOpen(); });
    add("saveAction", QStringLiteral("Uložiť"), QStringLiteral("Uložiť report"),
        {QKeySequence::Save}, [this] { doSave(); });

    auto* exportMenu = new QMenu(this);
    exportMenu->setObjectName(QStringLiteral("exportMenu"));
    // Menu entries do not pass through addTo, so they need their own guard. The kind is the string
    // exportTo later chooses the writer by.
    auto addExport = [&](const char* name, const QString& text, const QString& kind) {
        QAction* a = exportMenu->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this,
                [this, kind] { guarded([this, kind] { doExport(kind); }); });
    };
    addExport("exportXlsxAction", QStringLiteral("Excel (hárok na každú stranu)..."),
              QStringLiteral("xlsx"));
    addExport("exportXlsxSingleAction", QStringLiteral("Excel (všetko na jeden hárok)..."),
              QStringLiteral("xlsx1"));
    addExport("exportRtfAction", QStringLiteral("RTF..."), QStringLiteral("rtf"));
    addExport("exportPdfAction", QStringLiteral("PDF..."), QStringLiteral("pdf"));
    auto* exportButton = new QToolButton;
    exportButton->setObjectName(QStringLiteral("exportButton"));
    exportButton->setText(QStringLiteral("Export"));
    exportButton->setMenu(exportMenu);
    // The button has no action of its own, so a plain click opens the menu.
    exportButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(exportButton);
    reachable(exportButton, QStringLiteral("Export"));
    add("quickPdfAction", QStringLiteral("PDF"), QStringLiteral("Export do PDF"), {},
        [this] { doExport(QStringLiteral("pdf")); });
    // The page's margins for printing and export, beside them.
    add("marginsAction", QStringLiteral("Okraje"), QStringLiteral("Okraje strany"), {},
        [this] { doMargins(); });
    bar->addSeparator();

    m_findEdit = new QLineEdit;
    m_findEdit->setObjectName(QStringLiteral("findEdit"));
    m_findEdit->setPlaceholderText(QStringLiteral("Hľadať"));
    m_findEdit->setMinimumWidth(120);
    m_findEdit->setMaximumWidth(160);
    connect(m_findEdit, &QLineEdit::returnPressed, this, [this] { guarded([this] { doFind(); }); });
    bar->addWidget(m_findEdit);
    reachable(m_findEdit, QStringLiteral("Hľadaný text"));
    // reachable has just limited the focus to Tab; a field to type in must also take it on a
    // click, so this has to follow that call.
    m_findEdit->setFocusPolicy(Qt::StrongFocus);
    add("findAction", QStringLiteral("Hľadať"), QStringLiteral("Hľadať ďalej"),
        {QKeySequence::FindNext}, [this] { doFind(); });
    bar->addSeparator();

    add("firstPageAction", QStringLiteral("|<"), QStringLiteral("Prvá strana"),
        {Qt::Key_Home, Qt::CTRL | Qt::Key_Home}, [this] { setCurrentPage(0); });
    // No test for the first page is needed here, nor for the last one below: setCurrentPage
    // clamps, so -1 becomes 0.
    add("priorPageAction", QStringLiteral("<"), QStringLiteral("Predchádzajúca strana"),
        {Qt::Key_PageUp}, [this] { setCurrentPage(m_current - 1); });
    m_pageBox = new QSpinBox;
    m_pageBox->setObjectName(QStringLiteral("pageNumber"));
    m_pageBox->setMinimum(1);
    m_pageBox->setMinimumWidth(70);
    // The box counts from 1, the report from 0. Without the flag, updateNavigation's own setValue
    // would scroll the view.
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_updatingNav)
            setCurrentPage(v - 1);
    });
    bar->addWidget(m_pageBox);
    reachable(m_pageBox, QStringLiteral("Číslo strany"));
    m_pageBox->setFocusPolicy(Qt::StrongFocus);
    m_pageCount = new QLabel;
    m_pageCount->setObjectName(QStringLiteral("pageCount"));
    bar->addWidget(m_pageCount);
    add("nextPageAction", QStringLiteral(">"), QStringLiteral("Nasledujúca strana"),
        {Qt::Key_PageDown}, [this] { setCurrentPage(m_current + 1); });
    add("lastPageAction", QStringLiteral(">|"), QStringLiteral("Posledná strana"),
        {Qt::Key_End, Qt::CTRL | Qt::Key_End},
        [this] { setCurrentPage(m_report.pageCount() - 1); });
    bar->addSeparator();
    add("closeAction", QStringLiteral("Zavrieť"), QStringLiteral("Zavrieť náhľad"), {},
        [this] { reject(); });

    // The view.
    auto addView = [&](const char* objectName, const QString& text, const QString& name,
                       QList<QKeySequence> keys,
                       auto fn) { return addTo(viewBar, objectName, text, name, keys, fn); };
    addView("zoomWholePageAction", QStringLiteral("Celá strana"), QStringLiteral("Celá strana"), {},
            [this] { setZoomMode(Zoom::WholePage); });
    addView("zoomPageWidthAction", QStringLiteral("Šírka strany"), QStringLiteral("Šírka strany"),
            {}, [this] { setZoomMode(Zoom::PageWidth); });
    addView("zoom100Action", QStringLiteral("100 %"), QStringLiteral("Skutočná veľkosť"),
            {Qt::CTRL | Qt::Key_0}, [this] { setZoomMode(Zoom::Actual); });
    addView("zoomTwoPagesAction", QStringLiteral("Dve strany"), QStringLiteral("Dve strany"), {},
            [this] { setZoomMode(Zoom::TwoPages); });
    addView("zoomInAction", QStringLiteral("+"), QStringLiteral("Zväčšiť"),
            {QKeySequence::ZoomIn, Qt::CTRL | Qt::Key_Equal}, [this] { zoomBy(1.25); });
    addView("zoomOutAction", QStringLiteral("\u2212"), QStringLiteral("Zmenšiť"),
            {QKeySequence::ZoomOut}, [this] { zoomBy(1 / 1.25); });
    addView("fullScreenAction", QStringLiteral("Celá obrazovka"), QStringLiteral("Celá obrazovka"),
            {Qt::Key_F11}, [this] { toggleFullScreen(); });
    QAction* outlineAction =
        addView("outlineAction", QStringLiteral("Osnova"), QStringLiteral("Osnova"), {},
                [this] { m_outline->setVisible(!m_outline->isVisible()); });
    outlineAction->setCheckable(true);
    // Editing the pages, in the second row: the first holds all of the navigation at 150 %
    // on a screen 1366 px wide.
    viewBar->addSeparator();
    addView("addPageAction", QStringLiteral("Pridať stranu"), QStringLiteral("Pridať stranu"), {},
            [this] { addPage(); });
    addView("deletePageAction", QStringLiteral("Zmazať stranu"), QStringLiteral("Zmazať stranu"),
            {}, [this] { confirmDeletePage(); });
    viewBar->addSeparator();
    QAction* hand = addView("handToolAction", QStringLiteral("Ruka"), QStringLiteral("Ruka"), {},
                            [this] { setTool(Tool::Hand); });
    QAction* magnifier = addView("zoomToolAction", QStringLiteral("Lupa"), QStringLiteral("Lupa"),
                                 {}, [this] { setTool(Tool::Magnifier); });
    hand->setCheckable(true);
    magnifier->setCheckable(true);
    // Matches the open-hand cursor the constructor gave the canvas.
    hand->setChecked(true);

    // Ctrl+F goes to the search box, from wherever the focus is.
    auto* findKey = new QAction(this);
    findKey->setObjectName(QStringLiteral("focusFindAction"));
    findKey->setShortcut(QKeySequence::Find);
    connect(findKey, &QAction::triggered, this, [this] {
        guarded([this] {
            m_findEdit->setFocus(Qt::ShortcutFocusReason);
            m_findEdit->selectAll();
        });
    });
    // This action has no button, so it has to be added to the dialog for its shortcut to work.
    addAction(findKey);
}

// Finds an action by the object name set in buildToolbar and gives null for an unknown one.
// setTool uses the result without a test, so the names of the two tools must stay in step with it.
QAction* ReportPreview::action(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

QWidget* ReportPreview::outline() const {
    return m_outline;
}

// step builds a little more and returns true while there is more to do; progress gives the cases
// read and their total. An empty step means that the report is already whole. The test reads
// m_step, since the parameter has been moved from.
void ReportPreview::setBuilder(std::function<bool()> step,
                               std::function<std::pair<int, int>()> progress) {
    m_step = std::move(step);
    m_progressOf = std::move(progress);
    m_complete = !m_step;
}

// Does nothing for a whole report. After cancelBuilding it would take up the build where it
// stopped, as the step is kept.
void ReportPreview::startBuilding() {
    if (m_step && !m_complete) {
        m_timer->start();
        showBuildProgress();
    }
}

bool ReportPreview::building() const {
    return m_timer->isActive();
}

// m_complete stays false: the row then says that the build was cancelled, and adding and deleting
// pages stay disabled. The timer is stopped first because pagesUpdated asks building().
void ReportPreview::cancelBuilding() {
    m_timer->stop();
    pagesUpdated();
}

void ReportPreview::buildStep() {
    bool more = false;
    try {
        // Pages for a slice of time, then one update of the window: updating after every page
        // cost the build many times the pages' own work.
        QElapsedTimer slice;
        slice.start();
        // At least one step runs, then more until 40 ms have passed: steps of 5 ms give about
        // eight to an update. A long step is not interrupted, so the time a step takes limits how
        // soon the window responds.
        do
            more = m_step && m_step();
        while (more && slice.elapsed() < 40);
    } catch (...) {
        // The launcher rethrows after the preview closed, so the error box shows the message.
        m_buildError = std::current_exception();
        // A failed build is marked complete too, so that neither the timer nor finishBuilding
        // steps it again. The exception stays in m_buildError, where finishBuilding looks after
        // each step.
        m_timer->stop();
        m_complete = true;
        pagesUpdated();
        reject();
        return;
    }
    if (!more) {
        m_timer->stop();
        m_complete = true;
    }
    pagesUpdated();
}

// Runs what is left of the build in the foreground, so that saving, exporting and printing get the
// whole report. If the user cancels, show throws ReportCancelled to the caller; the timer stays
// stopped and the pages built so far remain. A later call goes on from there.
void ReportPreview::finishBuilding() {
    if (m_complete)
        return;
    // Driven from here: the timer would step the build again inside the progress's repaints.
    m_timer->stop();
    Busy busy(*this);
    while (!m_complete) {
        buildStep();
        // buildStep keeps an exception to itself, so it is thrown again here to stop the caller
        // from going on with part of a report.
        if (m_buildError)
            std::rethrow_exception(m_buildError);
        const auto [read, total] = m_progressOf ? m_progressOf() : std::pair{0, 0};
        busy.show(read, total, QStringLiteral("Spis %v z %m"));
    }
}

void ReportPreview::setProgressVisible(bool visible) {
    m_progressRow->setVisible(visible);
}

// Sets the row below the pages for one of three states: hidden when the report is whole, a running
// count with the cancel button while the timer builds, or a standing notice after a cancel. While
// work runs under Busy, the row belongs to that object and is left alone.
void ReportPreview::showBuildProgress() {
    if (m_busy)
        return;
    // Building in the background shows how many cases it has read; a cancelled build says so
    // for as long as its report is incomplete.
    const bool cancelled = !m_complete && !building();
    setProgressVisible(!m_complete);
    m_cancel->setVisible(building());
    if (m_complete)
        return;
    const auto [read, total] = m_progressOf ? m_progressOf() : std::pair{0, 0};
    m_progress->setFormat(cancelled ? QStringLiteral("Zostavovanie zrušené: spis %v z %m")
                                    : QStringLiteral("Spis %v z %m"));
    if (total > 0) {
        m_progress->setRange(0, total);
        m_progress->setValue(read);
    } else if (cancelled) {
        // A range from 0 to 0 would move as if work went on; 0 of 1 stands still and empty.
        m_progress->setRange(0, 1);
        m_progress->setValue(0);
        m_progress->setFormat(QStringLiteral("Zostavovanie zrušené"));
    } else {
        m_progress->setRange(0, 0);
    }
}

void ReportPreview::pagesUpdated() {
    // Pages still being built behind an open preview: the window stays usable, so the cursor
    // says "busy" rather than "wait".
    if (building())
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    // The canvas's own layout is enough here, without the anchor: pages the build adds at the end
    // do not move those above. Callers that change pages elsewhere set the current page
    // afterwards.
    m_canvas->relayout(m_scroll->viewport()->width());
    const int n = m_report.pageCount();
    // Adding and removing rows can change the selected one, which would scroll the view but for
    // the flag. Just the difference in count is corrected, as a label depends on its position
    // alone: after page 2 of 5 is deleted, the last row goes and the rest still read 1 to 4.
    m_updatingNav = true;
    while (m_outline->count() > n) {
        // takeItem hands the item back to the caller.
        const std::unique_ptr<QListWidgetItem> removed(m_outline->takeItem(m_outline->count() - 1));
    }
    for (int i = m_outline->count(); i < n; ++i)
        m_outline->addItem(QStringLiteral("Strana %1").arg(i + 1));
    m_updatingNav = false;
    // After the last of 5 pages is deleted, the current index 4 becomes 3; for an empty report it
    // is 0.
    if (m_current >= n)
        m_current = std::max(0, n - 1);
    updateNavigation();
    showBuildProgress();
    // Pages are added and deleted in a whole report only; another one opens when no build runs.
    for (const char* name : {"addPageAction", "deletePageAction"})
        if (QAction* a = action(QLatin1String(name)))
            a->setEnabled(m_complete);
    if (QAction* a = action(QStringLiteral("openAction")))
        a->setEnabled(!building());
    emit pagesChanged();
}

// Copies the current page to the page box and the outline without setting off their handlers. It
// clears m_updatingNav on return whatever the flag was before, so it must not be called in the
// middle of a stretch that still relies on it.
void ReportPreview::updateNavigation() {
    m_updatingNav = true;
    const int n = m_report.pageCount();
    // The maximum goes first, because the box would cut a higher value to the old one. An empty
    // report shows 1 in the box and 0 as the count.
    m_pageBox->setMaximum(std::max(1, n));
    m_pageBox->setValue(m_current + 1);
    m_pageCount->setText(QStringLiteral(" z %1 ").arg(n));
    if (m_outline->currentRow() != m_current && m_current < m_outline->count())
        m_outline->setCurrentRow(m_current);
    m_updatingNav = false;
}

// The way to a page for buttons, outline, page box, search and clicks. An index out of range is
// clamped, and an empty report is left as it is.
void ReportPreview::setCurrentPage(int index) {
    const int n = m_report.pageCount();
    if (n == 0)
        return;
    index = std::clamp(index, 0, n - 1);
    m_current = index;
    // A page near the end may not reach the top of the window, and the scroll handler would then
    // take another page for the current one. With the handler held off, the anchor has to be
    // stored by hand below.
    m_updatingNav = true;
    const QRect r = m_canvas->pageRect(index);
    m_scroll->verticalScrollBar()->setValue(r.top() - PreviewCanvas::kGap);
    m_updatingNav = false;
    keepViewAnchor();
    updateNavigation();
}

double ReportPreview::zoomFactor() const {
    const double dpmm = m_canvas->logicalDpiX() / 25.4;
    const QSize vp = m_scroll->viewport()->size();
    const double pw = m_report.pageWidthMm() * dpmm, ph = m_report.pageHeightMm() * dpmm;
    // A pixel to spare: a page rounded up to whole pixels must not call for a scroll bar.
    const double g = 2 * PreviewCanvas::kGap + 1;
    switch (m_zoomMode) {
    case Zoom::WholePage:
        // A very small window would make the quotient zero or negative; the floor keeps page sizes
        // positive.
        return std::max(0.05, std::min((vp.width() - g) / pw, (vp.height() - g) / ph));
    case Zoom::PageWidth:
        return std::max(0.05, (vp.width() - g) / pw);
    case Zoom::Actual:
        return 1.0;
    case Zoom::TwoPages:
        // Two pages side by side have three gaps, left, middle and right, and again one spare
        // pixel: (1200 - 37) / 1587.4 = 0.73 in the same window.
        return std::max(0.05, std::min((vp.width() - 3 * PreviewCanvas::kGap - 1) / (2 * pw),
                                       (vp.height() - g) / ph));
    case Zoom::Custom:
        return m_canvas->m_zoom;
    }
    return 1.0;
}

// The mode is set before the layout, which reads it through zoomFactor. For Custom the caller must
// have set the canvas's m_zoom already, since it is both used and saved here.
void ReportPreview::setZoomMode(Zoom z) {
    m_zoomMode = z;
    relayout();
    const auto settings = userSettings();
    settings->setValue(zoomKey(), int(z));
    if (z == Zoom::Custom)
        settings->setValue(customZoomKey(), m_canvas->m_zoom);
}

// Starts from the factor in force and not from the last custom one, so that zooming from a fitted
// page goes on smoothly from what is on the screen.
void ReportPreview::zoomBy(double factor) {
    m_canvas->m_zoom = std::clamp(zoomFactor() * factor, 0.1, 8.0);
    setZoomMode(Zoom::Custom);
}

// The two actions are in no group, so both are set here to keep exactly one checked. A click on
// the tool already in use unchecks it first, and this checks it again.
void ReportPreview::setTool(Tool t) {
    m_tool = t;
    action(QStringLiteral("handToolAction"))->setChecked(t == Tool::Hand);
    action(QStringLiteral("zoomToolAction"))->setChecked(t == Tool::Magnifier);
    m_canvas->setCursor(t == Tool::Hand ? Qt::OpenHandCursor : Qt::CrossCursor);
}

void ReportPreview::toggleFullScreen() {
    if (isFullScreen())
        showMaximized();
    else
        showFullScreen();
}

void ReportPreview::showError(const QString& message) {
    Dialogs::current().showError(this, QApplication::applicationName(), message);
}

QString ReportPreview::suggestedName() const {
    // The report's caption and the day, without the characters a file name cannot hold.
    QString name = QString::fromStdString(reportCaption(m_report)) + QLatin1Char(' ') +
                   QDate::currentDate().toString(Qt::ISODate);
    // Each of these characters becomes an underscore, so a caption A/B gives A_B.
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|]"));
    return name.replace(forbidden, QStringLiteral("_"));
}

// Asks for a file and returns its full name, or an empty string when the user cancels or refuses
// to replace a file; callers then do nothing. It starts in the folder used last, or in the
// documents folder if that one is gone, or else in the home folder.
QString ReportPreview::choose(const QString& title, const QString& filter, const QString& suffix,
                              bool save) {
    const auto settings = userSettings();
    QString folder = settings->value(folderKey()).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo(folder).isDir())
        folder = QDir::homePath();
    FileChoice choice;
    choice.title = title;
    choice.filter = filter;
    choice.save = save;
    choice.suffix = suffix;
    choice.startPath =
        save ? QDir(folder).filePath(suggestedName() + QLatin1Char('.') + suffix) : folder;
    const QString chosen = Dialogs::current().chooseFile(this, choice);
    if (chosen.isEmpty())
        return chosen;
    // For a PDF, "list" becomes "list.pdf". That is a name the chooser has not seen, hence the
    // question about replacing it.
    const QString file = save ? withExtension(chosen, suffix) : chosen;
    // A chooser that did not add the suffix itself has not asked about this name.
    if (save && file != chosen && QFileInfo::exists(file) &&
        !Dialogs::current().ask(this, title,
                                QStringLiteral("Súbor \"%1\" už existuje. Chcete ho nahradiť?")
                                    .arg(QDir::toNativeSeparators(file)),
                                Dialogs::Default::No))
        return QString();
    // Reached only with a final choice, so a cancelled dialog does not change the remembered
    // folder.
    settings->setValue(folderKey(), QFileInfo(file).absolutePath());
    return file;
}

// Looks for the text, ignoring case, from just after the last hit, and makes the page with the
// next one current. n + 1 pages are visited because the first is searched only from the old hit
// on: with 3 pages and a hit at page 1, item 4, it goes page 1 from item 5, page 2, page 0, then
// page 1 from its start. A sole hit is thus found again. A changed text also goes on from the old
// hit.
bool ReportPreview::findNext(const QString& text) {
    if (text.isEmpty())
        return false;
    const int n = m_report.pageCount();
    int page = m_hitPage < 0 ? 0 : m_hitPage;
    int item = m_hitPage < 0 ? 0 : m_hitItem + 1;
    // One full turn over the pages, starting after the last hit.
    for (int visited = 0; visited <= n; ++visited, ++page, item = 0) {
        if (page >= n)
            page = 0;
        if (n == 0)
            break;
        const Page& p = m_report.page(page);
        for (int k = item; k < int(p.items().size()); ++k) {
            // The text is a UTF-8 view with its own length, so the size is passed along. It is
            // converted so that accented letters also compare without regard to case.
            const std::string_view t = p.text(m_report, p.items()[std::size_t(k)]);
            if (QString::fromUtf8(t.data(), qsizetype(t.size()))
                    .contains(text, Qt::CaseInsensitive)) {
                m_hitPage = page;
                m_hitItem = k;
                setCurrentPage(page);
                m_canvas->update();
                return true;
            }
        }
    }
    // Without a hit the old highlight goes, and the next search starts from the first page.
    m_hitPage = -1;
    m_hitItem = -1;
    m_canvas->update();
    return false;
}

void ReportPreview::doFind() {
    // An empty box also makes findNext return false, but calls for no message.
    if (!findNext(m_findEdit->text()) && !m_findEdit->text().isEmpty())
        Dialogs::current().showMessage(
            this, QStringLiteral("Hľadať"),
            QStringLiteral("Text \"%1\" sa nenašiel.").arg(m_findEdit->text()));
}

// finishBuilding has a Busy of its own, which has ended by the time the next one is made. The same
// order is kept in exportTo and printTo.
void ReportPreview::saveTo(const QString& file) {
    finishBuilding();
    Busy busy(*this);
    m_report.save(withExtension(file, QStringLiteral("vrp")).toStdString());
}

void ReportPreview::openFrom(const QString& file) {
    // Loaded into a local first: if that throws, the report on show and its build are untouched.
    PreparedReport loaded = PreparedReport::load(file.toStdString());
    m_timer->stop();
    // The builder belonged to the report being replaced, so it is dropped and the new report
    // counts as whole. The hit is cleared as well, since its indexes refer to the old pages.
    m_step = nullptr;
    m_progressOf = nullptr;
    m_complete = true;
    m_report = std::move(loaded);
    m_hitPage = m_hitItem = -1;
    m_current = 0;
    pagesUpdated();
    setCurrentPage(0);
}

// A kind that is not named below is written as PDF.
void ReportPreview::exportTo(const QString& file, const QString& kind) {
    finishBuilding();
    Busy busy(*this);
    const std::string f = withExtension(file, extensionOf(kind)).toStdString();
    if (kind == QLatin1String("xlsx"))
        exportXlsx(m_report, f, XlsxSheets::PerPage);
    else if (kind == QLatin1String("xlsx1"))
        exportXlsx(m_report, f, XlsxSheets::Single);
    else if (kind == QLatin1String("rtf"))
        exportRtf(m_report, f);
    else
        exportPdf(m_report, f);
}

// Pages are counted from 1 here, and 0 leaves that end open. Of 10 pages, 2 to 4 gives indexes 1
// to 3, and 2 to 20 is cut to 1 to 9.
void ReportPreview::printTo(QPrinter& printer, int fromPage, int toPage) {
    finishBuilding();
    // Puts the origin at the paper's corner and not at that of the printable area, so positions in
    // millimetres from the page's edge hold. This and the page size must be set before the painter
    // begins.
    printer.setFullPage(true);
    printer.setPageSize(
        QPageSize(QSizeF(m_report.pageWidthMm(), m_report.pageHeightMm()), QPageSize::Millimeter));
    const int first = fromPage > 0 ? fromPage - 1 : 0;
    const int last =
        toPage > 0 ? std::min(toPage, m_report.pageCount()) - 1 : m_report.pageCount() - 1;
    Busy busy(*this);
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        // Qt's printer writes its file in place and keeps quiet about a failed write.
        exportPdf(m_report, printer.outputFileName().toStdString(), first, last);
        return;
    }
    QPainter p;
    if (!p.begin(&printer))
        throw Error("Tlačiareň " + printer.printerName().toStdString() + " sa nepodarilo spustiť.");
    // At 600 dpi this is 23.6, so 210 mm are about 4961 printer dots.
    const double pxPerMm = printer.resolution() / 25.4;
    PageLayoutCache layouts;
    try {
        for (int i = first; i <= last; ++i) {
            // Beginning to paint has already opened the first sheet, so a new one is asked for
            // only between pages.
            if (i > first)
                printer.newPage();
            paintPage(p, m_report, i, pxPerMm, {}, &layouts);
            // Counts within the range: printing pages 3 to 5 reports 1, 2 and 3 of 3. A cancel is
            // thrown from this call, and the handler below then aborts the job.
            reportProgress(i - first + 1, last - first + 1);
        }
    } catch (...) {
        // The job goes to the printer's queue whole or not at all.
        printer.abort();
        throw;
    }
    // Some failures show only when the job is closed, so both the result and the printer's state
    // are checked.
    if (!p.end() || printer.printerState() == QPrinter::Error)
        throw Error("Tlač na tlačiareň " + printer.printerName().toStdString() + " sa nepodarila.");
}

void ReportPreview::doPrint() {
    try {
        // Done ahead of the dialog, so that its page limits count the whole report; the same call
        // in printTo then returns at once.
        finishBuilding();
        // The system's default printer unless the user picks another in the dialog.
        QPrinter printer(QPrinter::HighResolution);
        QPrintDialog dlg(&printer, this);
        dlg.setMinMax(1, std::max(1, m_report.pageCount()));
        if (dlg.exec() != QDialog::Accepted)
            return;
        if (printer.printRange() == QPrinter::PageRange)
            printTo(printer, printer.fromPage(), printer.toPage());
        else
            printTo(printer);
    } catch (const ReportCancelled&) {
        // Nothing was written; the preview stays as it was.
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
}

void ReportPreview::doSave() {
    const QString f = choose(QStringLiteral("Uložiť report"),
                             QStringLiteral("Report Vindora (*.vrp)"), QStringLiteral("vrp"), true);
    if (f.isEmpty())
        return;
    // Handlers are tried in order, so the one for a cancel stands first: the user's own cancel
    // ends quietly, while other failures show their message.
    try {
        saveTo(f);
    } catch (const ReportCancelled&) {
        // Nothing was written; the preview stays as it was.
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
}

void ReportPreview::doOpen() {
    const QString f =
        choose(QStringLiteral("Otvoriť report"),
               QStringLiteral("Report Vindora (*.vrp);;Všetky súbory (*)"), QString(), false);
    if (f.isEmpty())
        return;
    try {
        openFrom(f);
    } catch (const ReportCancelled&) {
        // Nothing was written; the preview stays as it was.
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
}

// Both Excel kinds share one filter and extension; the kind itself is passed on to exportTo, which
// tells the sheets apart.
void ReportPreview::doExport(const QString& kind) {
    const QString filter = kind.startsWith(QLatin1String("xlsx")) ? QStringLiteral("Excel (*.xlsx)")
                           : kind == QLatin1String("rtf")         ? QStringLiteral("RTF (*.rtf)")
                                                                  : QStringLiteral("PDF (*.pdf)");
    const QString f = choose(QStringLiteral("Export"), filter, extensionOf(kind), true);
    if (f.isEmpty())
        return;
    try {
        exportTo(f, kind);
    } catch (const ReportCancelled&) {
        // Nothing was written; the preview stays as it was.
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
}

void ReportPreview::addPage() {
    if (!m_complete)
        return;
    // The new page goes after the current one, or to the start of an empty report. The window is
    // brought in line before the page is made current, as scrolling to it needs the canvas's new
    // height.
    const int at = m_report.pageCount() == 0 ? 0 : m_current + 1;
    m_report.insertPage(at);
    pagesUpdated();
    setCurrentPage(at);
}

void ReportPreview::confirmDeletePage() {
    if (!m_complete || m_report.pageCount() == 0)
        return;
    // A deleted page cannot be had back but by building the report anew.
    if (!Dialogs::current().ask(
            this, QStringLiteral("Zmazať stranu"),
            QStringLiteral("Naozaj chcete zmazať stranu %1? Zmazanú stranu nemožno obnoviť.")
                .arg(m_current + 1),
            Dialogs::Default::No))
        return;
    deletePage();
}

// The pages after the deleted one move up, so the current index now names the page that followed
// it; if the last page was deleted, pagesUpdated steps back to the one before. The search hit is
// dropped because its page index may no longer fit.
void ReportPreview::deletePage() {
    if (!m_complete || m_report.pageCount() == 0)
        return;
    m_report.removePage(m_current);
    m_hitPage = m_hitItem = -1;
    pagesUpdated();
    setCurrentPage(m_current);
}

// Page rectangles depend on the page's width and height and not on the margins, so a repaint is
// enough.
void ReportPreview::setMarginsMm(const Margins& m) {
    m_report.setMargins(m);
    m_canvas->update();
}

void ReportPreview::doMargins() {
    QDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("Okraje strany"));
    auto* form = new QFormLayout(&dlg);
    const Margins cur = m_report.margins();
    auto spin = [&](const QString& label, double v) {
        auto* s = new QDoubleSpinBox;
        // Range and decimals come before the value, because the box fits a value to those in
        // force: its default maximum of 99.99 would cut 100. Margins are held to a tenth of a
        // millimetre, so 12.34 becomes 12.3.
        s->setRange(0, 100);
        s->setDecimals(1);
        s->setSuffix(QStringLiteral(" mm"));
        s->setValue(v);
        form->addRow(label, s);
        return s;
    };
    QDoubleSpinBox* l = spin(QStringLiteral("Ľavý:"), cur.left);
    QDoubleSpinBox* t = spin(QStringLiteral("Horný:"), cur.top);
    QDoubleSpinBox* r = spin(QStringLiteral("Pravý:"), cur.right);
    QDoubleSpinBox* b = spin(QStringLiteral("Dolný:"), cur.bottom);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    // The values go in by position: left, top, right, bottom. Cancel leaves the margins as they
    // were.
    if (dlg.exec() == QDialog::Accepted)
        setMarginsMm({l->value(), t->value(), r->value(), b->value()});
}

} // namespace vindora::reports
