#pragma once

#include "data/Unit2.h"
#include "export/ExportRunHost.h"
#include "tests/support/CaseDb.h"
#include "tests/support/Files.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vindora::test {

// The case database file from the schema plus a fixture's SQL.
void createCaseDb(const std::filesystem::path& file, const std::string& fixtureSql);

// The data module on a case database, its datasets opened in start-up's order.
class OpenCaseDb {
public:
    explicit OpenCaseDb(const std::filesystem::path& file);
    data::TDM dm;
};

// What the window would show: every log line, the counters as shown, and the check box.
class RecordingExportHost : public cee::ExportRunHost {
public:
    std::vector<std::string> log;
    std::vector<int> shownCounters;           // Label9
    std::vector<int> shownCompletionCounters; // Label19
    std::string bailiff = "123";
    bool continuous = false;
    std::function<void()> onProcessEvents;

    void appendLine(const std::string& line) override { log.push_back(line); }
    std::string bailiffNumber() override { return bailiff; }
    bool continuousSaving() override { return continuous; }
    void showNewCaseCounter(int n) override { shownCounters.push_back(n); }
    void showCompletionCounter(int n) override { shownCompletionCounters.push_back(n); }
    void processEvents() override {
        if (onProcessEvents) {
            onProcessEvents();
        }
    }
};

// The text of a fixture of tests/export (the case SQL that the Windows build's end-to-end run
// shares); throws when it is missing.
std::string fixture(const std::string& name);
std::vector<std::string> splitCrLf(const std::string& bytes); // also checks every line end

// A scalar read straight from the database file, beside the data layer ("" for NULL or no row).
std::string queryText(const std::filesystem::path& dbFile, const std::string& sql);

} // namespace vindora::test
