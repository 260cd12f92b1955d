#include "reports/PageRenderer.h"

#include "reports/ReportFonts.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <optional>
#include <unordered_map>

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

QRectF boxRect(const PageItem& it) {
    return QRectF(it.xMm() * kUnitsPerMm, it.yMm() * kUnitsPerMm, it.wMm() * kUnitsPerMm,
                  it.hMm() * kUnitsPerMm);
}

QRectF innerRect(const QRectF& box) {
    return box.adjusted(kGapX, kGapY, -kGapX, -kGapY);
}

struct GlyphExtent {
    float top, bottom;
    bool ink;
};
// Per font (family, pixel size, bold) and character: where its glyph's ink reaches.
using GlyphExtents = std::unordered_map<std::uint32_t, std::unordered_map<char16_t, GlyphExtent>>;

std::uint32_t faceKey(const FontFace& face) {
    return std::uint32_t(face.family) << 16 | std::uint32_t(face.pixelSize) << 8 |
           std::uint32_t(face.bold);
}

// A line of one report font as the text layout sets it: its face, ascent and height, measured
// once on a layout of one letter. An invalid face: every text of the font takes the layout.
struct LineFace {
    QFont font;
    QRawFont face;
    double ascent = 0, height = 0;
};

// What text boxes are measured with, kept from box to box.
struct Measures {
    GlyphExtents glyphs;
    std::unordered_map<std::uint32_t, LineFace> lines;
};

// How far the ink of a line of text reaches above (top, negative) and below its baseline; false
// where it has none. From each character's glyph, measured once per font: the glyphs of these
// scripts do not change their height with their neighbours. Text with combining marks or
// characters outside the basic plane is measured whole.
bool inkExtent(GlyphExtents& extents, const FontFace& face, const QFont& font, QStringView text,
               double& top, double& bottom) {
    auto& chars = extents[faceKey(face)];
    std::optional<QFontMetricsF> metrics;
    bool any = false;
    for (const QChar c : text) {
        if (c.isSurrogate() || c.isMark()) {
            const QRectF ink = QFontMetricsF(font).tightBoundingRect(text.toString());
            top = ink.top();
            bottom = ink.bottom();
            return !ink.isEmpty();
        }
    }
    for (const QChar c : text) {
        auto found = chars.find(c.unicode());
        if (found == chars.end()) {
            if (!metrics)
                metrics.emplace(font);
            const QRectF ink = metrics->tightBoundingRect(QString(c));
            found = chars
                        .emplace(c.unicode(),
                                 GlyphExtent{float(ink.top()), float(ink.bottom()), !ink.isEmpty()})
                        .first;
        }
        const GlyphExtent& e = found->second;
        if (!e.ink)
            continue;
        top = any ? std::min(top, double(e.top)) : e.top;
        bottom = any ? std::max(bottom, double(e.bottom)) : e.bottom;
        any = true;
    }
    return any;
}

// The character each glyph of a run shows. Without shaping every character is one glyph of the
// face's character map: in order when the run is the whole line in the line's own face (the
// common case, checked glyph by glyph), else found by reading the map backwards.
std::vector<char32_t> glyphCharacters(const QRawFont& font, const QList<quint32>& glyphs,
                                      QStringView text) {
    std::vector<char32_t> chars;
    chars.reserve(std::size_t(glyphs.size()));
    if (glyphs.size() == text.size()) {
        std::vector<quint32> mapped(std::size_t(text.size()));
        int count = int(mapped.size());
        if (font.glyphIndexesForChars(text.data(), int(text.size()), mapped.data(), &count) &&
            count == int(glyphs.size()) &&
            std::equal(mapped.begin(), mapped.end(), glyphs.begin())) {
            for (const QChar c : text)
                chars.push_back(c.isSurrogate() ? 0 : char32_t(c.unicode()));
            return chars;
        }
    }
    std::unordered_map<quint32, char32_t> byGlyph;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int units =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2
                                                                                             : 1;
        quint32 glyph = 0;
        int count = 1;
        if (font.glyphIndexesForChars(text.data() + i, units, &glyph, &count) && count == 1 &&
            glyph != 0)
            byGlyph.emplace(glyph, units == 2 ? QChar::surrogateToUcs4(text[i], text[i + 1])
                                              : char32_t(text[i].unicode()));
        i += units - 1;
    }
    for (const quint32 g : glyphs) {
        const auto found = byGlyph.find(g);
        chars.push_back(found == byGlyph.end() ? 0 : found->second);
    }
    return chars;
}

std::vector<GlyphRunText> collectGlyphRuns(const QTextLayout& layout, const LaidOut& laidOut) {
    std::vector<GlyphRunText> out;
    const QString& all = layout.text();
    for (const QTextLine& l : laidOut.lines) {
        const QStringView text = QStringView(all).mid(l.textStart(), l.textLength());
        for (const QGlyphRun& r : l.glyphRuns()) {
            GlyphRunText run;
            run.font = r.rawFont();
            run.glyphs = r.glyphIndexes();
            run.positions = r.positions();
            run.chars = glyphCharacters(run.font, run.glyphs, text);
            out.push_back(std::move(run));
        }
    }
    return out;
}

const LineFace& lineFace(Measures& m, const FontFace& font) {
    auto [it, added] = m.lines.try_emplace(faceKey(font));
    if (added) {
        it->second.font = reportFont(font);
        QTextLayout sample(QStringLiteral("X"), it->second.font);
        LaidOut lo;
        layoutText(sample, 1000, 1000, lo, HAlign::Left);
        const QList<QGlyphRun> runs = lo.lines.front().glyphRuns();
        if (runs.size() == 1 && runs.front().rawFont().isValid()) {
            it->second.face = runs.front().rawFont();
            it->second.ascent = lo.lines.front().ascent();
            it->second.height = lo.lines.front().height();
        }
    }
    return it->second;
}

// Sets a text that fits on one line in the box as the text layout would, without one: glyphs
// from the face's character map, each after the advances of those before it, the line moved
// by its alignment. Only for texts the layout would neither wrap, nor shape, nor give to
// another face: letters and common signs the face holds, no controls, marks or formatting
// characters. False where the text needs the layout.
bool setOneLine(const LineFace& line, const QString& text, double width, HAlign ha,
                GlyphRunText& run) {
    if (!line.face.isValid() || text.isEmpty())
        return false;
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        const QChar::Script script = c.script();
        if (c.isSurrogate() || category == QChar::Other_Control ||
            category == QChar::Other_Format || c.isMark() ||
            (script != QChar::Script_Latin && script != QChar::Script_Common))
            return false;
    }
    QList<quint32> glyphs = line.face.glyphIndexesForString(text);
    if (glyphs.size() != text.size() || std::find(glyphs.begin(), glyphs.end(), 0u) != glyphs.end())
        return false;
    const QList<QPointF> advances =
        line.face.advancesForGlyphIndexes(glyphs, QRawFont::SeparateAdvances);
    // The layout counts in 64ths of a unit.
    std::vector<long long> steps;
    steps.reserve(std::size_t(advances.size()));
    long long total = 0;
    for (const QPointF& a : advances) {
        steps.push_back(std::llround(a.x() * 64));
        total += steps.back();
    }
    const long long lineWidth = static_cast<long long>(std::max(1.0, width) * 64);
    if (total >= lineWidth)
        return false;
    // Aligned with its blanks at either end, as the layout aligns a line that does not wrap.
    long long x = 0;
    if (ha == HAlign::Right)
        x = lineWidth - total;
    else if (ha == HAlign::Center)
        x = (lineWidth - total) / 2;
    run.font = line.face;
    run.positions.clear();
    run.positions.reserve(glyphs.size());
    for (const long long step : steps) {
        run.positions.append(QPointF(double(x) / 64, line.ascent));
        x += step;
    }
    run.glyphs = std::move(glyphs);
    run.chars.clear();
    for (const QChar c : text)
        run.chars.push_back(c.unicode());
    return true;
}

} // namespace

struct PageLayoutCache::Entry : TextBoxGlyphs {
    Entry(std::string_view utf8, const FontFace& font, const PageItem& it, Measures& m,
          bool throughLayout = false) {
        const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
        const QRectF inner = innerRect(boxRect(it));
        const LineFace& line = lineFace(m, font);
        const QFont& qfont = line.font;
        GlyphRunText one;
        if (!throughLayout && setOneLine(line, text, inner.width(), it.hAlign, one)) {
            runs.push_back(std::move(one));
            height = line.height;
            double top = 0, bottom = 0;
            if (inkExtent(m.glyphs, font, qfont, text, top, bottom)) {
                inkTop = std::min(0.0, line.ascent + top);
                inkBottom = std::max(0.0, line.ascent + bottom);
            }
            return;
        }
        QTextLayout layout(text, qfont);
        LaidOut laidOut;
        // Lines below the bottom edge are left out rather than clipped, so that the text of a
        // PDF is what the page shows.
        layoutText(layout, inner.width(), inner.height(), laidOut, it.hAlign);
        height = laidOut.height;
        // Where the glyphs reach, from the top of the first line: accents and bold faces can
        // reach past their line.
        for (const QTextLine& l : laidOut.lines) {
            double top = 0, bottom = 0;
            if (!inkExtent(m.glyphs, font, qfont,
                           QStringView(text).mid(l.textStart(), l.textLength()), top, bottom))
                continue;
            inkTop = std::min(inkTop, l.y() + l.ascent() + top);
            inkBottom = std::max(inkBottom, l.y() + l.ascent() + bottom);
        }
        runs = collectGlyphRuns(layout, laidOut);
    }
};

TextBoxGlyphs textBoxGlyphs(std::string_view text, const FontFace& font, const PageItem& box,
                            bool throughLayout) {
    Measures measures;
    return PageLayoutCache::Entry(text, font, box, measures, throughLayout);
}

struct PageLayoutCache::Impl {
    // Enough for the labels and the recurring values of any layout; a report of unique texts
    // starts over rather than grow.
    static constexpr std::size_t kMaxEntries = 2048;
    std::unordered_map<std::string, std::unique_ptr<Entry>> entries;
    std::string key;
    // Kept when the entries start over: the glyphs of a font do not change.
    Measures measures;
};

PageLayoutCache::PageLayoutCache() : m_impl(std::make_unique<Impl>()) {}
PageLayoutCache::~PageLayoutCache() = default;

const PageLayoutCache::Entry& PageLayoutCache::lookUp(std::string_view text, const FontFace& font,
                                                      const PageItem& item) {
    std::string& key = m_impl->key;
    key.assign(text);
    key += '\0';
    for (const std::uint16_t v :
         {std::uint16_t(font.family), std::uint16_t(font.pixelSize), std::uint16_t(font.bold),
          item.w, item.h, std::uint16_t(item.hAlign)}) {
        key += static_cast<char>(v & 0xff);
        key += static_cast<char>(v >> 8);
    }
    auto found = m_impl->entries.find(key);
    if (found != m_impl->entries.end())
        return *found->second;
    if (m_impl->entries.size() >= Impl::kMaxEntries)
        m_impl->entries.clear();
    return *m_impl->entries
                .emplace(key, std::make_unique<Entry>(text, font, item, m_impl->measures))
                .first->second;
}

QStringList visibleLines(const QString& text, const FontFace& font, double widthMm,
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

namespace {

// Goes over a page's items in drawing order, in renderer units inside the margins: line(from,
// to) for every line and frame edge, text(entry, origin, clip) for every text box, clip being
// the band the text is cut to or null.
template <class LineFn, class TextFn>
void walkPage(const PreparedReport& report, int pageIndex, PageLayoutCache* layouts, LineFn&& line,
              TextFn&& text) {
    const Page& page = report.page(pageIndex);
    // Without the caller's cache, the fonts are measured once for this page.
    Measures pageMeasures;
    for (const PageItem& it : page.items()) {
        const QRectF r = boxRect(it);
        if (it.kind == PageItem::Kind::Line) {
            line(r.topLeft(), QPointF(r.right(), r.bottom()));
            continue;
        }
        const std::string_view s = page.text(report, it);
        if (!s.empty()) {
            const FontFace& font = report.fonts()[it.font];
            std::unique_ptr<PageLayoutCache::Entry> own;
            const PageLayoutCache::Entry& e =
                layouts
                    ? layouts->lookUp(s, font, it)
                    : *(own = std::make_unique<PageLayoutCache::Entry>(s, font, it, pageMeasures));
            const QRectF inner = innerRect(r);
            double dy = 0;
            if (it.vAlign == VAlign::Center)
                dy = (inner.height() - e.height) / 2;
            else if (it.vAlign == VAlign::Bottom)
                dy = inner.height() - e.height;
            dy = std::max(0.0, dy);
            // Cut at the bottom edge only: a single word wider than its box still shows whole.
            // Glyphs well inside the box need no cut (and the PDF no clip path per box).
            constexpr double kMargin = 0.5;
            const double top = inner.top() + dy;
            const bool cut = dy + e.height > inner.height() || top + e.inkTop < r.top() + kMargin ||
                             top + e.inkBottom > r.bottom() - kMargin;
            const QRectF band(r.left() - 2000, r.top(), r.width() + 4000, r.height());
            text(e, QPointF(inner.left(), top), cut ? &band : nullptr);
        }
        if (it.frame & FrameLeft)
            line(r.topLeft(), r.bottomLeft());
        if (it.frame & FrameTop)
            line(r.topLeft(), r.topRight());
        if (it.frame & FrameRight)
            line(r.topRight(), r.bottomRight());
        if (it.frame & FrameBottom)
            line(r.bottomLeft(), r.bottomRight());
    }
}

} // namespace

void paintPage(QPainter& p, const PreparedReport& report, int pageIndex, double pxPerMm,
               const QRectF& highlightMm, PageLayoutCache* layouts) {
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
    walkPage(
        report, pageIndex, layouts,
        [&](const QPointF& from, const QPointF& to) { p.drawLine(from, to); },
        [&](const PageLayoutCache::Entry& e, const QPointF& origin, const QRectF* clip) {
            if (clip) {
                p.save();
                p.setClipRect(*clip, Qt::IntersectClip);
            }
            for (const GlyphRunText& run : e.runs) {
                QGlyphRun glyphs;
                glyphs.setRawFont(run.font);
                glyphs.setGlyphIndexes(run.glyphs);
                glyphs.setPositions(run.positions);
                p.drawGlyphRun(origin, glyphs);
            }
            if (clip)
                p.restore();
        });
    p.restore();
}

void writePdfPage(PdfWriter& pdf, const PreparedReport& report, int pageIndex,
                  PageLayoutCache& layouts) {
    // Renderer units are pixels at 96 dpi; the page's points are 72 to the inch.
    constexpr double kPoints = 72.0 / 96.0;
    const Margins& m = report.margins();
    const QPointF margin(m.left * kUnitsPerMm, m.top * kUnitsPerMm);
    auto points = [&](const QPointF& units) { return (units + margin) * kPoints; };
    pdf.beginPage();
    walkPage(
        report, pageIndex, &layouts,
        [&](const QPointF& from, const QPointF& to) {
            pdf.drawLine(points(from), points(to), kPoints);
        },
        [&](const PageLayoutCache::Entry& e, const QPointF& origin, const QRectF* clip) {
            if (clip)
                pdf.pushClip(QRectF(points(clip->topLeft()), points(clip->bottomRight())));
            for (const GlyphRunText& run : e.runs)
                pdf.drawGlyphs(run, points(origin), kPoints);
            if (clip)
                pdf.popClip();
        });
    pdf.endPage();
}

} // namespace vindora::reports
