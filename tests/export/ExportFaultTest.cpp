#include "data/RegionalSettings.h"
#include "data/casedb/CaseSchema.h"
#include "export/CauseWriter.h"
#include "export/ExportRun.h"
#include "export/FileIo.h"
#include "tests/export/RunFixture.h"
#include "tests/export/XmlCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vindora;

namespace {

constexpr int kCases = 300;

// Enough cases that the export file is larger than the case database.
std::string manyCases() {
    std::string sql;
    for (int i = 1; i <= kCases; ++i) {
        // (Built in two steps: g++ 12 warns falsely about "literal" + a temporary string.)
        std::string n = "f";
        n += std::to_string(i);
        sql += "INSERT INTO \"Register\" (\"Číslo\", \"Poradie\", \"Poverenie vydal\", \"Er\", "
               "\"PravMocUsneseni\", \"Predmet konania\", \"CEENAR\", \"CEEUK\", \"Archivované\") "
               "VALUES ('" +
               n + "', " + std::to_string(i) +
               ", 'Okresní soud Kladno', 'E', '2024-01-01', 10, 0, 0, 0);\n"
               "INSERT INTO \"Povinní\" (\"Ex číslo\", \"Názov subjektu\", \"HlavaII\", "
               "\"Poradie\") VALUES ('" +
               n + "', 'Dlužník " + n + "', 1, 1), ('" + n + "', 'Ručitel " + n +
               "', 1, 2);\n"
               "INSERT INTO \"Adresy\" (\"Názov subjektu\", \"Rodné číslo\", \"Ulica\", \"PSČ\", "
               "\"Mesto\") VALUES ('Dlužník " +
               n +
               "', '755101/1234', 'Dlouhá 5', '27201', "
               "'Kladno');\n";
    }
    return sql;
}

const char* kDueSql = "SELECT count(*) FROM \"Register\" WHERE NOT CEENAR AND NOT "
                      "\"Archivované\" AND PravMocUsneseni IS NOT NULL";

enum class Fault {
    None,
    FileSizeLimit,
    ReadOnlyOutput,
    ReadOnlyDatabase,
    KillAtCase,
    DeleteBeforeRun, // the case database file removed once it is open
    DeleteMidRun,    // removed half-way
    ReplaceMidRun,   // a copy renamed over it half-way
    TruncateMidRun,  // cut to nothing half-way, in place
    GarbageMidRun,   // written over in place with text half-way
    OverwriteMidRun, // written over in place with another database half-way
};

// How a run under a fault may end, and what it must leave: every case marked with a complete new
// export file, or no case marked with the earlier file in place (checkAllOrNothing).
enum class Ends { Exported, SaveFailed, Killed, ExportedOrSaveFailed };
enum class Marks { All, None, AsTheStatusSays };

struct FaultCase {
    const char* name;
    Fault fault;
    bool continuous;
    Ends ends;
    Marks marks;
    std::uintmax_t minimumBytes = 0; // of a new export file
};

// Runs one export in a child process, as the program would: the child can be killed, limited
// in file size, or run without the super-user's rights, and the parent checks what it left.
class ExportFault : public ::testing::Test {
protected:
    void SetUp() override {
        m_out = m_dir.path() / "out";
        m_dbDir = m_dir.path() / "db";
        fs::create_directories(m_out);
        fs::create_directories(m_dbDir);
        createDb();
        fs::copy_file(dbFile(), pristineDb());
        m_markedBefore = markedCount();
        m_due = std::stoi(test::queryText(dbFile(), kDueSql));
        std::FILE* f = std::fopen((m_out / "Export.xml").c_str(), "wb");
        std::fputs("earlier export", f);
        std::fclose(f);
        if (geteuid() == 0) {
            // The ordinary user may not reach the build folder (a clone under /root), so the
            // driver manager's configuration moves beside the database.
            if (const char* ini = std::getenv("ODBCSYSINI")) {
                const fs::path odbc = m_dir.path() / "odbc";
                fs::create_directories(odbc);
                for (const auto& entry : fs::directory_iterator(ini)) {
                    fs::copy_file(entry.path(), odbc / entry.path().filename());
                }
                setenv("ODBCSYSINI", odbc.c_str(), 1);
                setenv("ODBCINI", (odbc / "odbc.ini").c_str(), 1);
            }
            // Permissions do not stop the super-user; the child drops to an ordinary user.
            for (const auto& entry : fs::recursive_directory_iterator(m_dir.path())) {
                chown(entry.path().c_str(), kUser, kUser);
            }
            chown(m_dir.path().c_str(), kUser, kUser);
            if (!ordinaryUserReaches(dbFile())) {
                GTEST_SKIP() << "an ordinary user cannot reach " << dbFile()
                             << " (a folder above it is closed), so faults cannot be simulated";
            }
        }
    }
    static bool ordinaryUserReaches(const fs::path& file) {
        const pid_t pid = fork();
        if (pid == 0) {
            const bool ok =
                setgid(kUser) == 0 && setuid(kUser) == 0 && access(file.c_str(), R_OK | W_OK) == 0;
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    fs::path dbFile() const { return m_dbDir / "data.mdb"; }
    fs::path pristineDb() const { return m_dir.path() / "pristine.mdb"; }

    // Back to the office as SetUp left it, for the next run.
    void restoreOffice() {
        std::error_code ec;
        fs::permissions(m_dbDir, fs::perms::owner_all, ec);
        fs::permissions(m_out, fs::perms::owner_all, ec);
        fs::copy_file(pristineDb(), dbFile(), fs::copy_options::overwrite_existing);
        fs::remove(dbFile().string() + "-journal", ec);
        fs::remove_all(m_out / "archiv", ec);
        for (const auto& entry : fs::directory_iterator(m_out, ec)) {
            if (entry.path().extension() == ".tmp") {
                fs::remove(entry.path(), ec);
            }
        }
        fs::remove(m_dir.path() / "ExportNE.xml", ec);
        std::FILE* f = std::fopen((m_out / "Export.xml").c_str(), "wb");
        std::fputs("earlier export", f);
        std::fclose(f);
        if (geteuid() == 0) {
            chown(dbFile().c_str(), kUser, kUser);
            chown((m_out / "Export.xml").c_str(), kUser, kUser);
        }
    }
    virtual void createDb() { test::createCaseDb(dbFile(), manyCases()); }
    int markedCount() const {
        return std::stoi(
            test::queryText(dbFile(), "SELECT count(*) FROM \"Register\" WHERE CEENAR"));
    }

    // Returns the child's wait status.
    int runChild(Fault fault, int killAtCase = 0, bool continuous = true) {
        const pid_t pid = fork();
        if (pid == 0) {
            _exit(child(fault, killAtCase, continuous));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    pid_t startChild(bool continuous) {
        const pid_t pid = fork();
        if (pid == 0) {
            _exit(child(Fault::None, 0, continuous));
        }
        return pid;
    }

    int child(Fault fault, int killAtCase, bool continuous) {
        try {
            if (geteuid() == 0 && (setgid(kUser) != 0 || setuid(kUser) != 0)) {
                return 90;
            }
            std::signal(SIGXFSZ, SIG_IGN);
            if (fault == Fault::FileSizeLimit) {
                const rlim_t limit = static_cast<rlim_t>(fs::file_size(dbFile()) + 4096);
                const rlimit rl{limit, limit};
                setrlimit(RLIMIT_FSIZE, &rl);
            }
            if (fault == Fault::ReadOnlyOutput) {
                fs::permissions(m_out, fs::perms::owner_read | fs::perms::owner_exec);
            }
            const data::RegionalSettingsInForce settings(data::RegionalSettings{});
            test::OpenCaseDb db(dbFile());
            test::RecordingExportHost host;
            host.continuous = continuous;
            if (fault == Fault::DeleteBeforeRun) {
                fs::remove(dbFile());
            }
            int cases = 0;
            host.onProcessEvents = [&] {
                ++cases;
                if (fault == Fault::KillAtCase && cases == killAtCase) {
                    raise(SIGKILL);
                }
                if (fault == Fault::DeleteMidRun && cases == m_due / 2) {
                    fs::remove(dbFile());
                }
                if (fault == Fault::ReplaceMidRun && cases == m_due / 2) {
                    fs::rename(m_dbDir / "copy.mdb", dbFile());
                }
                if (fault == Fault::TruncateMidRun && cases == m_due / 2) {
                    fs::resize_file(dbFile(), 0);
                }
                if (fault == Fault::GarbageMidRun && cases == m_due / 2) {
                    std::FILE* f = std::fopen(dbFile().c_str(), "r+b");
                    std::fputs("not a case database any more", f);
                    std::fclose(f);
                }
                if (fault == Fault::OverwriteMidRun && cases == m_due / 2) {
                    fs::copy_file(m_dbDir / "copy.mdb", dbFile(),
                                  fs::copy_options::overwrite_existing);
                }
                if (fault == Fault::ReadOnlyDatabase && cases == m_due / 2) {
                    fs::permissions(dbFile(), fs::perms::owner_read);
                    fs::permissions(m_dbDir, fs::perms::owner_read | fs::perms::owner_exec);
                }
            };
            cee::ExportPaths paths{m_out / "Export.xml", m_dir.path() / "ExportNE.xml",
                                   m_out / "archiv"};
            cee::ExportState state;
            cee::RunCounters counter;
            try {
                cee::runExport(db.dm, host, paths, state, counter);
            } catch (const cee::ExportSaveError& e) {
                // The log's last line gives the reason, as for every failed save.
                if (host.log.empty() ||
                    host.log.back() != std::string("Exportný súbor sa nepodarilo uložiť: ") +
                                           e.what() +
                                           ". Žiadny spis nebol označený ako odoslaný.") {
                    return 4;
                }
                std::FILE* f = std::fopen((m_dir.path() / "save-error").c_str(), "wb");
                std::fputs(e.what(), f);
                std::fclose(f);
                throw;
            }
            return 0;
        } catch (const cee::ExportSaveError&) {
            return 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
            return 2;
        } catch (...) {
            return 2;
        }
    }

    // Runs the case's fault and checks how the run ended and what it left; then the office is
    // as SetUp left it.
    void expectFault(const FaultCase& c) {
        SCOPED_TRACE(c.name);
        checkFault(c);
        restoreOffice();
    }
    void checkFault(const FaultCase& c) {
        const int status = runChild(c.fault, kCases / 2, c.continuous);
        bool exported = false;
        switch (c.ends) {
        case Ends::Exported:
        case Ends::SaveFailed:
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), c.ends == Ends::Exported ? 0 : 1);
            exported = WEXITSTATUS(status) == 0;
            break;
        case Ends::ExportedOrSaveFailed:
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1)
                << "status " << WEXITSTATUS(status);
            exported = WEXITSTATUS(status) == 0;
            break;
        case Ends::Killed:
            ASSERT_TRUE(WIFSIGNALED(status));
            break;
        }
        const bool allMarked = checkAllOrNothing();
        switch (c.marks) {
        case Marks::All:
            EXPECT_TRUE(allMarked);
            break;
        case Marks::None:
            EXPECT_FALSE(allMarked);
            break;
        case Marks::AsTheStatusSays:
            EXPECT_EQ(allMarked, exported);
            break;
        }
        if (allMarked) {
            EXPECT_GE(fs::file_size(m_out / "Export.xml"), c.minimumBytes);
        } else {
            EXPECT_EQ(test::readFile(m_out / "Export.xml"), "earlier export");
            if (c.ends != Ends::Killed) {
                EXPECT_EQ(test::temporaryFilesIn(m_out), 0);
            }
        }
    }

    // Either every case marked and a complete new export file, or no case marked and the
    // earlier file in place or in the archive. Returns true for the first.
    bool checkAllOrNothing() {
        std::error_code ec;
        fs::permissions(m_dbDir, fs::perms::owner_all, ec);
        fs::permissions(dbFile(), fs::perms::owner_read | fs::perms::owner_write, ec);
        fs::permissions(m_out, fs::perms::owner_all, ec);
        const int marked = markedCount();
        const std::string exported = test::readFile(m_out / "Export.xml");
        std::string archived;
        if (fs::exists(m_out / "archiv")) {
            for (const auto& entry : fs::directory_iterator(m_out / "archiv")) {
                archived = test::readFile(entry.path());
            }
        }
        if (marked == m_markedBefore + m_due) {
            EXPECT_EQ(test::parseXml(exported), "");
            std::size_t causes = 0;
            for (auto at = exported.find("<cause>\r\n"); at != std::string::npos;
                 at = exported.find("<cause>\r\n", at + 1)) {
                ++causes;
            }
            EXPECT_GE(causes, std::size_t(m_due));
            EXPECT_EQ(archived, "earlier export");
            return true;
        }
        EXPECT_EQ(marked, m_markedBefore);
        EXPECT_TRUE(exported == "earlier export" || archived == "earlier export")
            << exported.substr(0, 200);
        return false;
    }

    static constexpr uid_t kUser = 65534;
    int m_markedBefore = 0;
    int m_due = 0; // new cases the run will announce
    test::TempDir m_dir;
    fs::path m_out;
    fs::path m_dbDir;
};

} // namespace

const FaultCase kFaultCases[] = {
    {"complete run", Fault::None, true, Ends::Exported, Marks::All},
    {"disk full", Fault::FileSizeLimit, false, Ends::SaveFailed, Marks::None},
    {"read-only output folder", Fault::ReadOnlyOutput, false, Ends::SaveFailed, Marks::None},
    // Whether the engine notices before the commit depends on its cache: either end is sound,
    // as long as the marks agree with it.
    {"database read-only mid-run", Fault::ReadOnlyDatabase, false, Ends::ExportedOrSaveFailed,
     Marks::AsTheStatusSays},
    {"killed mid-run", Fault::KillAtCase, true, Ends::Killed, Marks::None},
};

TEST_F(ExportFault, EachFaultLeavesAllOrNothing) {
    for (const FaultCase& c : kFaultCases) {
        expectFault(c);
    }
}

// The case database deleted or replaced during a run: the marks would go into a file that is
// no longer the case database, so the run fails as a failed save does.
TEST_F(ExportFault, VanishedDatabaseFailsTheSave) {
    const struct {
        Fault fault;
        const char* reason;
    } cases[] = {
        {Fault::DeleteBeforeRun, "počas exportu niekto zmazal"},
        {Fault::DeleteMidRun, "počas exportu niekto zmazal"},
        {Fault::ReplaceMidRun, "počas exportu nahradil iný súbor"},
        {Fault::TruncateMidRun, "počas exportu prepísal alebo skrátil iný program"},
        {Fault::GarbageMidRun, "počas exportu prepísal alebo skrátil iný program"},
        {Fault::OverwriteMidRun, "počas exportu prepísal alebo skrátil iný program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const char* engine = std::getenv("VINDORA_TEST_ENGINE");
        if (c.fault == Fault::OverwriteMidRun && engine && std::strncmp(engine, "odbc", 4) == 0) {
            continue; // only the SQLite engine holds the lock that keeps the header's counter
        }
        restoreOffice();
        fs::copy_file(dbFile(), m_dbDir / "copy.mdb", fs::copy_options::overwrite_existing);
        // Another database in its place: commits of its own moved its change counter on.
        for (int i = 0; i < 3; ++i) {
            test::queryText(m_dbDir / "copy.mdb",
                            "UPDATE \"Register\" SET \"Poradie\" = \"Poradie\"");
        }
        if (geteuid() == 0) {
            chown((m_dbDir / "copy.mdb").c_str(), kUser, kUser);
        }
        const int status = runChild(c.fault, 0, false);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string reason = test::readFile(m_dir.path() / "save-error");
        EXPECT_NE(reason.find(dbFile().string()), std::string::npos) << reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        // the earlier export file stays, and a replacement is left as it was
        EXPECT_EQ(test::readFile(m_out / "Export.xml"), "earlier export");
        EXPECT_FALSE(fs::exists(m_out / "archiv"));
        // (A file cut short or written over is no case database any more.)
        if (fs::exists(dbFile()) && c.fault != Fault::TruncateMidRun &&
            c.fault != Fault::GarbageMidRun) {
            EXPECT_EQ(markedCount(), m_markedBefore);
        }
        fs::remove(m_dir.path() / "save-error");
    }
}

// A killed run leaves its temporary file; the next run removes it before it writes, and leaves
// the temporary files of a process that still runs (this one) and files of other names alone.
TEST_F(ExportFault, TheNextRunRemovesAKilledRunsTemporaryFile) {
    const int killed = runChild(Fault::KillAtCase, kCases / 2, false);
    ASSERT_TRUE(WIFSIGNALED(killed));
    ASSERT_EQ(test::temporaryFilesIn(m_out), 1);
    const fs::path living = m_out / ("Export.xml." + std::to_string(getpid()) + "-1f.tmp");
    const fs::path other = m_out / "Export.xml.notes.tmp";
    test::writeFile(living, "a run of a process that still runs");
    test::writeFile(other, "not a temporary file of a run");
    const int next = runChild(Fault::None, 0, false);
    ASSERT_TRUE(WIFEXITED(next));
    EXPECT_EQ(WEXITSTATUS(next), 0);
    EXPECT_TRUE(checkAllOrNothing());
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(m_out)) {
        if (entry.path().extension() == ".tmp") {
            left.push_back(entry.path().filename().string());
        }
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{living.filename().string(), other.filename().string()}));
}

// Kills at moments spread over a whole run, the save and the commit included. The moments come
// from a seed it prints; VINDORA_FAULT_SEED=n replays a failing round.
TEST_F(ExportFault, KilledAtRandomMoments) {
    const auto start = std::chrono::steady_clock::now();
    {
        const pid_t pid = startChild(true);
        int status = 0;
        waitpid(pid, &status, 0);
        restoreOffice();
    }
    const auto full = std::chrono::steady_clock::now() - start;
    const char* given = std::getenv("VINDORA_FAULT_SEED");
    const unsigned seed = given && *given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                          : std::random_device{}();
    std::printf("KilledAtRandomMoments: VINDORA_FAULT_SEED=%u\n", seed);
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 random(seed);
    for (int round = 0; round < 6; ++round) {
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(full) *
                           std::uniform_real_distribution<double>(0.05, 1.1)(random);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) +
                     ": kill after " + std::to_string(delay.count()) + " us");
        const pid_t pid = startChild(true);
        std::this_thread::sleep_for(delay);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        checkAllOrNothing();
        restoreOffice();
    }
}

// Kills during continuous saving: the interim file is always a state the run saved (the
// document so far and its closing lines), never torn; the next run leaves no temporary file of
// the killed ones. VINDORA_FAULT_KILLS sets how many kills (20).
TEST_F(ExportFault, KilledDuringContinuousSavingLeavesAWholeInterimFile) {
    const std::string trailer = "</executor>\r\n</CEEDATA>\r\n<software_version>Orlanta - "
                                "Tavrex2007 1.0</software_version>\r\n";
    const fs::path interimFile = m_dir.path() / "ExportNE.xml";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WIFEXITED(runChild(Fault::None, 0, true)));
    const auto full = std::chrono::steady_clock::now() - start;
    const std::string complete = test::readFile(interimFile);
    restoreOffice();
    const char* given = std::getenv("VINDORA_FAULT_KILLS");
    const int kills = given && *given ? std::atoi(given) : 20;
    std::mt19937 random(std::random_device{}());
    int seen = 0;
    for (int round = 0; round < kills; ++round) {
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(full) *
                           std::uniform_real_distribution<double>(0.1, 1.0)(random);
        SCOPED_TRACE("kill after " + std::to_string(delay.count()) + " us");
        const pid_t pid = startChild(true);
        std::this_thread::sleep_for(delay);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        if (fs::exists(interimFile)) {
            ++seen;
            const std::string interim = test::readFile(interimFile);
            ASSERT_TRUE(interim.size() >= trailer.size() &&
                        interim.compare(interim.size() - trailer.size(), trailer.size(), trailer) ==
                            0)
                << "torn: " << interim.substr(interim.size() > 300 ? interim.size() - 300 : 0);
            const std::string body = interim.substr(0, interim.size() - trailer.size());
            EXPECT_EQ(complete.compare(0, body.size(), body), 0);
            EXPECT_TRUE(body.ends_with("</cause>\r\n")) << body.substr(body.size() - 100);
        }
        checkAllOrNothing();
        // the office back, but the litter of the kill left for the next run
        fs::copy_file(pristineDb(), dbFile(), fs::copy_options::overwrite_existing);
        std::error_code ec;
        fs::remove(dbFile().string() + "-journal", ec);
        fs::remove(interimFile, ec);
        fs::remove_all(m_out / "archiv", ec);
        test::writeFile(m_out / "Export.xml", "earlier export");
        if (geteuid() == 0) {
            chown(dbFile().c_str(), kUser, kUser);
            chown((m_out / "Export.xml").c_str(), kUser, kUser);
        }
    }
    std::printf("KilledDuringContinuousSaving: %d kills, %d with an interim file\n", kills, seen);
    ASSERT_TRUE(WIFEXITED(runChild(Fault::None, 0, true)));
    EXPECT_EQ(test::temporaryFilesIn(m_out), 0);
    EXPECT_EQ(test::temporaryFilesIn(m_dir.path()), 0);
    EXPECT_EQ(test::readFile(interimFile), complete);
}

// An export far larger than what the document keeps in memory: it spills into the temporary
// file as the run goes, and the file is still whole, or nothing is marked when the disk fills.
class LargeExportFault : public ExportFault {
    void createDb() override { data::casedb::createBenchDatabase(dbFile().string(), 3000, false); }
};

TEST_F(LargeExportFault, CompleteOrDiskFullMidRun) {
    const FaultCase cases[] = {
        {"complete run", Fault::None, false, Ends::Exported, Marks::All, 2u << 20},
        {"disk full mid-run", Fault::FileSizeLimit, false, Ends::SaveFailed, Marks::None},
    };
    for (const FaultCase& c : cases) {
        expectFault(c);
    }
}

// The disk filling after N more bytes, at moments spread over the run (the spill of the
// document, the rest of the file at the save, the interim file), in process: the save fails,
// nothing is marked and the earlier file is in place, with nothing beside it.
TEST_F(LargeExportFault, WritesFailingAfterAnyNumberOfBytesMarkNothing) {
    const cee::ExportPaths paths{m_out / "Export.xml", m_dir.path() / "ExportNE.xml",
                                 m_out / "archiv"};
    const data::RegionalSettingsInForce settings(data::RegionalSettings{});
    for (long long after : {0LL, 4096LL, 1LL << 20, 3LL << 20}) {
        SCOPED_TRACE(after);
        {
            test::OpenCaseDb db(dbFile());
            test::RecordingExportHost host;
            host.continuous = after == (1LL << 20);
            cee::ExportState state;
            cee::RunCounters counter;
            cee::failWritesAfter(after);
            EXPECT_THROW(cee::runExport(db.dm, host, paths, state, counter), cee::ExportSaveError);
            cee::failWritesAfter(-1);
        }
        EXPECT_FALSE(checkAllOrNothing());
        EXPECT_EQ(test::temporaryFilesIn(m_out), 0);
        EXPECT_EQ(test::temporaryFilesIn(m_dir.path()), 0);
        restoreOffice();
    }
}

// Continuous saving ticked only half-way through a large export: the first save writes the
// whole document so far, spilled bytes included, and the files agree with a run without it.
TEST_F(LargeExportFault, ContinuousSavingFromHalfWay) {
    const fs::path copy = m_dbDir / "copy.mdb";
    fs::copy_file(dbFile(), copy);
    const cee::ExportPaths paths{m_out / "Export.xml", m_dir.path() / "ExportNE.xml",
                                 m_out / "archiv"};
    const data::RegionalSettingsInForce settings(data::RegionalSettings{});
    cee::RunCounters newCases;
    {
        test::OpenCaseDb db(dbFile());
        test::RecordingExportHost host;
        cee::ExportState state;
        cee::runExport(db.dm, host, paths, state, newCases);
    }
    const std::string plain = test::readFile(paths.exportFile);
    EXPECT_FALSE(fs::exists(paths.interimFile));

    test::OpenCaseDb db(copy);
    test::RecordingExportHost host;
    int cases = 0;
    host.onProcessEvents = [&] { host.continuous = ++cases >= m_due / 2; };
    cee::ExportState state;
    cee::runExport(db.dm, host, paths, state, newCases);
    EXPECT_EQ(test::readFile(paths.exportFile), plain);
    const std::string interim = test::readFile(paths.interimFile);
    const std::string trailer = "</executor>\r\n</CEEDATA>\r\n<software_version>Orlanta - "
                                "Tavrex2007 1.0</software_version>\r\n";
    const std::string body =
        plain.substr(0, plain.size() - std::string("</executor>\r\n</CEEDATA>\r\n").size());
    EXPECT_EQ(interim.size(), body.size() + trailer.size());
    EXPECT_TRUE(interim == body + trailer);
}
