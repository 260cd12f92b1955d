#pragma once

#include <QApplication>
#include <QTranslator>

#include <functional>
#include <memory>

namespace vindora::app {

// The application object of the window. Qt shows nothing for an error that leaves a handler,
// and an exception must not unwind through Qt's signal delivery, so every handler of the window
// runs through guard(), and notify() catches whatever else reaches the event loop. Both show
// the error box with the error's message; the window stays as the handler left it.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs a handler; an error it throws is shown in the error box and goes no further.
    static void guard(const std::function<void()>& handler) noexcept;

    // Qt's translation (qtbase, from qt6-translations-l10n) for the locale, else (English
    // included) the Slovak one; false when neither is installed.
    static bool loadQtTranslation(QTranslator& translator, const QLocale& locale);

private:
    class StandardButtonTexts;
    QTranslator m_qtTranslation;
    std::unique_ptr<QTranslator> m_buttonTexts;
};

} // namespace vindora::app
