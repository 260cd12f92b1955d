// The export of the benchmark's case database through the ODBC engine and the SQLite ODBC
// driver, against the same export through the SQLite engine. Each run is a child process of its
// own, on a fresh copy of the database; the two export files must be the same.
#include "data/RegionalSettings.h"
#include "data/Unit2.h"
#include "data/casedb/CaseSchema.h"
#include "export/ExportRun.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vindora;

namespace {

// Compares the two database engines by exporting the same generated cases through each and timing
// the runs. main alternates the engines over two rounds, giving exportInChild a fresh copy of the
// database each time and keeping the best time of each engine. The engine is chosen by an
// environment variable set only in the child. At the end the two export files are compared byte
// for byte, and that comparison alone decides the exit code.
class QuietHost : public cee::ExportRunHost {
public:
    void appendLine(const std::string&) override {}
    std::string bailiffNumber() override { return "1234"; }
    bool continuousSaving() override { return false; }
    void showNewCaseCounter(int) override {}
    void showCompletionCounter(int) override {}
    void processEvents() override {}
};

// Seconds of the run alone (opening the data module is start-up's cost); exits on failure.
double exportInChild(const fs::path& db, const fs::path& work, const char* engine) {
    fs::create_directories(work / "out");
    int timing[2];
    if (pipe(timing) != 0)
        std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        close(timing[0]);
        // Set after the fork, so the choice ends with this child and the next SQLite run does not
        // inherit it. A null engine leaves the environment as it was.
        if (engine)
            setenv("VINDORA_TEST_ENGINE", engine, 1);
        const data::RegionalSettingsInForce settings(data::RegionalSettings{});
        data::TDM dm;
        dm.DATA.setPath(db.string());
        double s = 0;
        try {
            dm.DATA.open();
            dm.openCaseTables();
            QuietHost host;
            cee::ExportState state;
            cee::RunCounters counter;
            const auto start = std::chrono::steady_clock::now();
            cee::runExport(
                dm, host,
                {work / "out" / "Export.xml", work / "ExportNE.xml", work / "out" / "archiv"},
                state, counter);
            s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            _exit(1);
        }
        // A short write counts as a failure too, so the parent accepts a time only together with
        // exit code 0.
        _exit(write(timing[1], &s, sizeof s) == sizeof s ? 0 : 1);
    }
    // Without this the read below would never see the end of the pipe when the child fails before
    // writing.
    close(timing[1]);
    double s = 0;
    const bool timed = read(timing[0], &s, sizeof s) == sizeof s;
    close(timing[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!timed || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "export failed (" << (engine ? engine : "sqlite") << ")\n";
        std::exit(1);
    }
    return s;
}

// Reads in binary mode, so that the comparison sees the bytes exactly as they were written.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    // The final 0 keeps an ODBCSYSINI the caller has already set. It is done before the first
    // fork, so the children inherit it.
    setenv("ODBCSYSINI", VINDORA_BENCH_ODBCSYSINI, 0);
    const fs::path work =
        fs::temp_directory_path() / ("vindora-bench-odbc-" + std::to_string(getpid()));
    fs::create_directories(work);
    const fs::path pristine = work / "pristine.mdb";
    const fs::path db = work / "data.mdb";
    data::casedb::createBenchDatabase(pristine.string(), n, false);

    double best[2] = {1e9, 1e9};
    const char* engines[2] = {nullptr, "odbc"};
    // The order is SQLite, ODBC, SQLite, ODBC, so a slow spell of the machine is less likely to
    // hit one engine only.
    for (int round = 0; round < 2; ++round)
        for (int e = 0; e < 2; ++e) {
            fs::copy_file(pristine, db, fs::copy_options::overwrite_existing);
            // Each engine has its own output directory, so both export files are still there for
            // the comparison after the rounds.
            best[e] =
                std::min(best[e], exportInChild(db, work / (e ? "odbc" : "sqlite"), engines[e]));
        }
    const bool same = slurp(work / "sqlite" / "out" / "Export.xml") ==
                      slurp(work / "odbc" / "out" / "Export.xml");
    // The ratio is ODBC over SQLite: 2 s and 3 s print 1.5.
    std::cout << n << " cases without indexes: SQLite engine " << best[0]
              << " s, ODBC engine (SQLite ODBC driver) " << best[1] << " s, ratio "
              << best[1] / best[0] << "; export files " << (same ? "identical" : "DIFFER") << "\n";
    fs::remove_all(work);
    return same ? 0 : 1;
}
