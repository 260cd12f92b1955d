#include "app/Fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStringList>

namespace vindora::app {

namespace {

#ifndef _WIN32
const char* const kWineFontFolder = "/usr/share/wine/fonts";
#endif
// Also a Latin-2 font with every letter, and on every Debian desktop.
const char* const kFallbackFamily = "DejaVu Sans";

bool familyHoldsAllLetters(const QString& family) {
    if (!QFontDatabase::hasFamily(family)) {
        return false;
    }
    QFont f(family);
    f.setPixelSize(12);
    // hasFamily also answers true for a substituted family: check what is really used.
    if (QFontInfo(f).family().compare(family, Qt::CaseInsensitive) != 0) {
        return false;
    }
    return Fonts::hasAllLetters(f);
}

QString choose(const QString& wanted) {
    Fonts::registerApplicationFonts();
    if (familyHoldsAllLetters(wanted)) {
        return wanted;
    }
#ifdef _WIN32
    // A Windows without the named font nor DejaVu: its own font of the user interface holds
    // every letter.
    if (!familyHoldsAllLetters(QString::fromLatin1(kFallbackFamily))) {
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }
#endif
    return QString::fromLatin1(kFallbackFamily);
}

QFont make(const QString& family, int pixelHeight, bool bold) {
    QFont f(family);
    f.setPixelSize(pixelHeight);
    f.setBold(bold);
    // No silent substitution: the chosen family already holds every letter.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

} // namespace

void Fonts::registerApplicationFonts() {
#ifndef _WIN32
    // Windows has Tahoma of its own.
    static const bool done = [] {
        QDir dir(QString::fromLatin1(kWineFontFolder));
        for (const QString& name : dir.entryList({"tahoma*.ttf"}, QDir::Files)) {
            QFontDatabase::addApplicationFont(dir.filePath(name));
        }
        return true;
    }();
    (void)done;
#endif
}

QString Fonts::tahomaFamily() {
    static const QString family = choose(QStringLiteral("Tahoma"));
    return family;
}

QString Fonts::missingTahomaLine(const QString& tahomaFamily) {
    if (tahomaFamily.compare(QLatin1String("Tahoma"), Qt::CaseInsensitive) == 0) {
        return {};
    }
#ifdef Q_OS_WIN
    const QString remedy = QStringLiteral("nainštalujte písmo Tahoma.");
#else
    const QString remedy = QStringLiteral("prináša ho balík fonts-wine.");
#endif
    return QStringLiteral("Písmo Tahoma chýba, okno ho nahrádza písmom %1: ").arg(tahomaFamily) +
           remedy;
}

QString Fonts::verdanaFamily() {
    static const QString family = choose(QStringLiteral("Verdana"));
    return family;
}

QFont Fonts::tahoma(int pixelHeight, bool bold) {
    return make(tahomaFamily(), pixelHeight, bold);
}

QFont Fonts::verdana(int pixelHeight, bool bold) {
    return make(verdanaFamily(), pixelHeight, bold);
}

const QString& Fonts::czechSlovakLetters() {
    static const QString letters = QString::fromUtf8("áäčďéěíĺľňóôŕřšťúůýžÁÄČĎÉĚÍĹĽŇÓÔŔŘŠŤÚŮÝŽ");
    return letters;
}

bool Fonts::hasAllLetters(const QFont& font) {
    const QFontMetrics fm(font);
    for (const QChar c : czechSlovakLetters()) {
        if (!fm.inFont(c)) {
            return false;
        }
    }
    return true;
}

} // namespace vindora::app
