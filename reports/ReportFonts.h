#pragma once

#include "reports/PreparedReport.h"

#include <QFont>
#include <QString>

namespace vindora::reports {

// The fonts the layouts name, mapped in one place so that every Czech and Slovak letter shows:
// Tahoma from the wine fonts (registered here, fontconfig does not search there), bold Tahoma as
// DejaVu Sans Condensed Bold (the wine bold face is not bold), Arial as Liberation Sans (same
// metrics), Verdana as DejaVu Sans. On Windows the system's named fonts are used, bold from
// their bold faces, and the same mapping only for a font the system lacks.
// Needs a QGuiApplication.
void ensureReportFonts();
QString reportFontFamily(const FontFace& font);
// Character height in pixels of the painter's coordinates (one unit = 1/96 inch in the
// renderer).
QFont reportFont(const FontFace& font);
const char* layoutFontName(FontFamily family); // "Tahoma", "Verdana", "Arial"

} // namespace vindora::reports
