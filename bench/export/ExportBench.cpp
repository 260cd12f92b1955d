// Export run against the cost of one sqlite3 query that joins the same rows (each debtor with
// its first address row) and writes them to a file, measured in the same run. Each export runs
// in a child process of its own so that its peak memory is its own.
#include "data/RegionalSettings.h"
#include "data/Unit2.h"
#include "data/casedb/CaseSchema.h"
#include "export/ExportRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vindora;

namespace {

// Measures how long an export run takes and how much memory it needs, and fails when the larger
// sizes miss their targets. For each size, first with indexes and then without, main builds a
// database, times the sqlite3 query and then has exportInChild run the export plainly and with
// continuous saving. The child sends its time back through a pipe, while the parent takes the peak
// memory from the child's exit record and the size from the finished file. The database must be
// put back from its pristine copy after every export, so that the next one meets the same cases.
class QuietHost : public cee::ExportRunHost {
public:
    // Set by exportInChild before the run starts; it is the answer continuousSaving gives the
    // export.
    bool continuous = false;
    void appendLine(const std::string&) override {}
    std::string bailiffNumber() override { return "1234"; }
    bool continuousSaving() override { return continuous; }
    void showNewCaseCounter(int) override {}
    void showCompletionCounter(int) override {}
    void processEvents() override {}
};

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Whatever is not a zero status ends the whole benchmark, so a caller that gets control back can
// rely on the command having succeeded.
int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    if (status != 0) {
        std::cerr << "failed: " << command << "\n";
        std::exit(1);
    }
    return status;
}

// The rows an export reads: the selected cases in their order, each debtor with its first
// address row. Written so that sqlite3 can use automatic indexes where the file has none.
const char* kBaselineQuery = R"(
SELECT r."Číslo", r."Poverenie vydal", r."Er", r."Poverenie zo dňa", r."Predmet konania",
       r."Evidencia a štatistika", r."Dátum ukončenia", p."Názov subjektu", a."Rodné číslo",
       a."IČO", a."Ulica", a."PSČ", a."Mesto", n."Popis"
FROM "Register" r
JOIN "Povinní" p ON p."Ex číslo" = r."Číslo" AND p."HlavaII"
LEFT JOIN (SELECT "Názov subjektu" AS name, min(rowid) AS first FROM "Adresy"
           GROUP BY "Názov subjektu") f ON f.name = p."Názov subjektu"
LEFT JOIN "Adresy" a ON a.rowid = f.first
LEFT JOIN "Nepeňažné plnenie" n ON n."Ex" = r."Číslo"
WHERE (r.CEENAR = 0 AND r."Archivované" = 0 AND r.PravMocUsneseni IS NOT NULL)
   OR (r.CEENAR <> 0 AND r."Dátum ukončenia" IS NOT NULL AND r.CEEUK = 0)
ORDER BY r."Poradie", p."Poradie";
)";

// One run's figures: the seconds come from the child, the other two are filled in by the parent
// once the child has ended.
struct ExportFigures {
    double seconds = 0;
    long peakKiB = 0;
    std::uintmax_t fileBytes = 0;
};

// Forks, runs one export in the child and returns its figures. A failure on either side ends the
// benchmark, so the caller never sees a partial result. The caller restores db afterwards.
ExportFigures exportInChild(const fs::path& db, const fs::path& work, bool continuous) {
    fs::create_directories(work / "out");
    int timing[2];
    // The pipe has to exist before the fork, so that both processes hold its ends.
    if (pipe(timing) != 0) {
        std::exit(1);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(timing[0]);
        const data::RegionalSettingsInForce settings(data::RegionalSettings{});
        data::TDM dm;
        dm.DATA.setPath(db.string());
        dm.DATA.open();
        dm.openCaseTables();
        QuietHost host;
        host.continuous = continuous;
        cee::ExportState state;
        cee::RunCounters counter;
        // The run alone: opening the data module is start-up's cost, not the export's.
        const auto start = std::chrono::steady_clock::now();
        try {
            cee::runExport(
                dm, host,
                {work / "out" / "Export.xml", work / "ExportNE.xml", work / "out" / "archiv"},
                state, counter);
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            // _exit leaves out the exit handlers and the flushing of buffers copied at the fork;
            // otherwise output the parent still had waiting could be printed twice.
            _exit(1);
        }
        const double runSeconds = seconds(std::chrono::steady_clock::now() - start);
        // The raw bytes of the double are enough, as both ends are the same program.
        if (write(timing[1], &runSeconds, sizeof runSeconds) != sizeof runSeconds) {
            _exit(1);
        }
        _exit(0);
    }
    // The parent gives up its own writing end first. If the child dies without writing, the read
    // then sees the end of the pipe instead of waiting forever.
    close(timing[1]);
    double runSeconds = 0;
    const bool timed = read(timing[0], &runSeconds, sizeof runSeconds) == sizeof runSeconds;
    close(timing[0]);
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child. RUSAGE_CHILDREN would give the largest of all
    // children so far, the sqlite3 runs included.
    wait4(pid, &status, 0, &usage);
    ExportFigures f;
    f.seconds = runSeconds;
    // The exit code means something only after a normal exit, so WIFEXITED is tested before it; a
    // child killed by a signal fails there.
    if (!timed || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "export failed\n";
        std::exit(1);
    }
    // Linux gives ru_maxrss in KiB, the unit limitKiB is compared in.
    f.peakKiB = usage.ru_maxrss;
    f.fileBytes = fs::file_size(work / "out" / "Export.xml");
    return f;
}

} // namespace

int main(int argc, char** argv) {
    // The process id in the name keeps two benchmarks running at once out of each other's files.
    fs::path work =
        fs::temp_directory_path() / ("vindora-bench-export-" + std::to_string(getpid()));
    fs::create_directories(work);
    std::vector<int> sizes = {1000, 100000};
    if (argc > 1) {
        // A single size given as argument replaces both, which also drops the cost-per-case
        // comparison further down.
        sizes = {std::atoi(argv[1])};
    }
    bool ok = true;
    // First index: 1 with indexes, 0 without; second index: the position in sizes.
    double perCase[2][2] = {};
    for (int indexed = 1; indexed >= 0; --indexed) {
        for (std::size_t s = 0; s < sizes.size(); ++s) {
            const int n = sizes[s];
            const fs::path db =
                work / ("bench-" + std::to_string(n) + (indexed ? "" : "-noidx") + ".mdb");
            fs::remove(db);
            data::casedb::createBenchDatabase(db.string(), n, indexed != 0);
            // Taken before anything has run on the database; the exports below are followed by a
            // copy back from it.
            const fs::path pristine = db.string() + ".pristine";
            fs::copy_file(db, pristine, fs::copy_options::overwrite_existing);

            const fs::path query = work / "query.sql";
            std::FILE* q = std::fopen(query.c_str(), "wb");
            std::fputs(kBaselineQuery, q);
            std::fclose(q);
            // Figures are the best of several runs (the baseline always, the exports of small
            // sizes), so that a busy machine distorts less.
            const int repeats = n >= 100000 ? 2 : 3;
            // A start value no real run reaches, so the first measurement always replaces it.
            double baseline = 1e9;
            ExportFigures plain{1e9, 0, 0};
            ExportFigures cont{1e9, 0, 0};
            for (int r = 0; r < 3; ++r) {
                const auto qStart = std::chrono::steady_clock::now();
                // The time includes starting the shell and sqlite3 and writing the rows to the
                // file.
                shell("sqlite3 '" + db.string() + "' < '" + query.string() + "' > '" +
                      (work / "rows.txt").string() + "'");
                baseline = std::min(baseline, seconds(std::chrono::steady_clock::now() - qStart));
            }
            for (int r = 0; r < repeats; ++r) {
                const ExportFigures p = exportInChild(db, work / "plain", false);
                fs::copy_file(pristine, db, fs::copy_options::overwrite_existing);
                const ExportFigures c = exportInChild(db, work / "cont", true);
                fs::copy_file(pristine, db, fs::copy_options::overwrite_existing);
                // The whole struct is replaced, so the peak and file size shown belong to the
                // fastest run and are not maxima over the runs.
                plain = p.seconds < plain.seconds ? p : plain;
                cont = c.seconds < cont.seconds ? c : cont;
            }

            const double ratio = plain.seconds / baseline;
            const double contRatio = cont.seconds / plain.seconds;
            // Twice the export file plus 64 MiB, in KiB. A file of 100 MiB gives 2 * 102400 +
            // 65536 = 270336 KiB, which is 264 MiB.
            const double limitKiB = 2.0 * plain.fileBytes / 1024 + 64 * 1024;
            std::cout << n << " cases, " << (indexed ? "with indexes" : "without indexes")
                      << ": sqlite3 " << baseline << " s, export " << plain.seconds << " s, ratio "
                      << ratio << " (target <= 3); continuous " << cont.seconds << " s, ratio "
                      << contRatio << " (target <= 1.5); peak " << plain.peakKiB / 1024
                      << " MiB (continuous " << cont.peakKiB / 1024 << " MiB), file "
                      << plain.fileBytes / (1024 * 1024) << " MiB, limit "
                      << static_cast<long>(limitKiB / 1024) << " MiB\n";
            perCase[indexed][s] = plain.seconds / n;
            // Only sizes from 100000 up are judged; the run with 1000 cases is printed but cannot
            // fail the benchmark. One miss keeps ok false to the end.
            if (n >= 100000) {
                ok = ok && ratio <= 3 && contRatio <= 1.5 && plain.peakKiB <= limitKiB &&
                     cont.peakKiB <= limitKiB;
            }
            fs::remove(db);
            fs::remove(pristine);
        }
        // Needs both sizes. A ratio near 1 means the time grows in step with the cases: 0.02 s for
        // 1000 and 2 s for 100000 are both 20 us a case.
        if (sizes.size() == 2) {
            std::cout << "  cost per case: " << perCase[indexed][0] * 1e6 << " us at " << sizes[0]
                      << ", " << perCase[indexed][1] * 1e6 << " us at " << sizes[1] << " (ratio "
                      << perCase[indexed][1] / perCase[indexed][0] << ")\n";
        }
    }
    fs::remove_all(work);
    std::cout << (ok ? "targets met" : "TARGETS MISSED") << "\n";
    return ok ? 0 : 1;
}
