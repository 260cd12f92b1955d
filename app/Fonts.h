#pragma once

#include <QFont>
#include <QString>

namespace vindora::app {

// The one place that maps the fonts the window names (Tahoma, Verdana) to fonts that exist
// here and hold every Czech and Slovak letter.
class Fonts {
public:
    // Registers the Tahoma files of fonts-wine: fontconfig does not search their folder.
    // Safe to call more than once.
    static void registerApplicationFonts();

    static QString tahomaFamily();
    // The log line that says Tahoma is missing and what brings it, for the family that stands
    // in for it (tahomaFamily()); empty when that is Tahoma itself.
    static QString missingTahomaLine(const QString& tahomaFamily);
    static QString verdanaFamily();

    // Heights are character heights in pixels at 96 dpi.
    static QFont tahoma(int pixelHeight, bool bold = false);
    static QFont verdana(int pixelHeight, bool bold = false);

    // Every Czech and Slovak letter, both cases; a family used by the window must hold them all.
    static const QString& czechSlovakLetters();
    static bool hasAllLetters(const QFont& font);
};

} // namespace vindora::app
