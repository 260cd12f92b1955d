#pragma once

#include <QIODevice>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

namespace vindora::reports {

// The glyphs of one run of text in one font, as laid out: which glyph, where its origin sits
// on the baseline (in the layout's pixels) and the character it shows (0 where it stands for
// none of its own).
struct GlyphRunText {
    QRawFont font;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    std::vector<char32_t> chars;
};

// Writes a PDF document page by page straight to a device: each page's drawing goes out
// compressed when the page ends, so a document of many thousand pages holds one page in
// memory. TrueType faces are embedded as subsets with a character map, so that the text reads
// back as it was written; a face without TrueType outlines is drawn as filled outlines.
// Coordinates are points from the page's top-left corner. Write failures are left to the
// device to report.
class PdfWriter {
public:
    PdfWriter(QIODevice& out, const QSizeF& pagePoints, const QString& title);
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    void beginPage();
    void endPage();
    // A black line, its ends squared off by half its width as a pen draws them.
    void drawLine(const QPointF& from, const QPointF& to, double width);
    // Drawing until popClip() shows only inside rect.
    void pushClip(const QRectF& rect);
    void popClip();
    // The run's glyphs in black, their positions scaled by pointsPerPixel and moved to origin.
    void drawGlyphs(const GlyphRunText& run, const QPointF& origin, double pointsPerPixel);
    // The fonts, the page tree and the cross-reference table; the device holds a whole
    // document after it.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vindora::reports
