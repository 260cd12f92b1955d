/*
 * Sends each log line both to the stream and into the text that is saved at the end.
 */
#include "app/ConsoleHost.h"

namespace vindora::app {

ConsoleHost::ConsoleHost(std::FILE* out, bool continuousSaving)
    : m_out(out), m_continuousSaving(continuousSaving) {
    appendLine("Výstupný protokol exportu údajov do CEE");
}

void ConsoleHost::appendLine(const std::string& line) {
    // Empty only for the constructor's title, so later empty lines keep their breaks too.
    if (!m_text.empty())
        m_text += '\n';
    m_text += line;
    std::fwrite(line.data(), 1, line.size(), m_out);
    std::fputc('\n', m_out);
    std::fflush(m_out);
}

} // namespace vindora::app
