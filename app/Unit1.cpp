#include "app/Unit1.h"

#include "app/Application.h"
#include "app/Fonts.h"
#include "app/MessageBox.h"
#include "app/Office2003Style.h"
#include "app/Paths.h"
#include "app/ProgramState.h"
#include "app/Startup.h"
#include "courts/Courts.h"
#include "courts/Unit4.h"
#include "data/Error.h"
#include "data/Unit2.h"
#include "export/ExportRun.h"
#include "reports/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextBlock>
#include <QWheelEvent>

#include <algorithm>
#include <iostream>
#include <limits>
#include <tuple>

#include "reports/Launchers.h"

namespace vindora::app {

TForm1* Form1 = nullptr;

namespace {

const QColor kFormColour(223, 231, 238);
const QColor kNavy(0, 0, 128);
const char* const kLogFirstLine = "Výstupný protokol exportu údajov do CEE";
// A data grid's row indicator column.
constexpr int kIndicatorWidth = 11;
constexpr int kListItemHeight = 12;

QString qs(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The row indicator of a data grid: a plain column with a black triangle at the current row.
class RowIndicator : public QHeaderView {
public:
    explicit RowIndicator(QTableWidget* grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        painter->save();
        painter->fillRect(rect, palette().color(QPalette::Button));
        painter->setPen(palette().color(QPalette::Dark));
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        if (logicalIndex == m_grid->currentRow()) {
            const QPoint c = rect.center();
            const QPoint tri[3] = {
                {c.x() - 2, c.y() - 4}, {c.x() + 2, c.y()}, {c.x() - 2, c.y() + 4}};
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette().color(QPalette::WindowText));
            painter->drawPolygon(tri, 3);
        }
        painter->restore();
    }

private:
    QTableWidget* m_grid;
};

class FixedHeightDelegate : public QStyledItemDelegate {
public:
    FixedHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent), m_height(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(m_height);
        return s;
    }

private:
    int m_height;
};

template <typename W> W* make(QWidget* parent, const char* name, QRect geometry) {
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    return w;
}

// A label that sizes itself to its text, like an auto-sized form label.
QLabel* autoLabel(QWidget* parent, const char* name, const char* text, int left, int top,
                  const QFont* font = nullptr) {
    auto* l = make<QLabel>(parent, name, QRect(left, top, 0, 0));
    if (font) {
        l->setFont(*font);
    }
    l->setText(qs(text));
    l->adjustSize();
    return l;
}

QLabel* wrappedLabel(QWidget* parent, const char* name, const char* text, QRect geometry,
                     const QFont* font = nullptr) {
    auto* l = make<QLabel>(parent, name, geometry);
    if (font) {
        l->setFont(*font);
    }
    l->setText(qs(text));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, QRect geometry) {
    auto* b = make<QPushButton>(parent, name, geometry);
    b->setText(qs(caption));
    return b;
}

// Whether every digit of the font is as wide as the others, as in most fonts: then two numbers
// of as many characters, and of the same sign, are as wide.
bool digitsAsWide(const QFontMetrics& fm) {
    const int width = fm.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (fm.horizontalAdvance(QLatin1Char(digit)) != width) {
            return false;
        }
    }
    return true;
}

// A counter label keeps its right edge and grows to the left. It is fitted to its text again
// only when the text can be of another width (digitsAsWide: of the label's font, worked out
// once): an export run sets the counter after every case, and fitting it each time cost more
// than the case.
void setCounter(QLabel* label, int rightEdge, int value, bool digitsAsWide) {
    const QString text = QString::number(value);
    const QString before = label->text();
    const bool asWide = digitsAsWide && !before.isEmpty() && text.size() == before.size() &&
                        text.startsWith(QLatin1Char('-')) == before.startsWith(QLatin1Char('-'));
    label->setText(text);
    if (asWide) {
        return;
    }
    label->adjustSize();
    label->move(rightEdge - label->width(), label->y());
}

constexpr int kFormWidth = 440;
constexpr int kFormHeight = 567;
// However small the screen, this much of the form shows; the rest scrolls into view.
constexpr int kMinVisibleWidth = 160;
constexpr int kMinVisibleHeight = 120;
// A window manager's frame comes within this time of the first showing, or not at all.
constexpr int kFrameWaitMs = 2000;

constexpr int kLabel9Right = 228;
constexpr int kLabel19Right = 230;

} // namespace

// Holds off the window's operations and its closing while an export run has the thread; the
// run processes window messages between cases, so they could otherwise start mid-run.
// The keyboard focus is parked on the window itself meanwhile: a disabled control would
// otherwise pass it on to the next one, Edit1, whose text a key press would then replace. When
// the run ends the focus goes back to the control that had it.
class TForm1::RunGuard {
public:
    explicit RunGuard(TForm1& form) : m_form(form), m_focus(QApplication::focusWidget()) {
        m_form.m_exportRunning = true;
        if (m_focus && m_form.isAncestorOf(m_focus)) {
            m_form.setFocus(Qt::OtherFocusReason);
        } else {
            m_focus = nullptr;
        }
        m_form.setOperationsEnabled(false);
    }
    ~RunGuard() {
        m_form.setOperationsEnabled(true);
        m_form.m_exportRunning = false;
        // Unless the user put the focus elsewhere meanwhile (the check box stays live).
        if (m_focus && QApplication::focusWidget() == &m_form) {
            m_focus->setFocus(Qt::OtherFocusReason);
        }
    }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

private:
    TForm1& m_form;
    QPointer<QWidget> m_focus;
};

TForm1::TForm1(ProgramState& state, QWidget* parent)
    : QWidget(parent), m_state(state), m_style(new Office2003Style) {
    m_style->setParent(this);
    m_deferredRunPaint.setSingleShot(true);
    connect(&m_deferredRunPaint, &QTimer::timeout, this, [this] {
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    });
    createControls();
    FormCreate();
}

TForm1::~TForm1() {
    if (Form1 == this) {
        Form1 = nullptr;
    }
}

void TForm1::createControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vindora 6.7"));
    // A fixed single border: no resizing, no maximizing.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kFormWidth, kFormHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kFormColour);
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(Fonts::tahoma(12));

    const QFont verdana9 = Fonts::verdana(9);
    const QFont verdana9Bold = Fonts::verdana(9, true);
    const QFont verdana12 = Fonts::verdana(12);

    cxButton1 = button(this, "cxButton1", "Spusti export údajov", QRect(306, 480, 127, 25));
    cxButton1->setFont(Fonts::tahoma(12));

    Label1 = wrappedLabel(this, "Label1",
                          "Pomocou tohto programu vyexportujete všetky údaje zo systému "
                          "Tavrex2007 do CEE.",
                          QRect(0, 0, 440, 28), &verdana12);

    GroupBox1 = make<QGroupBox>(this, "GroupBox1", QRect(0, 28, 440, 45));
    GroupBox1->setTitle(qs("Číslo exekútora"));
    Label2 =
        autoLabel(GroupBox1, "Label2", "Ak ste si nezadali vaše číslo zadajte ho sem: ", 8, 18);
    Edit1 = make<QLineEdit>(GroupBox1, "Edit1", QRect(272, 14, 147, 22));
    Edit1->setMaxLength(std::numeric_limits<int>::max()); // no length limit
    Edit1->installEventFilter(this);

    GroupBox4 = make<QGroupBox>(this, "GroupBox4", QRect(0, 73, 440, 82));
    GroupBox4->setTitle(qs("Zámena súdov tak aby zodpovedali číselníku"));
    GroupBox4->setFont(verdana9Bold);
    DBGrid1 = make<QTableWidget>(GroupBox4, "DBGrid1", QRect(4, 14, 170, 63));
    DBGrid1->setColumnCount(1);
    DBGrid1->setHorizontalHeaderLabels({qs("Poverenie vydal")});
    DBGrid1->horizontalHeader()->hide(); // no title row
    // The clerk tells the courts apart by their whole names ("Krajský soud Brno pobočka ve
    // Zlíně" and "... v Jihlavě"): never cut with "...", the grid and the list scroll sideways,
    // and each row's tooltip holds the whole name.
    DBGrid1->horizontalHeader()->setStretchLastSection(false);
    DBGrid1->setTextElideMode(Qt::ElideNone);
    auto* indicator = new RowIndicator(DBGrid1);
    DBGrid1->setVerticalHeader(indicator);
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setMinimumSectionSize(1);
    indicator->setDefaultSectionSize(QFontMetrics(verdana9Bold).height() + 3);
    indicator->setFixedWidth(kIndicatorWidth);
    DBGrid1->setShowGrid(false);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setTabKeyNavigation(false);
    DBGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    DBGrid1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    DBGrid1->setWordWrap(false);
    {
        // The current cell is highlighted only while the grid has the focus.
        QPalette p = DBGrid1->palette();
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Base));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Text));
        DBGrid1->setPalette(p);
    }
    connect(DBGrid1, &QTableWidget::currentCellChanged, indicator,
            [indicator] { indicator->viewport()->update(); });
    cxButton6 = button(GroupBox4, "cxButton6", "< Aktualizuj <", QRect(176, 29, 85, 25));
    ListBox1 = make<QListWidget>(GroupBox4, "ListBox1", QRect(264, 12, 170, 65));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setItemDelegate(new FixedHeightDelegate(kListItemHeight, ListBox1));
    ListBox1->setTextElideMode(Qt::ElideNone);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ListBox1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (std::string_view name : courts::courtList()) {
        auto* item = new QListWidgetItem(
            QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), ListBox1);
        item->setToolTip(item->text());
    }
    ListBox1->setCurrentRow(-1);

    GroupBox2 = make<QGroupBox>(this, "GroupBox2", QRect(0, 155, 440, 131));
    GroupBox2->setTitle(qs("Export nových exekúcií, odkladov a zastavení exekúcií"));
    GroupBox2->setFont(verdana9Bold);
    Label3 = wrappedLabel(GroupBox2, "Label3",
                          "Program vyexportuje všetky tie exkúcie, ktoré ešte neboli "
                          "exportované a ktoré spĺňajú tieto podmienky:",
                          QRect(8, 14, 292, 24), &verdana9);
    Label4 =
        autoLabel(GroupBox2, "Label4", "1. Exekúcia má zadaný dátum nabytí právní moci usnesení",
                  24, 42, &verdana9);
    Label5 = autoLabel(GroupBox2, "Label5", "2. Exekúcia nie je v archíve.", 24, 56, &verdana9);
    Label8 = autoLabel(GroupBox2, "Label8", "Počet exekucí k exportu:", 25, 73, &verdana9);
    Label9 = autoLabel(GroupBox2, "Label9", "", kLabel9Right, 74, &verdana9Bold);
    Label9->setAlignment(Qt::AlignRight | Qt::AlignTop);
    cxButton7 = button(GroupBox2, "cxButton7", "Chybné subjekty", QRect(158, 103, 102, 25));
    cxButton5 = button(GroupBox2, "cxButton5", "Report", QRect(262, 102, 75, 25));
    cxButton3 = button(GroupBox2, "cxButton3", "Podrobný report", QRect(338, 102, 97, 25));

    GroupBox3 = make<QGroupBox>(this, "GroupBox3", QRect(0, 286, 440, 191));
    GroupBox3->setTitle(qs("Export ukončených exkúcií"));
    GroupBox3->setFont(verdana9Bold);
    Label10 = wrappedLabel(GroupBox3, "Label10",
                           "Program vyexportuje všetky tie exekúcie, ktoré neboli "
                           "vyexportované a ktoré spĺňajú tieto podmienky:",
                           QRect(8, 14, 359, 24), &verdana9);
    Label11 = autoLabel(GroupBox3, "Label11", "1. Majú zadaný dátum ukončenia exekúcie.", 22, 40,
                        &verdana9);
    Label12 = autoLabel(GroupBox3, "Label12", "2. Boli exportované ako nové exekúcie.", 22, 54,
                        &verdana9);
    Label13 =
        autoLabel(GroupBox3, "Label13",
                  "Pri exporte sa nastaví \"typ dokumentu\" podľa textu zadaného v stave spisu.",
                  10, 70, &verdana9);
    Label14 = autoLabel(GroupBox3, "Label14",
                        "Ak stav spisu obsahuje text \"vylou\", nastaví sa typ na 1301", 22, 84,
                        &verdana9);
    Label15 = autoLabel(GroupBox3, "Label15",
                        "Ak stav spisu obsahuje text \"zastav\",  nastaví sa typ na 1302", 22, 96,
                        &verdana9);
    Label16 = autoLabel(GroupBox3, "Label16",
                        "Ak stav spisu obsahuje text \"vymo\", nastaví sa typ na 1303", 22, 108,
                        &verdana9);
    Label17 = autoLabel(GroupBox3, "Label17",
                        "Ak stav spisu obsahuje text \"změn\", nastaví sa typ na 1304", 23, 120,
                        &verdana9);
    Label6 =
        autoLabel(GroupBox3, "Label6",
                  "Ak stav spisu obsahuje text \"odkla\" a \"exekutorem\", nastaví sa typ na 1404",
                  23, 132, &verdana9);
    Label7 =
        autoLabel(GroupBox3, "Label7",
                  "Ak stav spisu obsahuje text \"zast\" a \"exekutorem\", nastaví sa typ na 1405",
                  23, 144, &verdana9);
    Label18 = autoLabel(GroupBox3, "Label18", "Počet exekucí k exportu:", 5, 173, &verdana9);
    Label19 = autoLabel(GroupBox3, "Label19", "", kLabel19Right, 173, &verdana9Bold);
    Label19->setAlignment(Qt::AlignRight | Qt::AlignTop);
    cxButton4 = button(GroupBox3, "cxButton4", "Zobraz vybrané údaje", QRect(295, 162, 139, 25));

    for (QLabel* counter : {Label9, Label19}) {
        QPalette p = counter->palette();
        p.setColor(QPalette::WindowText, kNavy);
        counter->setPalette(p);
    }
    Label9->move(kLabel9Right - Label9->width(), Label9->y());
    Label19->move(kLabel19Right - Label19->width(), Label19->y());
    m_counterDigitsAsWide =
        digitsAsWide(Label9->fontMetrics()) && digitsAsWide(Label19->fontMetrics());

    cxButton2 = button(this, "cxButton2", "Zruš info o odoslaní", QRect(2, 483, 123, 25));
    CheckBox1 = make<QCheckBox>(this, "CheckBox1", QRect(135, 486, 127, 17));
    CheckBox1->setText(qs("Priebežne ukladať"));

    Memo1 = make<QPlainTextEdit>(this, "Memo1", QRect(0, 510, 440, 57));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setTabChangesFocus(true);
    Memo1->setPlainText(qs(kLogFirstLine));
    // Labels drawn in a wider face hide under their neighbours: the clerk learns why, once.
    if (const QString line = Fonts::missingTahomaLine(Fonts::tahomaFamily()); !line.isEmpty()) {
        Memo1->appendPlainText(line);
    }

    // Shown only where the screen is too small for the form (fitToScreen).
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_hScrollBar = new QScrollBar(Qt::Horizontal, this);
    m_scrollCorner = new QWidget(this);
    m_scrollCorner->setAutoFillBackground(true);
    m_scrollCorner->hide();
    m_scrollBar->setObjectName(QStringLiteral("FormScrollBar"));
    m_hScrollBar->setObjectName(QStringLiteral("FormHScrollBar"));
    for (QScrollBar* bar : {m_scrollBar, m_hScrollBar}) {
        bar->setFocusPolicy(Qt::NoFocus);
        bar->hide();
        connect(bar, &QScrollBar::valueChanged, this,
                [this] { scrollTo(QPoint(m_hScrollBar->value(), m_scrollBar->value())); });
    }
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { scrollIntoView(now); });

    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setStyle(m_style);
        b->setAutoDefault(false);
        b->installEventFilter(this); // Return and Enter press the focused button
    }

    const std::pair<QPushButton*, void (TForm1::*)()> handlers[] = {
        {cxButton1, &TForm1::cxButton1Click}, {cxButton2, &TForm1::cxButton2Click},
        {cxButton3, &TForm1::cxButton3Click}, {cxButton4, &TForm1::cxButton4Click},
        {cxButton5, &TForm1::cxButton5Click}, {cxButton6, &TForm1::cxButton6Click},
        {cxButton7, &TForm1::cxButton7Click},
    };
    for (const auto& [b, handler] : handlers) {
        connect(b, &QPushButton::clicked, this,
                [this, handler = handler] { Application::guard([&] { (this->*handler)(); }); });
    }

    setTabOrder();
}

void TForm1::setTabOrder() {
    const QWidget* order[] = {cxButton1, Edit1, cxButton3, cxButton5, cxButton7, cxButton4,
                              cxButton2, Memo1, CheckBox1, DBGrid1,   cxButton6, ListBox1};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        QWidget::setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));
    }
}

void TForm1::FormCreate() {
    // The three-dimensional look off: the edit box, group boxes, grid, list and log get one
    // plain line as their frame (the edit box's and the group boxes' drawn by the window's
    // style). The window is centred when
    // it first shows, once its frame is known.
    Edit1->setStyle(m_style);
    for (QGroupBox* box : {GroupBox1, GroupBox2, GroupBox3, GroupBox4}) {
        box->setStyle(m_style);
    }
    for (QFrame* frame : std::initializer_list<QFrame*>{DBGrid1, ListBox1, Memo1}) {
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        frame->setLineWidth(1);
    }
}

void TForm1::fitToScreen() {
    QScreen* s = screen();
    if (!s) {
        return;
    }
    const QRect available = s->availableGeometry();
    const QMargins frame = frameMargins();
    m_fittedFrame = frame;
    // A screen too small for the form (a small one, or a large scale) gets a window as large as
    // it holds, its title bar on the screen, and the form scrolls inside it.
    const int roomWidth = available.width() - frame.left() - frame.right();
    const int roomHeight = available.height() - frame.top() - frame.bottom();
    const int barWidth = m_scrollBar->sizeHint().width();
    const int barHeight = m_hScrollBar->sizeHint().height();
    bool across = roomWidth < kFormWidth;
    const bool down = roomHeight < kFormHeight + (across ? barHeight : 0);
    across = roomWidth < kFormWidth + (down ? barWidth : 0);
    const int viewWidth =
        across ? std::max(roomWidth - (down ? barWidth : 0), kMinVisibleWidth) : kFormWidth;
    const int viewHeight =
        down ? std::max(roomHeight - (across ? barHeight : 0), kMinVisibleHeight) : kFormHeight;
    scrollTo(QPoint(0, 0));
    for (auto [bar, visible, form, view] :
         {std::tuple{m_scrollBar, down, kFormHeight, viewHeight},
          std::tuple{m_hScrollBar, across, kFormWidth, viewWidth}}) {
        bar->setRange(0, form - view);
        bar->setPageStep(view);
        bar->setSingleStep(kListItemHeight * 2);
        bar->setVisible(visible);
    }
    m_scrollBar->setGeometry(viewWidth, 0, barWidth, viewHeight);
    m_hScrollBar->setGeometry(0, viewHeight, viewWidth, barHeight);
    // The corner between the two bars hides the form scrolled under it.
    m_scrollCorner->setGeometry(viewWidth, viewHeight, barWidth, barHeight);
    m_scrollCorner->setVisible(down && across);
    m_scrollCorner->raise();
    setFixedSize(viewWidth + (down ? barWidth : 0), viewHeight + (across ? barHeight : 0));

    QRect placed(0, 0, width() + frame.left() + frame.right(),
                 height() + frame.top() + frame.bottom());
    placed.moveCenter(available.center());
    // Centred, but never with its title bar or its left edge off the screen.
    placed.moveLeft(std::max(available.left(),
                             std::min(placed.left(), available.right() + 1 - placed.width())));
    placed.moveTop(std::max(available.top(),
                            std::min(placed.top(), available.bottom() + 1 - placed.height())));
    move(placed.topLeft());
}

QMargins TForm1::frameMargins() const {
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

void TForm1::scrollTo(QPoint offset) {
    const QPoint delta = m_scrollOffset - offset;
    if (delta.isNull()) {
        return;
    }
    m_scrollOffset = offset;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != m_scrollBar && child != m_hScrollBar && child != m_scrollCorner &&
            !child->isWindow()) {
            child->move(child->pos() + delta);
        }
    }
    // Each bar's signal comes back here with the other bar's value: set both before either tells.
    const QSignalBlocker blockAcross(m_hScrollBar);
    const QSignalBlocker blockDown(m_scrollBar);
    m_hScrollBar->setValue(offset.x());
    m_scrollBar->setValue(offset.y());
}

int TForm1::viewWidth() const {
    return m_scrollBar->isVisible() ? m_scrollBar->x() : width();
}

int TForm1::viewHeight() const {
    return m_hScrollBar->isVisible() ? m_hScrollBar->y() : height();
}

void TForm1::scrollIntoView(QWidget* widget) {
    if (!widget || !isAncestorOf(widget) || widget == m_scrollBar || widget == m_hScrollBar) {
        return;
    }
    const QRect r(widget->mapTo(this, QPoint(0, 0)), widget->size());
    // The least move that shows the control; its top-left corner where it cannot show whole.
    auto shift = [](int start, int end, int view) {
        if (start < 0) {
            return start;
        }
        return end > view ? std::min(start, end - view) : 0;
    };
    const QPoint by(m_hScrollBar->isVisible() ? shift(r.left(), r.right() + 1, viewWidth()) : 0,
                    m_scrollBar->isVisible() ? shift(r.top(), r.bottom() + 1, viewHeight()) : 0);
    if (!by.isNull()) {
        scrollTo(QPoint(std::clamp(m_scrollOffset.x() + by.x(), 0, m_hScrollBar->maximum()),
                        std::clamp(m_scrollOffset.y() + by.y(), 0, m_scrollBar->maximum())));
    }
}

void TForm1::wheelEvent(QWheelEvent* event) {
    QScrollBar* bar = m_scrollBar->isVisible()    ? m_scrollBar
                      : m_hScrollBar->isVisible() ? m_hScrollBar
                                                  : nullptr;
    if (bar) {
        QCoreApplication::sendEvent(bar, event);
        return;
    }
    QWidget::wheelEvent(event);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_startupDone) {
        m_startupDone = true;
        fitToScreen();
        m_refitOnFrame = true;
        QTimer::singleShot(kFrameWaitMs, this, [this] { m_refitOnFrame = false; });
        cxButton1->setFocus();
        FormShow();
    }
}

void TForm1::FormShow() {
    try {
        runStartup(m_state, static_cast<StartupHost&>(*this));
    } catch (const DatabaseOpenError& e) {
        std::cerr << e.reason() << '\n';
        MessageBox::showMessage(this, QString::fromUtf8(e.what()));
        // Ends the program without a close: nothing was done that the log should keep.
        QMetaObject::invokeMethod(
            this,
            [this] {
                hide();
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
        return;
    } catch (const std::exception& e) {
        // Start-up stops; the window stays as far as it got.
        m_startupError = e.what();
        MessageBox::showError(this, QString::fromUtf8(e.what()));
    }
    loadCourtGrid();
}

void TForm1::loadCourtGrid() {
    data::Dataset& zoz = m_state.dm.ZozExist;
    DBGrid1->setRowCount(0);
    if (!zoz.active()) {
        return;
    }
    int row = 0;
    for (zoz.first(); !zoz.eof(); zoz.next()) {
        DBGrid1->insertRow(row);
        auto* item = new QTableWidgetItem(
            QString::fromStdString(m_state.dm.ZozExistPoverenievydal->asString()));
        item->setToolTip(item->text());
        DBGrid1->setItem(row, 0, item);
        ++row;
    }
    // As wide as the longest name, at least the grid's width.
    DBGrid1->resizeColumnToContents(0);
    DBGrid1->setColumnWidth(0, std::max(DBGrid1->columnWidth(0), DBGrid1->viewport()->width()));
    if (row > 0) {
        zoz.first();
        DBGrid1->setCurrentCell(0, 0);
    }
}

bool TForm1::focusNextPrevChild(bool next) {
    // While a run holds the window the focus stays parked on it (see RunGuard).
    if (m_exportRunning) {
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* button = qobject_cast<QPushButton*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter of the keypad comes with the keypad's modifier.
        if (button && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // As buttons of the original platform do; a held key presses once.
            if (!key->isAutoRepeat() && button->isEnabled()) {
                button->click();
            }
            return true;
        }
    }
    if (watched == Edit1 && event->type() == QEvent::FocusOut) {
        // Only when the focus moves to another control of the window, not when the window
        // loses activation or a menu pops up.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            Application::guard([this] { Edit1Exit(); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::Edit1Exit() {
    saveBailiffNumber(m_state, Edit1->text().toStdString());
}

bool TForm1::event(QEvent* event) {
    // A window manager may put its frame round the window only after it is shown, and X11 tells
    // of it with no event of its own: the window is fitted again, once, with the frame it
    // really has, unless the user has begun to work in it meanwhile (showEvent).
    if (m_refitOnFrame) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) {
            m_refitOnFrame = false;
        } else if (frameMargins() != m_fittedFrame) {
            m_refitOnFrame = false;
            fitToScreen();
        }
    }
    // The run processes the window's events after every case, thousands of times a second. A
    // paint of what changed meanwhile (the counter, the log) is put off to the next frame;
    // Qt asks for no other one until this one is delivered. The texts are always the latest.
    if (event->type() == QEvent::UpdateRequest && m_exportRunning) {
        // The time is read once: read again, it could be past the frame, and Qt starts no
        // timer of a negative time, so that the paint put off would never come.
        const qint64 since = m_lastRunPaint.isValid() ? m_lastRunPaint.elapsed() : kRunFrameMs;
        if (since < kRunFrameMs) {
            if (!m_deferredRunPaint.isActive()) {
                m_deferredRunPaint.start(static_cast<int>(kRunFrameMs - since));
            }
            return true;
        }
        m_lastRunPaint.start();
    }
    return QWidget::event(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (m_exportRunning) {
        event->ignore();
        return;
    }
    try {
        FormClose();
        event->accept();
    } catch (const std::exception& e) {
        event->ignore();
        MessageBox::showError(this, QString::fromUtf8(e.what()));
    }
}

void TForm1::FormClose() {
    // The raw text, not toPlainText(), which would turn a no-break space into a plain one.
    QString text = Memo1->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    saveLogFile(text.toStdString());
}

void TForm1::appendLine(const std::string& line) {
    const QString text = QString::fromStdString(line);
    QTextDocument* doc = Memo1->document();
    const QTextBlock last = doc->lastBlock();
    // Text the user typed may end in a line break: the next line goes into that empty line,
    // as a line list would add it, not after a blank one.
    if (doc->blockCount() > 1 && last.text().isEmpty()) {
        QTextCursor cursor(last);
        cursor.insertText(text);
    } else {
        Memo1->appendPlainText(text);
    }
    // The newest line is the one in view, as in a log.
    QScrollBar* bar = Memo1->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void TForm1::setBailiffNumber(const std::string& text) {
    Edit1->setText(QString::fromStdString(text));
}

void TForm1::showCounters(int newCases, int completions) {
    setCounter(Label9, kLabel9Right, newCases, m_counterDigitsAsWide);
    setCounter(Label19, kLabel19Right, completions, m_counterDigitsAsWide);
}

std::string TForm1::bailiffNumber() {
    return Edit1->text().toStdString();
}

bool TForm1::continuousSaving() {
    return CheckBox1->isChecked();
}

void TForm1::showNewCaseCounter(int n) {
    setCounter(Label9, kLabel9Right, n, m_counterDigitsAsWide);
}

void TForm1::showCompletionCounter(int n) {
    setCounter(Label19, kLabel19Right, n, m_counterDigitsAsWide);
}

void TForm1::processEvents() {
    QCoreApplication::processEvents();
}

void TForm1::setOperationsEnabled(bool on) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{cxButton1, cxButton2, cxButton3, cxButton4, cxButton5,
                                         cxButton6, cxButton7, DBGrid1, ListBox1}) {
        w->setEnabled(on);
    }
}

void TForm1::requireStartup(const char* what) {
    if (!m_startupError.empty()) {
        // Nothing was attempted: the log says why, and the error box shows the database's
        // message, as when the operation itself meets it.
        appendLine(std::string(what) +
                   " sa nedá spustiť, lebo spustenie programu sa zastavilo: " + m_startupError);
        throw DatabaseError(m_startupError);
    }
}

void TForm1::cxButton1Click() {
    requireStartup("Export");
    RunGuard guard(*this);
    cee::runExport(m_state.dm, static_cast<cee::ExportRunHost&>(*this),
                   cee::ExportPaths{exportFile(), interimFile(), archiveFolder()},
                   m_state.exportState, m_state.counters);
}

void TForm1::cxButton2Click() {
    // Mend: one misclick would otherwise make the next export send every case of the office.
    if (!reports::Dialogs::current().ask(
            this, QApplication::applicationName(),
            qs("Naozaj chcete vymazať informácie o odoslaní všetkých spisov?"),
            reports::Dialogs::Default::No)) {
        return;
    }
    appendLine("Čakaj aktualizujem databázu....");
    m_state.dm.Zrusinfooodoslani.execSql();
    appendLine("Všetky informácie o exportovaní boli vymazané...");
    close();
}

void TForm1::cxButton3Click() {
    requireStartup("Report");
    reports::cxButton3Click(this, m_state.dm);
}
void TForm1::cxButton4Click() {
    requireStartup("Report");
    reports::cxButton4Click(this, m_state.dm);
}
void TForm1::cxButton5Click() {
    requireStartup("Report");
    reports::cxButton5Click(this, m_state.dm);
}
void TForm1::cxButton7Click() {
    requireStartup("Report");
    reports::cxButton7Click(this, m_state.dm);
}

std::string TForm1::currentGridText() const {
    const QTableWidgetItem* item =
        DBGrid1->currentRow() >= 0 ? DBGrid1->item(DBGrid1->currentRow(), 0) : nullptr;
    return item ? item->text().toStdString() : std::string();
}

void TForm1::cxButton6Click() {
    const QModelIndexList selected = ListBox1->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        throw Error("List index out of bounds (-1)");
    }
    const std::string novySud = ListBox1->item(selected.first().row())->text().toStdString();
    const std::string staryS = currentGridText();
    courts::opravSud(m_state.dm, novySud, staryS, static_cast<StartupHost&>(*this));
}

} // namespace vindora::app
