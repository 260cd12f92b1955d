#include "reports/ReportFonts.h"

#include <QFile>
#include <QFontDatabase>

namespace vindora::reports {

namespace {

QString g_tahoma = QStringLiteral("Tahoma");

#ifdef _WIN32
// The system's font where it has it; the faces of the same metrics used elsewhere where not.
QString installed(const char* family, const char* instead) {
    const QString name = QString::fromLatin1(family);
    return QFontDatabase::hasFamily(name) ? name : QString::fromLatin1(instead);
}
#endif

} // namespace

void ensureReportFonts() {
#ifndef _WIN32
    static bool done = false;
    if (done)
        return;
    done = true;
    const QString dir = QStringLiteral("/usr/share/wine/fonts/");
    // Only the regular face: the bold face of these files has regular strokes.
    for (const char* file : {"tahoma.ttf"}) {
        const QString path = dir + QLatin1String(file);
        if (!QFile::exists(path))
            continue;
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            g_tahoma = families.first();
    }
#endif
}

QString reportFontFamily(const FontFace& font) {
    switch (font.family) {
    case FontFamily::Tahoma:
#ifndef _WIN32
        // The wine Tahoma's bold face has regular strokes. DejaVu Sans Condensed Bold is bold
        // and close to Tahoma Bold's widths (within a few per cent), so boxes wrap alike.
        if (font.bold)
            return QStringLiteral("DejaVu Sans Condensed");
#endif
        return g_tahoma;
#ifdef _WIN32
    case FontFamily::Verdana:
        return installed("Verdana", "DejaVu Sans");
    case FontFamily::Arial:
        return installed("Arial", "Liberation Sans");
#else
    case FontFamily::Verdana:
        return QStringLiteral("DejaVu Sans");
    case FontFamily::Arial:
        return QStringLiteral("Liberation Sans");
#endif
    }
    return QStringLiteral("Liberation Sans");
}

const char* layoutFontName(FontFamily family) {
    switch (family) {
    case FontFamily::Tahoma:
        return "Tahoma";
    case FontFamily::Verdana:
        return "Verdana";
    case FontFamily::Arial:
        return "Arial";
    }
    return "Arial";
}

QFont reportFont(const FontFace& font) {
    ensureReportFonts();
    QFont f(reportFontFamily(font));
    f.setPixelSize(font.pixelSize);
    f.setBold(font.bold);
    // Layout in the font's own metrics, so that wrapping is the same on screen, paper and PDF.
    f.setHintingPreference(QFont::PreferNoHinting);
    // No ligatures: a PDF would otherwise carry "ﬁ" for "fi", and its text would no longer
    // read back as the data it shows. Czech and Slovak need no shaping.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

} // namespace vindora::reports
