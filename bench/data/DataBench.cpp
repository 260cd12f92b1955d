// The cost of walking Register over the export's selection, reading every debtor and its
// address row as the chain delivers them, against one sqlite3 query that joins the same rows
// and writes them to a file. Run: vindora_data_bench [CASES...] (default 10000 100000).
#include "data/casedb/CaseSchema.h"
#include "data/CaseSelections.h"
#include "data/Unit2.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vindora::data;
namespace fs = std::filesystem;

namespace {

// The same rows in one query: each admitted debtor of each selected case with its address rows.
const char* const kJoin =
    "SELECT r.\"Číslo\", p.\"Názov subjektu\", a.\"Rodné číslo\", a.\"IČO\", a.\"Ulica\", "
    "a.\"PSČ\", a.\"Mesto\" "
    "FROM \"Register\" r JOIN \"Povinní\" p ON p.\"Ex číslo\" = r.\"Číslo\" "
    "LEFT JOIN \"Adresy\" a ON a.\"Názov subjektu\" = p.\"Názov subjektu\" "
    "WHERE ((r.CEENAR = 0 AND r.\"Archivované\" = 0 AND r.PravMocUsneseni IS NOT NULL) "
    "   OR (r.CEENAR <> 0 AND r.\"Dátum ukončenia\" IS NOT NULL AND r.CEEUK = 0)) "
    "  AND p.HlavaII <> 0 AND p.\"Názov subjektu\" NOT LIKE 'zast%' "
    "ORDER BY r.Poradie, p.Poradie;";

double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Times are in seconds. The setup time is also contained in layer, because both are measured from
// the same start.
struct Result {
    double layer = 0;
    double baseline = 0;
    double setup = 0; // open and the selection, the first re-reads that fill the caches
    long long rows = 0;
};

// Measures both sides on the same database file: first the sqlite3 command writing sqlite3.txt,
// then the data module writing layer.txt, both in dir. A later call with the same dir overwrites
// the two files.
Result run(const fs::path& dbFile, const fs::path& dir) {
    Result r;
    {
        const std::string out = (dir / "sqlite3.txt").string();
        // The query holds single quotes ('zast%'), so it goes to the shell in double quotes, and
        // the characters the shell still interprets there get a backslash: r."Číslo" is passed as
        // r.\"Číslo\" and reaches sqlite3 unchanged. The paths stand in single quotes and must
        // contain none themselves.
        const std::string cmd = "sqlite3 '" + dbFile.string() + "' \"" + [] {
            std::string q;
            for (const char* c = kJoin; *c; ++c) {
                if (*c == '"' || *c == '\\' || *c == '$' || *c == '`')
                    q += '\\';
                q += *c;
            }
            return q;
        }() + "\" > '" + out + "'";
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0)
            std::cerr << "sqlite3 failed\n";
        r.baseline = seconds(t0);
    }
    {
        const auto t0 = std::chrono::steady_clock::now();
        std::ofstream out(dir / "layer.txt");
        TDM dm;
        // The path has to be set before opening, and the tables have to be open before the filter
        // picks the export's cases.
        dm.DATA.setPath(dbFile.string());
        dm.DATA.open();
        dm.openCaseTables();
        dm.Register.setFilter(kExportSelection);
        r.setup = seconds(t0);
        // Neither inner loop goes back to a first row itself: the walk relies on each move in the
        // outer table putting the dependent table at the start of its own rows.
        for (; !dm.Register.eof(); dm.Register.next()) {
            const std::string cislo = dm.Registerslo->asString();
            for (; !dm.Povinny.eof(); dm.Povinny.next()) {
                const std::string name = dm.PovinnyNzovsubjektu->asString();
                for (; !dm.AdresaPov.eof(); dm.AdresaPov.next()) {
                    out << cislo << '|' << name << '|' << dm.AdresaPovRodnslo->asString() << '|'
                        << dm.AdresaPovIO->asString() << '|' << dm.AdresaPovUlica->asString() << '|'
                        << dm.AdresaPovPS->asString() << '|' << dm.AdresaPovMesto->asString()
                        << '\n';
                    // Counts pairs of debtor and address row, so a debtor with two addresses adds
                    // 2 and one whose address table is at its end at once adds nothing.
                    ++r.rows;
                }
            }
        }
        r.layer = seconds(t0);
    }
    return r;
}

} // namespace

int main(int argc, char** argv) {
    // Takes an existing database file and leaves it in place; the two output files stay in the
    // system's temporary directory. No target is checked, so the exit code is 0.
    if (argc == 3 && std::string(argv[1]) == "--walk") { // profile the walk alone
        const Result r = run(argv[2], fs::temp_directory_path());
        std::printf("%lld rows, layer %.3f s (setup %.3f s), sqlite3 %.3f s\n", r.rows, r.layer,
                    r.setup, r.baseline);
        return 0;
    }
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {10000, 100000};
    char tmpl[] = "/tmp/vindora-data-bench-XXXXXX";
    // mkdtemp writes the generated name over the X characters, so tmpl must be a writable array
    // and not a pointer to a literal.
    if (!mkdtemp(tmpl))
        return 1;
    const fs::path dir = tmpl;
    bool ok = true;
    std::printf("%-8s %-10s %10s %12s %12s %7s\n", "cases", "indexes", "rows", "layer s",
                "sqlite3 s", "ratio");
    for (int n : sizes) {
        for (bool indexes : {true, false}) {
            const fs::path file =
                dir / ("bench-" + std::to_string(n) + (indexes ? "-idx" : "-noidx") + ".mdb");
            // One database for each size and index setting, for example bench-10000-idx.mdb and
            // then bench-10000-noidx.mdb.
            casedb::createBenchDatabase(file.string(), n, indexes);
            const Result r = run(file, dir);
            const double ratio = r.layer / r.baseline;
            std::printf("%-8d %-10s %10lld %12.3f %12.3f %7.2f\n", n, indexes ? "yes" : "none",
                        r.rows, r.layer, r.baseline, ratio);
            // 0.6 s against 0.25 s gives 2.4 and passes; 0.9 s against 0.25 s gives 3.6 and fails
            // the whole run, though the remaining sizes are still measured.
            if (ratio > 3.0)
                ok = false;
            // Removed at once, so that no more than one benchmark database takes up disk space at
            // a time.
            fs::remove(file);
        }
    }
    fs::remove_all(dir);
    // The chosen text is itself the format string, so a percent sign added to it would have to be
    // doubled.
    std::printf(ok ? "target met: at most 3 times the sqlite3 query\n"
                   : "TARGET MISSED: more than 3 times\n");
    return ok ? 0 : 1;
}
