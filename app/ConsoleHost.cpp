/*
 * Keeps the export log in memory for logText() and also writes it to the stream, starting with a
 * heading line as soon as the host is built.
 */
#include "app/ConsoleHost.h"

namespace vindora::app {

ConsoleHost::ConsoleHost(std::FILE* out, bool continuousSaving)
    : m_out(out), m_continuousSaving(continuousSaving) {
    appendLine("Výstupný protokol exportu údajov do CEE");
}

void ConsoleHost::appendLine(const std::string& line) {
    m_lines.push_back(line);
    std::fwrite(line.data(), 1, line.size(), m_out);
    std::fputc('\n', m_out);
    std::fflush(m_out);
}

std::string ConsoleHost::logText() const {
    std::string text;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        // The break goes between lines only: "a" and "b" give "a\nb".
        if (i)
            text += '\n';
        text += m_lines[i];
    }
    return text;
}

} // namespace vindora::app
