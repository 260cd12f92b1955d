#include "app/Application.h"

#include "app/Fonts.h"
#include "app/MessageBox.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <exception>

namespace vindora::app {

namespace {

void showCurrentError() noexcept {
    QString text;
    try {
        throw;
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Neznáma chyba");
    }
    try {
        MessageBox::showError(QApplication::activeWindow(), text);
    } catch (...) {
        // Nothing more can be shown.
    }
}

} // namespace

// Qt 6 asks for the standard buttons' texts (Yes, No, Cancel, Save...) in the context
// "QPlatformTheme"; a translation made for Qt 5, as the Slovak one is, has them only in
// "QDialogButtonBox", so that every question box would say "Yes" and "No".
class Application::StandardButtonTexts : public QTranslator {
public:
    explicit StandardButtonTexts(const QTranslator& qt) : m_qt(qt) {}
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        if (qstrcmp(context, "QPlatformTheme") != 0 ||
            !m_qt.translate(context, sourceText, disambiguation, n).isEmpty()) {
            return {};
        }
        return m_qt.translate("QDialogButtonBox", sourceText, disambiguation, n);
    }

private:
    const QTranslator& m_qt;
};

bool Application::loadQtTranslation(QTranslator& translator, const QLocale& locale) {
#ifdef _WIN32
    // Installed beside the program (the setup's translations folder), not in Qt's build prefix.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
#else
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
    // The user's language where Qt has it, else the program's own: a Slovak window with English
    // buttons in its dialogs is the worst of both, so English (Qt's own texts, and what a
    // process without a language of the user gets) counts as none.
    const bool english = locale.language() == QLocale::C || locale.language() == QLocale::English;
    return (!english &&
            translator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) ||
           translator.load(QStringLiteral("qtbase_sk"), folder);
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Vindora"));
    // Empty: on Linux Qt appends a display name to every window title (" — Vindora"), and the
    // titles are the windows' own.
    setApplicationDisplayName(QString());
    Fonts::registerApplicationFonts();
    // Qt's own dialogs (print, files, questions, page set-up) speak the user's language.
    if (loadQtTranslation(m_qtTranslation, QLocale())) {
        installTranslator(&m_qtTranslation);
        // Asked first: installed last.
        m_buttonTexts = std::make_unique<StandardButtonTexts>(m_qtTranslation);
        installTranslator(m_buttonTexts.get());
    }
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentError();
    }
    return false;
}

void Application::guard(const std::function<void()>& handler) noexcept {
    try {
        handler();
    } catch (...) {
        showCurrentError();
    }
}

} // namespace vindora::app
