#include "Application.h"

#include "Fonts.h"
#include "MessageBox.h"

#include <exception>

namespace vindora::app {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Vindora"));
    setApplicationDisplayName(QStringLiteral("Vindora"));
    Fonts::registerApplicationFonts();
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        MessageBox::showError(activeWindow(), QString::fromUtf8(e.what()));
    } catch (...) {
        MessageBox::showError(activeWindow(), QStringLiteral("Unknown error"));
    }
    return false;
}

} // namespace vindora::app
