#pragma once

#include "reports/PdfWriter.h"
#include "reports/PreparedReport.h"

#include <QRectF>

#include <memory>
#include <string_view>
#include <vector>

class QPainter;

namespace vindora::reports {

// A text box laid out: its glyphs, positioned from the box's text origin, how high its shown
// lines reach and how far above and below that their ink goes (renderer units).
struct TextBoxGlyphs {
    std::vector<GlyphRunText> runs;
    double height = 0;
    double inkTop = 0, inkBottom = 0;
};

// How pages lay a text box out. A text that fits on one line in a face that holds all its
// characters is set from the face's advances, as the text layout would set it but without
// one; with throughLayout every text goes through the layout, to check the two against each
// other.
TextBoxGlyphs textBoxGlyphs(std::string_view text, const FontFace& font, const PageItem& box,
                            bool throughLayout = false);

// Text boxes laid out once per distinct text, font, size and alignment, kept for the next page
// that shows the same: a report repeats its labels and many of its values on every page, and
// laying text out is a large part of drawing a page. Bounded; needs the report fonts.
class PageLayoutCache {
public:
    PageLayoutCache();
    ~PageLayoutCache();
    PageLayoutCache(const PageLayoutCache&) = delete;
    PageLayoutCache& operator=(const PageLayoutCache&) = delete;

    struct Entry;
    const Entry& lookUp(std::string_view text, const FontFace& font, const PageItem& item);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Paints one built page with its top-left corner at the painter's origin, at pxPerMm device
// units per millimetre. Paper is white, every text and line black. A cache, when given, serves
// the layouts of the texts that earlier pages showed.
void paintPage(QPainter& painter, const PreparedReport& report, int pageIndex, double pxPerMm,
               const QRectF& highlightMm = {}, PageLayoutCache* layouts = nullptr);

// Writes one built page to the PDF as paintPage() would paint it.
void writePdfPage(PdfWriter& pdf, const PreparedReport& report, int pageIndex,
                  PageLayoutCache& layouts);

// The lines a text box shows: wrapped at word boundaries inside the box and cut at its bottom
// edge (the first line always shows, clipped).
QStringList visibleLines(const QString& text, const FontFace& font, double widthMm,
                         double heightMm);

inline constexpr double kUnitsPerMm = 96.0 / 25.4; // renderer units: pixels at 96 dpi
inline constexpr double kGapX = 2.0;               // inner gap of a text box, in those units
inline constexpr double kGapY = 1.0;

} // namespace vindora::reports
