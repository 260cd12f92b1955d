#pragma once

#include "app/ProgramState.h"
#include "app/Startup.h"
#include "app/StartupHost.h"
#include "data/Unit2.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vindora::test {

// The main window as start-up sees it, recording what start-up shows.
class RecordingStartupHost : public app::StartupHost {
public:
    void appendLine(const std::string& line) override { lines.push_back(line); }
    void setBailiffNumber(const std::string& text) override { bailiffNumber = text; }
    void showCounters(int newCases, int completions) override {
        shownCounters = std::make_pair(newCases, completions);
    }

    std::vector<std::string> lines;
    std::optional<std::string> bailiffNumber;
    std::optional<std::pair<int, int>> shownCounters;
};

// A temporary office: registry files, drives and a case database folder of its own.
class StartupFixture : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path registryFile(app::RootKey root) const;
    // The key "\SOFTWARE\Tavrex98" under root with the given value lines ("\"DATA\"=\"...\"").
    void writeRegistry(app::RootKey root, const std::string& valueLines);
    // "DATA" as a registry file spells it: backslashes doubled.
    std::string dataValue(const std::string& text) const;

    // The case database "data.mdb" in folder tavrex: the schema (with or without the columns
    // the program adds), then the fixture SQL.
    std::filesystem::path createCaseDb(const std::string& fixtureSql = {}, bool markColumns = true);
    std::filesystem::path tavrexFolder() const { return dir / "tavrex"; }
    std::filesystem::path drivesFolder() const { return dir / "drives"; }

    // SQL run directly on the case database file (schema checks, values as stored).
    std::vector<std::string> query(const std::string& sql) const;
    std::string schemaText() const;
    std::vector<std::string> columnsOf(const std::string& table) const;

    // A fresh program: no registry object, counters 0, a new data module.
    void newProgram();
    // Empty registry files, drives and database folder.
    void freshOffice();
    void start() { app::runStartup(*state, host); }

    TempDir dir;
    ScopedEnv env;
    std::unique_ptr<app::ProgramState> state;
    data::TDM* dm = nullptr; // state's data module
    RecordingStartupHost host;
};

} // namespace vindora::test
