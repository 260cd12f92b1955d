#include "reports/PageRenderer.h"

#include "reports/ReportFonts.h"

#include <QPainter>
#include <QTextLayout>

namespace vindora::reports {

namespace {

struct LaidOut {
    std::vector<QTextLine> lines;
    double height = 0;
};

// Lays the text out in box units. With allLines false only the lines that fit are kept (at
// least the first).
void layoutText(QTextLayout& layout, double width, double height, LaidOut& out, HAlign ha,
                bool allLines = false) {
    QTextOption opt;
    opt.setWrapMode(QTextOption::WordWrap);
    opt.setAlignment(ha == HAlign::Left     ? Qt::AlignLeft
                     : ha == HAlign::Center ? Qt::AlignHCenter
                                            : Qt::AlignRight);
    layout.setTextOption(opt);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    double y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        const double h = line.height();
        if (!out.lines.empty() && y + h > height + 0.5) {
            if (!allLines)
                break;
        } else {
            out.height = y + h;
        }
        out.lines.push_back(line);
        y += h;
    }
    layout.endLayout();
}

} // namespace

QStringList visibleLines(const QString& text, const FontSpec& font, double widthMm,
                         double heightMm) {
    QTextLayout layout(text, reportFont(font));
    LaidOut lo;
    layoutText(layout, widthMm * kUnitsPerMm - 2 * kGapX, heightMm * kUnitsPerMm - 2 * kGapY, lo,
               HAlign::Left);
    QStringList out;
    for (const QTextLine& l : lo.lines)
        out << text.mid(l.textStart(), l.textLength()).trimmed();
    return out;
}

void paintPage(QPainter& p, const PreparedReport& report, int pageIndex, double pxPerMm,
               const QRectF& highlightMm) {
    const Page& page = report.page(pageIndex);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.scale(pxPerMm / kUnitsPerMm, pxPerMm / kUnitsPerMm);
    const Margins& m = report.margins();
    p.translate(m.left * kUnitsPerMm, m.top * kUnitsPerMm);
    if (!highlightMm.isNull())
        p.fillRect(QRectF(highlightMm.x() * kUnitsPerMm, highlightMm.y() * kUnitsPerMm,
                          highlightMm.width() * kUnitsPerMm, highlightMm.height() * kUnitsPerMm),
                   QColor(255, 235, 120));
    QPen pen(Qt::black);
    pen.setWidthF(1.0);
    p.setPen(pen);
    for (const PageItem& it : page.items()) {
        const QRectF r(it.xMm() * kUnitsPerMm, it.yMm() * kUnitsPerMm, it.wMm() * kUnitsPerMm,
                       it.hMm() * kUnitsPerMm);
        if (it.kind == PageItem::Kind::Line) {
            p.drawLine(r.topLeft(), QPointF(r.right(), r.bottom()));
            continue;
        }
        const std::string_view sv = page.text(report, it);
        const QString text = QString::fromUtf8(sv.data(), static_cast<qsizetype>(sv.size()));
        if (!text.isEmpty()) {
            QTextLayout layout(text, reportFont(report.fonts()[it.font]));
            LaidOut lo;
            const QRectF inner = r.adjusted(kGapX, kGapY, -kGapX, -kGapY);
            // Lines below the bottom edge are left out rather than clipped, so that the text of
            // a PDF is what the page shows.
            layoutText(layout, inner.width(), inner.height(), lo, it.hAlign);
            double dy = 0;
            if (it.vAlign == VAlign::Center)
                dy = (inner.height() - lo.height) / 2;
            else if (it.vAlign == VAlign::Bottom)
                dy = inner.height() - lo.height;
            dy = std::max(0.0, dy);
            p.save();
            // Cut at the bottom edge only: a single word wider than its box still shows whole.
            p.setClipRect(QRectF(r.left() - 2000, r.top(), r.width() + 4000, r.height()),
                          Qt::IntersectClip);
            for (const QTextLine& l : lo.lines)
                l.draw(&p, QPointF(inner.left(), inner.top() + dy));
            p.restore();
        }
        if (it.frame & FrameLeft)
            p.drawLine(r.topLeft(), r.bottomLeft());
        if (it.frame & FrameTop)
            p.drawLine(r.topLeft(), r.topRight());
        if (it.frame & FrameRight)
            p.drawLine(r.topRight(), r.bottomRight());
        if (it.frame & FrameBottom)
            p.drawLine(r.bottomLeft(), r.bottomRight());
    }
    p.restore();
}

} // namespace vindora::reports
