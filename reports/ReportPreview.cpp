#include "reports/ReportPreview.h"

#include "data/Error.h"
#include "reports/Dialogs.h"
#include "reports/PageRenderer.h"
#include "reports/ReportExport.h"
#include "reports/ReportFonts.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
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
    explicit PreviewCanvas(ReportPreview& preview) : QWidget(nullptr), m_p(preview) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(false);
    }

    static constexpr int kGap = 12;

    double pxPerMm() const { return m_p.zoomFactor() * logicalDpiX() / 25.4; }
    int columns() const { return m_p.zoomMode() == ReportPreview::Zoom::TwoPages ? 2 : 1; }
    QSize pageSizePx() const {
        const double s = pxPerMm();
        return QSize(int(std::ceil(m_p.report().pageWidthMm() * s)),
                     int(std::ceil(m_p.report().pageHeightMm() * s)));
    }
    QRect pageRect(int index) const {
        const QSize ps = pageSizePx();
        const int cols = columns();
        const int rowWidth = cols * ps.width() + (cols - 1) * kGap;
        const int x0 = std::max(kGap, (width() - rowWidth) / 2);
        const int row = index / cols, col = index % cols;
        return QRect(x0 + col * (ps.width() + kGap), kGap + row * (ps.height() + kGap), ps.width(),
                     ps.height());
    }
    void relayout(int viewportWidth) {
        const QSize ps = pageSizePx();
        const int cols = columns();
        const int rows = (std::max(1, m_p.report().pageCount()) + cols - 1) / cols;
        const int w = std::max(viewportWidth, cols * ps.width() + (cols + 1) * kGap);
        resize(w, kGap + rows * (ps.height() + kGap));
        update();
    }
    int pageAt(const QPoint& pt) const {
        for (int i = 0; i < m_p.report().pageCount(); ++i)
            if (pageRect(i).contains(pt))
                return i;
        return -1;
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.fillRect(e->rect(), QColor(128, 128, 128));
        const PreparedReport& rep = m_p.report();
        const double s = pxPerMm();
        for (int i = 0; i < rep.pageCount(); ++i) {
            const QRect r = pageRect(i);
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
                const PageItem& it = rep.page(i).items()[std::size_t(m_p.m_hitItem)];
                hl = QRectF(it.xMm(), it.yMm(), it.wMm(), it.hMm());
            }
            paintPage(p, rep, i, s, hl, &m_layouts);
            p.restore();
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        const int page = pageAt(e->pos());
        if (page >= 0)
            m_p.setCurrentPage(page);
        if (m_p.tool() == ReportPreview::Tool::Magnifier) {
            // Left button zooms in, right button out, from the zoom now in force.
            const double now = m_p.zoomFactor();
            m_zoom = std::clamp(now * (e->button() == Qt::RightButton ? 1 / 1.25 : 1.25), 0.1, 8.0);
            m_p.setZoomMode(ReportPreview::Zoom::Custom);
            return;
        }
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
    double m_zoom = 1.0;

private:
    ReportPreview& m_p;
    // Laid-out texts and glyph extents kept across repaints and scrolling.
    PageLayoutCache m_layouts;
    QPoint m_drag;
    bool m_dragging = false;
};

namespace {

// The name the user typed, with the format's extension when it has none.
QString withExtension(const QString& file, const QString& extension) {
    return QFileInfo(file).suffix().isEmpty() ? file + QLatin1Char('.') + extension : file;
}

QString extensionOf(const QString& kind) {
    return kind.startsWith(QLatin1String("xlsx")) ? QStringLiteral("xlsx") : kind;
}

} // namespace

// While long work runs: the wait cursor, the progress bar with the page count, and the window
// repainted now and then (user input waits).
class ReportPreview::Busy {
public:
    explicit Busy(ReportPreview& p)
        : m_p(p), m_scope([this](int done, int total) { show(done, total); }) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~Busy() {
        QApplication::restoreOverrideCursor();
        m_p.m_progress->setVisible(m_p.building());
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

    // total 0: not known yet.
    void show(int done, int total) {
        if (m_clock.isValid() && m_clock.elapsed() < 100)
            return;
        m_clock.start();
        if (!m_p.m_progress->isVisible()) {
            m_p.m_progress->setVisible(true);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        if (total > 0) {
            m_p.m_progress->setRange(0, total);
            m_p.m_progress->setValue(done);
        } else {
            m_p.m_progress->setRange(0, 0);
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    ReportPreview& m_p;
    ProgressScope m_scope;
    QElapsedTimer m_clock;
};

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
    // Long work shows how far it is in a row below the pages.
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("previewProgress"));
    m_progress->setFormat(QStringLiteral("Strana %v z %m"));
    m_progress->setVisible(false);
    layout->addWidget(m_progress);

    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        const int page =
            m_canvas->pageAt(QPoint(m_canvas->width() / 2, v + m_scroll->viewport()->height() / 3));
        if (page >= 0 && page != m_current && !m_updatingNav) {
            m_current = page;
            updateNavigation();
        }
    });
    // Showing or hiding the outline changes the room for the pages, not the window's size.
    m_scroll->viewport()->installEventFilter(this);
    m_timer = new QTimer(this);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &ReportPreview::buildStep);
    resize(1000, 800);
    pagesUpdated();
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // On Windows the maximized state set first in the constructor resizes the dialog before
    // its pages exist.
    if (m_scroll)
        m_canvas->relayout(m_scroll->viewport()->width());
}

bool ReportPreview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        m_canvas->relayout(m_scroll->viewport()->width());
    return QDialog::eventFilter(watched, event);
}

void ReportPreview::buildToolbar() {
    // Two rows, so that on a screen 1024 px wide every tool and all of the page navigation
    // stay in view: the files, search, pages and navigation above, the view below.
    auto* bar = new QToolBar;
    bar->setObjectName(QStringLiteral("previewToolbar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* viewBar = new QToolBar;
    viewBar->setObjectName(QStringLiteral("previewViewToolbar"));
    viewBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    static_cast<QVBoxLayout*>(this->layout())->addWidget(bar);
    static_cast<QVBoxLayout*>(this->layout())->addWidget(viewBar);
    auto add = [&](const char* name, const QString& text, auto fn) {
        QAction* a = bar->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, fn);
        return a;
    };
    add("printAction", QStringLiteral("Tlačiť"), [this] { doPrint(); });
    add("openAction", QStringLiteral("Otvoriť"), [this] { doOpen(); });
    add("saveAction", QStringLiteral("Uložiť"), [this] { doSave(); });

    auto* exportMenu = new QMenu(this);
    exportMenu->setObjectName(QStringLiteral("exportMenu"));
    auto addExport = [&](const char* name, const QString& text, const QString& kind) {
        QAction* a = exportMenu->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, kind] { doExport(kind); });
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
    exportButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(exportButton);
    add("quickPdfAction", QStringLiteral("PDF"), [this] { doExport(QStringLiteral("pdf")); });
    bar->addSeparator();

    m_findEdit = new QLineEdit;
    m_findEdit->setObjectName(QStringLiteral("findEdit"));
    m_findEdit->setPlaceholderText(QStringLiteral("Hľadať"));
    m_findEdit->setMinimumWidth(120);
    m_findEdit->setMaximumWidth(160);
    connect(m_findEdit, &QLineEdit::returnPressed, this, [this] { doFind(); });
    bar->addWidget(m_findEdit);
    add("findAction", QStringLiteral("Hľadať"), [this] { doFind(); });
    bar->addSeparator();
    add("addPageAction", QStringLiteral("Pridať stranu"), [this] { addPage(); });
    add("deletePageAction", QStringLiteral("Zmazať stranu"), [this] { deletePage(); });
    bar->addSeparator();

    add("firstPageAction", QStringLiteral("|<"), [this] { setCurrentPage(0); });
    add("priorPageAction", QStringLiteral("<"), [this] { setCurrentPage(m_current - 1); });
    m_pageBox = new QSpinBox;
    m_pageBox->setObjectName(QStringLiteral("pageNumber"));
    m_pageBox->setMinimum(1);
    m_pageBox->setMinimumWidth(70);
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_updatingNav)
            setCurrentPage(v - 1);
    });
    bar->addWidget(m_pageBox);
    m_pageCount = new QLabel;
    m_pageCount->setObjectName(QStringLiteral("pageCount"));
    bar->addWidget(m_pageCount);
    add("nextPageAction", QStringLiteral(">"), [this] { setCurrentPage(m_current + 1); });
    add("lastPageAction", QStringLiteral(">|"),
        [this] { setCurrentPage(m_report.pageCount() - 1); });
    bar->addSeparator();
    add("closeAction", QStringLiteral("Zavrieť"), [this] { reject(); });

    // The view.
    auto addView = [&](const char* name, const QString& text, auto fn) {
        QAction* a = viewBar->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, fn);
        return a;
    };
    addView("zoomWholePageAction", QStringLiteral("Celá strana"),
            [this] { setZoomMode(Zoom::WholePage); });
    addView("zoomPageWidthAction", QStringLiteral("Šírka strany"),
            [this] { setZoomMode(Zoom::PageWidth); });
    addView("zoom100Action", QStringLiteral("100 %"), [this] { setZoomMode(Zoom::Actual); });
    addView("zoomTwoPagesAction", QStringLiteral("Dve strany"),
            [this] { setZoomMode(Zoom::TwoPages); });
    addView("fullScreenAction", QStringLiteral("Celá obrazovka"), [this] { toggleFullScreen(); });
    QAction* outlineAction = addView("outlineAction", QStringLiteral("Osnova"),
                                     [this] { m_outline->setVisible(!m_outline->isVisible()); });
    outlineAction->setCheckable(true);
    addView("marginsAction", QStringLiteral("Okraje"), [this] { doMargins(); });
    viewBar->addSeparator();
    QAction* hand =
        addView("handToolAction", QStringLiteral("Ruka"), [this] { setTool(Tool::Hand); });
    QAction* magnifier =
        addView("zoomToolAction", QStringLiteral("Lupa"), [this] { setTool(Tool::Magnifier); });
    hand->setCheckable(true);
    magnifier->setCheckable(true);
    hand->setChecked(true);
}

QAction* ReportPreview::action(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

QWidget* ReportPreview::outline() const {
    return m_outline;
}

void ReportPreview::setBuilder(std::function<bool()> step) {
    m_step = std::move(step);
}

void ReportPreview::startBuilding() {
    if (m_step) {
        m_timer->start();
        m_progress->setRange(0, 0);
        m_progress->setVisible(true);
    }
}

bool ReportPreview::building() const {
    return m_timer->isActive();
}

void ReportPreview::buildStep() {
    bool more = false;
    try {
        more = m_step && m_step();
    } catch (...) {
        // The launcher rethrows after the preview closed, so the error box shows the message.
        m_buildError = std::current_exception();
        m_timer->stop();
        pagesUpdated();
        reject();
        return;
    }
    if (!more)
        m_timer->stop();
    pagesUpdated();
}

void ReportPreview::finishBuilding() {
    if (!building())
        return;
    Busy busy(*this);
    while (building()) {
        buildStep();
        busy.show(m_report.pageCount(), 0);
    }
}

void ReportPreview::pagesUpdated() {
    // Pages still being built behind an open preview: the window stays usable, so the cursor
    // says "busy" rather than "wait".
    if (building())
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    m_canvas->relayout(m_scroll->viewport()->width());
    const int n = m_report.pageCount();
    m_updatingNav = true;
    while (m_outline->count() > n) {
        // takeItem hands the item back to the caller.
        const std::unique_ptr<QListWidgetItem> removed(m_outline->takeItem(m_outline->count() - 1));
    }
    for (int i = m_outline->count(); i < n; ++i)
        m_outline->addItem(QStringLiteral("Strana %1").arg(i + 1));
    m_updatingNav = false;
    if (m_current >= n)
        m_current = std::max(0, n - 1);
    updateNavigation();
    const bool built = !building();
    if (built && !QApplication::overrideCursor())
        m_progress->setVisible(false);
    for (const char* name : {"addPageAction", "deletePageAction", "openAction"})
        if (QAction* a = action(QLatin1String(name)))
            a->setEnabled(built);
    emit pagesChanged();
}

void ReportPreview::updateNavigation() {
    m_updatingNav = true;
    const int n = m_report.pageCount();
    m_pageBox->setMaximum(std::max(1, n));
    m_pageBox->setValue(m_current + 1);
    m_pageCount->setText(QStringLiteral(" z %1 ").arg(n));
    if (m_outline->currentRow() != m_current && m_current < m_outline->count())
        m_outline->setCurrentRow(m_current);
    m_updatingNav = false;
}

void ReportPreview::setCurrentPage(int index) {
    const int n = m_report.pageCount();
    if (n == 0)
        return;
    index = std::clamp(index, 0, n - 1);
    m_current = index;
    m_updatingNav = true;
    const QRect r = m_canvas->pageRect(index);
    m_scroll->verticalScrollBar()->setValue(r.top() - PreviewCanvas::kGap);
    m_updatingNav = false;
    updateNavigation();
}

double ReportPreview::zoomFactor() const {
    const double dpmm = m_canvas->logicalDpiX() / 25.4;
    const QSize vp = m_scroll->viewport()->size();
    const double pw = m_report.pageWidthMm() * dpmm, ph = m_report.pageHeightMm() * dpmm;
    const double g = 2 * PreviewCanvas::kGap;
    switch (m_zoomMode) {
    case Zoom::WholePage:
        return std::max(0.05, std::min((vp.width() - g) / pw, (vp.height() - g) / ph));
    case Zoom::PageWidth:
        return std::max(0.05, (vp.width() - g) / pw);
    case Zoom::Actual:
        return 1.0;
    case Zoom::TwoPages:
        return std::max(0.05, std::min((vp.width() - 3 * PreviewCanvas::kGap) / (2 * pw),
                                       (vp.height() - g) / ph));
    case Zoom::Custom:
        return m_canvas->m_zoom;
    }
    return 1.0;
}

void ReportPreview::setZoomMode(Zoom z) {
    m_zoomMode = z;
    m_canvas->relayout(m_scroll->viewport()->width());
    setCurrentPage(m_current);
}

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

QString ReportPreview::choose(const QString& title, const QString& filter, bool save) {
    return Dialogs::current().chooseFile(this, title, filter, save);
}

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
    m_hitPage = -1;
    m_hitItem = -1;
    m_canvas->update();
    return false;
}

void ReportPreview::doFind() {
    if (!findNext(m_findEdit->text()) && !m_findEdit->text().isEmpty())
        Dialogs::current().showMessage(
            this, QStringLiteral("Hľadať"),
            QStringLiteral("Text \"%1\" sa nenašiel.").arg(m_findEdit->text()));
}

void ReportPreview::saveTo(const QString& file) {
    finishBuilding();
    Busy busy(*this);
    m_report.save(withExtension(file, QStringLiteral("vrp")).toStdString());
}

void ReportPreview::openFrom(const QString& file) {
    PreparedReport loaded = PreparedReport::load(file.toStdString());
    m_timer->stop();
    m_step = nullptr;
    m_report = std::move(loaded);
    m_hitPage = m_hitItem = -1;
    m_current = 0;
    pagesUpdated();
    setCurrentPage(0);
}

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

void ReportPreview::printTo(QPrinter& printer, int fromPage, int toPage) {
    finishBuilding();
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
    const double pxPerMm = printer.resolution() / 25.4;
    PageLayoutCache layouts;
    for (int i = first; i <= last; ++i) {
        if (i > first)
            printer.newPage();
        paintPage(p, m_report, i, pxPerMm, {}, &layouts);
        reportProgress(i - first + 1, last - first + 1);
    }
    if (!p.end() || printer.printerState() == QPrinter::Error)
        throw Error("Tlač na tlačiareň " + printer.printerName().toStdString() + " sa nepodarila.");
}

void ReportPreview::doPrint() {
    try {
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
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
}

void ReportPreview::doSave() {
    const QString f =
        choose(QStringLiteral("Uložiť report"), QStringLiteral("Report Vindora (*.vrp)"), true);
    if (f.isEmpty())
        return;
    try {
        saveTo(f);
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
}

void ReportPreview::doOpen() {
    const QString f = choose(QStringLiteral("Otvoriť report"),
                             QStringLiteral("Report Vindora (*.vrp);;Všetky súbory (*)"), false);
    if (f.isEmpty())
        return;
    try {
        openFrom(f);
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
}

void ReportPreview::doExport(const QString& kind) {
    const QString filter = kind.startsWith(QLatin1String("xlsx")) ? QStringLiteral("Excel (*.xlsx)")
                           : kind == QLatin1String("rtf")         ? QStringLiteral("RTF (*.rtf)")
                                                                  : QStringLiteral("PDF (*.pdf)");
    const QString f = choose(QStringLiteral("Export"), filter, true);
    if (f.isEmpty())
        return;
    try {
        exportTo(f, kind);
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
}

void ReportPreview::addPage() {
    if (building())
        return;
    const int at = m_report.pageCount() == 0 ? 0 : m_current + 1;
    m_report.insertPage(at);
    pagesUpdated();
    setCurrentPage(at);
}

void ReportPreview::deletePage() {
    if (building() || m_report.pageCount() == 0)
        return;
    m_report.removePage(m_current);
    m_hitPage = m_hitItem = -1;
    pagesUpdated();
    setCurrentPage(m_current);
}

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
    if (dlg.exec() == QDialog::Accepted)
        setMarginsMm({l->value(), t->value(), r->value(), b->value()});
}

} // namespace vindora::reports
