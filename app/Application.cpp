#include "app/Application.h"

#include "app/Fonts.h"
#include "app/MessageBox.h"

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

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Vindora"));
    // Empty: on Linux Qt appends a display name to every window title (" — Vindora"), and the
    // titles are the windows' own.
    setApplicationDisplayName(QString());
    Fonts::registerApplicationFonts();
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
