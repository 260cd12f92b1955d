#pragma once

#include "reports/PreparedReport.h"

#include <QRectF>

class QPainter;

namespace vindora::reports {

// Paints one built page with its top-left corner at the painter's origin, at pxPerMm device
// units per millimetre. Paper is white, every text and line black.
void paintPage(QPainter& painter, const PreparedReport& report, int pageIndex, double pxPerMm,
               const QRectF& highlightMm = {});

// The lines a text box shows: wrapped at word boundaries inside the box and cut at its bottom
// edge (the first line always shows, clipped).
QStringList visibleLines(const QString& text, const FontSpec& font, double widthMm,
                         double heightMm);

inline constexpr double kUnitsPerMm = 96.0 / 25.4; // renderer units: pixels at 96 dpi
inline constexpr double kGapX = 2.0;               // inner gap of a text box, in those units
inline constexpr double kGapY = 1.0;

} // namespace vindora::reports
