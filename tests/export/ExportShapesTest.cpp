// The whole export on generated databases of every shape at which the caches change their way,
// at settings that cross every threshold: the export file, the log and the marks equal the run
// at the program's thresholds, and the marks agree with the file case by case.
#include "data/Database.h"
#include "data/RegionalSettings.h"
#include "data/Unit2.h"
#include "export/ExportRun.h"
#include "tests/export/RunFixture.h"
#include "tests/support/CaseDb.h"
#include "tests/support/Shapes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

namespace fs = std::filesystem;
using namespace vindora;

namespace {

struct Outcome {
    std::string file;
    std::vector<std::string> log;
    std::string marks;
};

Outcome runOn(const fs::path& folder, const test::Shape& shape, unsigned seed,
              const data::Catalog::Thresholds& thresholds) {
    fs::create_directories(folder / "c" / "ceedata" / "out");
    const fs::path db = folder / "data.mdb";
    test::createShapeDb(db.generic_string(), shape, seed);
    cee::ExportPaths paths;
    paths.exportFile = folder / "c" / "ceedata" / "out" / "Export.xml";
    paths.interimFile = folder / "c" / "ceedata" / "ExportNE.xml";
    paths.archiveFolder = folder / "c" / "ceedata" / "out" / "archiv";
    Outcome out;
    {
        data::TDM dm;
        dm.DATA.setPath(db.generic_string());
        dm.DATA.open();
        dm.DATA.addMarkColumns();
        dm.DATA.catalog().setThresholds(thresholds);
        dm.openCaseTables();
        dm.ZozExist.open();
        test::RecordingExportHost host;
        host.continuous = seed % 2 == 0;
        cee::ExportState state;
        state.clock = [] { return std::time_t{1700000000}; };
        cee::RunCounters counter;
        try {
            cee::runExport(dm, host, paths, state, counter);
        } catch (const cee::ExportSaveError&) {
            // no case exported: the log says so
        }
        out.log = host.log;
    }
    if (fs::exists(paths.exportFile))
        out.file = test::readFile(paths.exportFile);
    out.marks = test::queryText(db, "SELECT group_concat(rowid || ':' || coalesce(CEENAR, 'N') || "
                                    "coalesce(CEEUK, 'N'), ' ') FROM \"Register\"");
    return out;
}

// The cases of the file (by the number after "EX ") and whether each holds its completion.
std::map<std::string, bool> causesOf(const std::string& file) {
    std::map<std::string, bool> causes;
    static const std::regex cause("<cause>\\r\\n<code>EX ([^<]*)</code>([\\s\\S]*?)</cause>");
    for (std::sregex_iterator it(file.begin(), file.end(), cause), end; it != end; ++it)
        causes[(*it)[1]] = (*it)[2].str().find("<completions>") != std::string::npos;
    return causes;
}

} // namespace

TEST(ExportShapes, EveryShapeAtEveryThresholdExportsAsAtThePrograms) {
    test::ScopedRegionalSettings czech(test::czechSettings());
    test::TempDir dir;
    unsigned seed = 0;
    for (const test::Shape& shape : test::shapes()) {
        ++seed;
        std::optional<Outcome> reference;
        int n = 0;
        for (const auto& [setting, thresholds] : test::thresholdSettings()) {
            SCOPED_TRACE(shape.name + ", thresholds: " + setting);
            const fs::path folder = dir.path() / (std::to_string(seed) + "-" + std::to_string(++n));
            const Outcome got = runOn(folder, shape, seed, thresholds);
            if (!reference) {
                reference = got;
                // The marks agree with the file: every case in it is marked, its completion too.
                const auto causes = causesOf(got.file);
                EXPECT_FALSE(causes.empty());
                for (const auto& [number, completion] : causes) {
                    const std::string marks = test::queryText(
                        folder / "data.mdb", "SELECT CEENAR || coalesce(CEEUK, 'N') FROM "
                                             "\"Register\" WHERE \"Číslo\" = '" +
                                                 number + "'");
                    EXPECT_EQ(marks.substr(0, 1), "1") << number;
                    if (completion) {
                        EXPECT_EQ(marks, "11") << number;
                    }
                }
                continue;
            }
            EXPECT_EQ(got.file, reference->file);
            EXPECT_EQ(got.log, reference->log);
            EXPECT_EQ(got.marks, reference->marks);
        }
    }
}
