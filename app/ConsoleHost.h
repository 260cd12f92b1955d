#pragma once

#include "app/StartupHost.h"
#include "export/ExportRunHost.h"

#include <cstdio>
#include <string>

namespace vindora::app {

// The main window as the run without a window has it: the export log goes to a stream line by
// line, the moment each line is appended; the bailiff's number is the registry's.
class ConsoleHost final : public StartupHost, public cee::ExportRunHost {
public:
    ConsoleHost(std::FILE* out, bool continuousSaving);

    void appendLine(const std::string& line) override;
    void setBailiffNumber(const std::string& text) override { m_bailiffNumber = text; }
    void showCounters(int, int) override {}
    std::string bailiffNumber() override { return m_bailiffNumber; }
    bool continuousSaving() override { return m_continuousSaving; }
    void showNewCaseCounter(int) override {}
    void showCompletionCounter(int) override {}
    void processEvents() override {}

    // The whole log, lines separated by "\n", as the log box would hold it.
    const std::string& logText() const { return m_text; }

private:
    std::FILE* m_out;
    bool m_continuousSaving;
    std::string m_bailiffNumber;
    // One text, not a string a line: a large office's log runs to a hundred thousand lines.
    std::string m_text;
};

} // namespace vindora::app
