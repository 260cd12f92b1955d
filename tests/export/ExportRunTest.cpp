#include "export/ExportRun.h"
#include "data/RegionalSettings.h"
#include "export/CauseWriter.h"
#include "export/ExportLock.h"
#include "tests/export/RunFixture.h"
#include "tests/export/XmlCheck.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace fs = std::filesystem;
using namespace vindora;
using Lines = std::vector<std::string>;

namespace {

// n1, n2: new cases; nc: new and completed at once; c1: announced, completion due; c0: the same
// without a debtor; and three cases the selection leaves out (archived, not final, done).
std::string runCases() {
    return test::fixture("run_cases.sql");
}

const Lines kAllCases = {"n1", "nc", "c1", "c0", "n2"};

std::string today() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

std::time_t localMoment(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

class ExportRun : public ::testing::Test {
protected:
    void SetUp() override {
        m_paths.exportFile = m_dir.path() / "c" / "ceedata" / "out" / "Export.xml";
        m_paths.interimFile = m_dir.path() / "c" / "ceedata" / "ExportNE.xml";
        m_paths.archiveFolder = m_dir.path() / "c" / "ceedata" / "out" / "archiv";
        fs::create_directories(m_paths.exportFile.parent_path());
        test::createCaseDb(dbFile(), runCases());
    }
    fs::path dbFile() const { return m_dir.path() / "data.mdb"; }
    test::OpenCaseDb& db() {
        if (!m_db) {
            m_db = std::make_unique<test::OpenCaseDb>(dbFile());
        }
        return *m_db;
    }
    void run() { cee::runExport(db().dm, m_host, m_paths, m_state, m_counters); }
    Lines exportLines() { return test::splitCrLf(test::readFile(m_paths.exportFile)); }
    std::string flags(const std::string& number) {
        return test::queryText(dbFile(), "SELECT CEENAR || CEEUK FROM \"Register\" WHERE "
                                         "\"Číslo\"='" +
                                             number + "'");
    }
    std::string marked() {
        return test::queryText(dbFile(), "SELECT group_concat(\"Číslo\" || ':' || CEENAR || "
                                         "CEEUK, ' ') FROM (SELECT * FROM \"Register\" ORDER BY "
                                         "\"Poradie\")");
    }
    static Lines causes(const Lines& lines) {
        Lines codes;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i] == "<cause>") {
                codes.push_back(lines[i + 1].substr(9, lines[i + 1].size() - 16));
            }
        }
        return codes;
    }

    test::TempDir m_dir;
    data::RegionalSettingsInForce m_settings{data::RegionalSettings{}};
    cee::ExportPaths m_paths;
    std::unique_ptr<test::OpenCaseDb> m_db;
    test::RecordingExportHost m_host;
    cee::ExportState m_state;
    cee::RunCounters m_counters{3, 2}; // as start-up counts run_cases.sql
};

const std::string kSavedLine = "Exportovaných spisov: ";
const std::string kFileName = ", súbor c:\\ceedata\\out\\Export.xml";

const Lines kHeadTail = {"<?xml version=\"1.0\" encoding=\"Windows-1250\"?>",
                         "<CEEDATA version=\"2.03\">",
                         "<generated>" + today() + "</generated>",
                         "<software_version>Dobrant 7.00</software_version>",
                         "<executor>",
                         "<code></code>",
                         "</executor>",
                         "</CEEDATA>"};

} // namespace

TEST_F(ExportRun, NoCaseSelectedGivesTheEnvelopeOnly) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(dbFile().c_str(), &raw), SQLITE_OK);
    sqlite3_exec(raw, "DELETE FROM \"Register\" WHERE \"Poradie\" <= 5", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    m_host.bailiff = "";
    run();
    EXPECT_EQ(exportLines(), kHeadTail);
    ASSERT_EQ(m_host.log.size(), 3u);
    EXPECT_TRUE(m_host.log[0].starts_with("dátum a čas exportu:"));
    EXPECT_NE(m_host.log[0][std::string("dátum a čas exportu:").size()], ' ');
    EXPECT_EQ(m_host.log[1], "Exportujem živé spisy");
    EXPECT_EQ(m_host.log[2], kSavedLine + "0" + kFileName);
    EXPECT_TRUE(m_host.shownCounters.empty());
    EXPECT_FALSE(fs::exists(m_paths.interimFile));
}

TEST_F(ExportRun, MarksEveryCaseItReaches) {
    m_host.bailiff = "12&<3";
    const int firstId = m_state.subjects.last + 1;
    run();
    const std::string bytes = test::readFile(m_paths.exportFile);
    std::string text;
    EXPECT_EQ(test::parseXml(bytes, &text), "");
    EXPECT_NE(text.find("Na & <Příkopě>, 43401 Most"), std::string::npos);
    EXPECT_NE(text.find("Иван Petrov"), std::string::npos);
    EXPECT_NE(bytes.find("<address>Na &amp; &lt;P\xF8\xEDkop\xEC&gt;, 43401 Most</address>"),
              std::string::npos)
        << "U+0001 is left out";
    EXPECT_NE(bytes.find("<name>&#1048;&#1074;&#1072;&#1085; Petrov</name>"), std::string::npos);

    const Lines lines = exportLines();
    EXPECT_EQ(lines[5], "<code>12&amp;&lt;3</code>");
    EXPECT_EQ(causes(lines), (Lines{"n1", "nc", "c1", "n2"}));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "<completion reason=\"1303\">"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "<completion reason=\"1302\">"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "<subject id=\"" + std::to_string(firstId + 4) + "\">"),
              1);
    EXPECT_EQ(lines.end()[-2], "</executor>");
    EXPECT_EQ(lines.end()[-1], "</CEEDATA>");
    EXPECT_EQ(marked(), "n1:10 nc:11 c1:11 c0:10 n2:10 xa:00 xp:00 xd:11");
    EXPECT_EQ(std::count(m_host.log.begin(), m_host.log.end(),
                         "Nemozem exportovat, Ziaden povinny k exportu: Neznámý soud. Ex:c0"),
              1);
    // Each counter counts down its own cases: n1, nc, n2 the new ones, c1, c0 the completions.
    EXPECT_EQ(m_host.shownCounters, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(m_host.shownCompletionCounters, (std::vector<int>{1, 0}));
    EXPECT_EQ(m_counters.newCases, 0);
    EXPECT_EQ(m_counters.completions, 0);
    // c0 has no debtor and no cause element.
    EXPECT_EQ(m_host.log.back(), kSavedLine + "4" + kFileName);

    // A second run in the same program: only the completed case without a debtor again, and a
    // new case whose subject ids go on from the first run's.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(dbFile().c_str(), &raw), SQLITE_OK);
    sqlite3_exec(
        raw,
        "INSERT INTO \"Register\" (\"Číslo\", \"Poradie\", \"Poverenie vydal\", "
        "\"PravMocUsneseni\", \"CEENAR\", \"CEEUK\", \"Archivované\") VALUES ('n3', 9, "
        "'Okresní soud Most', '2024-05-05', 0, 0, 0); INSERT INTO \"Povinní\" (\"Ex "
        "číslo\", \"Názov subjektu\", \"HlavaII\", \"Poradie\") VALUES ('n3', 'Petr Malý', "
        "1, 1);",
        nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    m_host.log.clear();
    m_host.shownCounters.clear();
    m_host.shownCompletionCounters.clear();
    run();
    const Lines second = exportLines();
    EXPECT_EQ(causes(second), (Lines{"n3"}));
    // Neither counter goes below 0 for cases that became due after start-up counted.
    EXPECT_TRUE(m_host.shownCounters.empty());
    EXPECT_TRUE(m_host.shownCompletionCounters.empty());
    EXPECT_EQ(m_counters.newCases, 0);
    EXPECT_EQ(m_counters.completions, 0);
    EXPECT_EQ(m_host.log.back(), kSavedLine + "1" + kFileName);
    EXPECT_EQ(std::count(second.begin(), second.end(),
                         "<subject id=\"" + std::to_string(firstId + 5) + "\">"),
              1);
    EXPECT_EQ(std::count(m_host.log.begin(), m_host.log.end(),
                         "Nemozem exportovat, Ziaden povinny k exportu: Neznámý soud. Ex:c0"),
              1);
    EXPECT_EQ(flags("n3"), "10");
    EXPECT_EQ(flags("c0"), "10");
}

// The run reads its clock once: a run that starts a second before midnight stamps its log line
// and its <generated> date with that second, however long it takes.
TEST_F(ExportRun, StampsTheMomentItStartsAcrossMidnight) {
    std::time_t now = localMoment(2026, 12, 31, 23, 59, 59);
    m_state.clock = [&now] { return now++; };
    m_host.onProcessEvents = [&now] { now += 3600; };
    run();
    const Lines lines = exportLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "<generated>2026-12-31</generated>");
    ASSERT_FALSE(m_host.log.empty());
    EXPECT_EQ(m_host.log[0], "dátum a čas exportu:31.12.2026 23:59:59");
}

TEST_F(ExportRun, WalksTheCasesInTheOrderTheLastReportSet) {
    db().dm.Register.setSort("Zodpovedny");
    run();
    EXPECT_EQ(causes(exportLines()), (Lines{"nc", "c1", "n2", "n1"}));
}

// The day the run starts is the last birth date it sends: a debtor born that day keeps the
// date, one whose number names the next day gets none.
TEST_F(ExportRun, NoBirthDateAfterTheRunsDay) {
    const std::time_t runStart = localMoment(2026, 6, 15, 23, 59, 59);
    m_state.clock = [runStart] { return runStart; };
    auto birthNumber = [runStart](int dayOffset) {
        std::time_t t = runStart;
        std::tm tm{};
        localtime_r(&t, &tm);
        tm.tm_mday += dayOffset;
        tm.tm_hour = 12;
        t = std::mktime(&tm);
        localtime_r(&t, &tm);
        char text[16];
        std::strftime(text, sizeof text, "%y%m%d/1234", &tm);
        char date[16];
        std::strftime(date, sizeof date, "%d.%m.%Y", &tm);
        return std::pair<std::string, std::string>{text, date};
    };
    const auto [born, bornText] = birthNumber(0);
    const auto [tomorrow, tomorrowText] = birthNumber(1);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(dbFile().c_str(), &raw), SQLITE_OK);
    const std::string sql = "UPDATE \"Adresy\" SET \"Rodné číslo\" = '" + born +
                            "' WHERE \"Názov subjektu\" = 'Jan Novák'; UPDATE \"Adresy\" SET "
                            "\"Rodné číslo\" = '" +
                            tomorrow + "' WHERE \"Názov subjektu\" = 'Eva Nováková';";
    ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    run();
    const Lines lines = exportLines();
    auto birthLineOf = [&](const std::string& number) {
        const std::string id = number.substr(0, 6) + number.substr(7);
        const auto at = std::find(lines.begin(), lines.end(),
                                  "<personal_id_number>" + id + "</personal_id_number>");
        return at == lines.end() || at + 1 == lines.end() ? std::string() : *(at + 1);
    };
    EXPECT_EQ(birthLineOf(born), "<birth_date>" + bornText + "</birth_date>");
    EXPECT_EQ(birthLineOf(tomorrow), "<birth_date />") << tomorrowText;
}

TEST_F(ExportRun, ContinuousSavingWritesTheDocumentSoFar) {
    const cee::SubjectIds ids = m_state.subjects;
    run();
    const std::string plain = test::readFile(m_paths.exportFile);
    EXPECT_FALSE(fs::exists(m_paths.interimFile));

    // The same run again, on the same data, with the check box ticked and cleared on the way.
    m_db.reset();
    test::createCaseDb(dbFile().string() + "2", runCases());
    m_db = std::make_unique<test::OpenCaseDb>(dbFile().string() + "2");
    m_state.subjects = ids;
    const Lines trailer = {"</executor>", "</CEEDATA>",
                           "<software_version>Orlanta - Tavrex2007 1.0</software_version>"};
    const std::vector<bool> ticked = {true, false, true, true, true};
    // The file is saved beside the run: while the run waits (here in its repaint), the file
    // catches up with the case just treated, and every state read on the way is whole.
    const std::size_t causesAfter[] = {1, 2, 3, 3, 4}; // n1, nc, c1, c0 (none), n2
    auto savedWith = [&](std::size_t wanted) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            Lines file = test::splitCrLf(test::readFile(m_paths.interimFile));
            if (file.size() >= 9 && Lines(file.end() - 3, file.end()) == trailer &&
                causes(Lines(file.begin(), file.end() - 3)).size() >= wanted) {
                return file;
            }
            if (std::chrono::steady_clock::now() > until) {
                ADD_FAILURE() << "the interim file did not catch up with the run";
                return file;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    std::vector<Lines> interim;
    std::vector<fs::file_time_type> written;
    m_host.continuous = ticked[0];
    m_host.onProcessEvents = [&] {
        const std::size_t k = std::min(interim.size(), ticked.size() - 1);
        const std::size_t seen = ticked[k] ? k : k - 1; // the case after which it last saved
        interim.push_back(savedWith(causesAfter[seen]));
        written.push_back(fs::last_write_time(m_paths.interimFile));
        if (interim.size() < ticked.size()) {
            m_host.continuous = ticked[interim.size()];
        }
    };
    run();
    EXPECT_EQ(test::readFile(m_paths.exportFile), plain);
    const Lines final = test::splitCrLf(plain);
    ASSERT_EQ(interim.size(), 6u); // after each of the five cases, and once before the save
    for (std::size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k + 1);
        const std::size_t seen = ticked[k] ? k : k - 1; // the case after which it last saved
        const Lines& file = interim[k];
        ASSERT_GE(file.size(), 9u);
        EXPECT_EQ(Lines(file.end() - 3, file.end()), trailer);
        const Lines body(file.begin(), file.end() - 3);
        EXPECT_EQ(Lines(final.begin(), final.begin() + body.size()), body);
        EXPECT_EQ(causes(body).size(), causesAfter[seen]);
        if (!ticked[k]) {
            EXPECT_EQ(written[k], written[k - 1]);
        }
    }
    EXPECT_EQ(Lines(interim[4].begin(), interim[4].end() - 3),
              Lines(final.begin(), final.end() - 2));
    // Once the run has returned, the file holds every cause, with nothing waited for.
    Lines whole(final.begin(), final.end() - 2);
    whole.insert(whole.end(), trailer.begin(), trailer.end());
    EXPECT_EQ(test::splitCrLf(test::readFile(m_paths.interimFile)), whole);
}

// An interim file that cannot be saved fails each case as the save after it would have,
// whether the save waits for the disk or not: the log names the row current after the case,
// and a run whose every case failed saves nothing and marks nothing.
TEST_F(ExportRun, AnInterimFileThatCannotBeSavedFailsItsCases) {
    m_paths.interimFile = m_dir.path() / "c" / "missing" / "ExportNE.xml";
    m_host.continuous = true;
    const std::string before = marked();
    EXPECT_THROW(run(), cee::ExportSaveError);
    Lines failures;
    for (const std::string& line : m_host.log) {
        if (line.starts_with("Údaje pre spis ")) {
            failures.push_back(line);
        }
    }
    EXPECT_EQ(failures, (Lines{"Údaje pre spis nc nemohli byť vyexportované",
                               "Údaje pre spis c1 nemohli byť vyexportované",
                               "Údaje pre spis c0 nemohli byť vyexportované",
                               "Údaje pre spis n2 nemohli byť vyexportované",
                               "Údaje pre spis n2 nemohli byť vyexportované"}));
    EXPECT_EQ(m_host.log.back(), "Exportný súbor sa nepodarilo uložiť: žiadny z 5 spisov na "
                                 "export sa nepodarilo vyexportovať. Žiadny spis nebol "
                                 "označený ako odoslaný.");
    EXPECT_EQ(marked(), before);
    EXPECT_FALSE(fs::exists(m_paths.exportFile));
}

TEST_F(ExportRun, KeepsAnEarlierExportFile) {
    auto writeOld = [&](const std::string& content) {
        std::FILE* f = std::fopen(m_paths.exportFile.c_str(), "wb");
        std::fputs(content.c_str(), f);
        std::fclose(f);
        const std::time_t old = localMoment(2020, 1, 2, 3, 4, 5);
        const utimbuf times{old, old};
        utime(m_paths.exportFile.c_str(), &times);
    };
    writeOld("first");
    run();
    writeOld("second");
    run();
    EXPECT_EQ(test::readFile(m_paths.archiveFolder / "Export-20200102-030405.xml"), "first");
    EXPECT_EQ(test::readFile(m_paths.archiveFolder / "Export-20200102-030405-2.xml"), "second");
    EXPECT_EQ(exportLines().size(), 8u);
    EXPECT_EQ(test::temporaryFilesIn(m_paths.exportFile.parent_path()), 0);
}

TEST_F(ExportRun, MissingOutputFolderRollsEveryMarkBack) {
    fs::remove_all(m_paths.exportFile.parent_path());
    const std::string before = marked();
    try {
        run();
        FAIL() << "the run reported success";
    } catch (const cee::ExportSaveError& e) {
        EXPECT_NE(std::string(e.what()).find("Export.xml"), std::string::npos);
        EXPECT_EQ(m_host.log.back(), std::string("Exportný súbor sa nepodarilo uložiť: ") +
                                         e.what() + ". Žiadny spis nebol označený ako odoslaný.");
    }
    EXPECT_EQ(marked(), before);
    EXPECT_FALSE(fs::exists(m_paths.exportFile));
}

// Real faults inside a case: the database refuses one case's completion mark (the writer fails
// part-way) and another case's announcement mark.
TEST_F(ExportRun, ACaseThatFailsLeavesNoLineAndNoMark) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(dbFile().c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TRIGGER refuse_ceeuk BEFORE UPDATE OF CEEUK ON \"Register\" "
                           "WHEN NEW.\"Číslo\" = 'c1' BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                           "CREATE TRIGGER refuse_ceenar BEFORE UPDATE OF CEENAR ON \"Register\" "
                           "WHEN NEW.\"Číslo\" = 'nc' BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    run();
    const Lines lines = exportLines();
    EXPECT_EQ(test::parseXml(test::readFile(m_paths.exportFile)), "");
    EXPECT_EQ(causes(lines), (Lines{"n1", "n2"}));
    // nc: the writer posted CEEUK before its own mark failed; that CEEUK is rolled back too.
    EXPECT_EQ(marked(), "n1:10 nc:00 c1:10 c0:10 n2:10 xa:00 xp:00 xd:11");
    for (const char* number : {"nc", "c1"}) {
        EXPECT_EQ(
            std::count(m_host.log.begin(), m_host.log.end(),
                       std::string("Údaje pre spis ") + number + " nemohli byť vyexportované"),
            1)
            << number;
    }
    // Neither is treated twice: each case's cause writer ran once.
    EXPECT_EQ(std::count(m_host.log.begin(), m_host.log.end(),
                         "Nemozem exportovat, Ziaden povinny k exportu: Neznámý soud. Ex:c0"),
              1);
}

// A step after the move fails (here the repaint): the case itself is marked and written; the
// log names the row current at that moment, the following case, or the last case at the end.
TEST_F(ExportRun, AFailureAfterTheMoveNamesTheCurrentRow) {
    int calls = 0;
    m_host.onProcessEvents = [&] {
        ++calls;
        if (calls == 2 || calls == 5) { // after nc, and after n2, the last case
            throw std::runtime_error("repaint failed");
        }
    };
    run();
    EXPECT_EQ(causes(exportLines()), (Lines{"n1", "nc", "c1", "n2"}));
    EXPECT_EQ(marked(), "n1:10 nc:11 c1:11 c0:10 n2:10 xa:00 xp:00 xd:11");
    Lines failures;
    for (const std::string& line : m_host.log) {
        if (line.starts_with("Údaje pre spis ")) {
            failures.push_back(line);
        }
    }
    EXPECT_EQ(failures, (Lines{"Údaje pre spis c1 nemohli byť vyexportované",
                               "Údaje pre spis n2 nemohli byť vyexportované"}));
    EXPECT_EQ(m_host.shownCounters, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(m_host.shownCompletionCounters, (std::vector<int>{1, 0}));
    EXPECT_EQ(m_host.log.back(), kSavedLine + "4" + kFileName);
}

// Another program holds the database locked even for reading: the run keeps no mark, says in
// its log that the marks could not be written (not that the file could not be saved), and the
// message names the database and what to do.
TEST_F(ExportRun, DatabaseLockedExclusivelyBlamesTheMarks) {
    // One case: each refused write waits for the engine's busy timeout.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(dbFile().c_str(), &raw), SQLITE_OK);
    sqlite3_exec(raw, "DELETE FROM \"Register\" WHERE \"Číslo\" <> 'n1'", nullptr, nullptr,
                 nullptr);
    sqlite3_close(raw);
    db();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dbFile().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::string message;
    try {
        run();
    } catch (const cee::ExportSaveError& e) {
        message = e.what();
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    const std::string locked =
        "Databázu spisov " + dbFile().string() +
        " práve zamyká iný program. Zatvorte ho alebo počkajte, kým dokončí zápis, a skúste to "
        "znova.";
    EXPECT_EQ(message, locked);
    EXPECT_EQ(m_host.log.back(),
              "Označenie spisov ako odoslaných sa nepodarilo zapísať do databázy spisov: " +
                  locked + " Žiadny spis nebol označený ako odoslaný.");
    for (const std::string& line : m_host.log) {
        EXPECT_FALSE(line.starts_with("Exportný súbor")) << line;
    }
    EXPECT_FALSE(fs::exists(m_paths.exportFile));
    EXPECT_EQ(marked(), "n1:00");
}

// Another connection holds the write lock for the whole run. Where the engine takes the lock
// when the run starts (SQLite), the run fails before it selects: nothing is written, no case is
// logged. Elsewhere no mark can be written: each case whose mark was due is logged once, and the
// export file holds none of them. (c0 was announced before and gets no new mark, so nothing is
// refused for it.)
TEST_F(ExportRun, DatabaseLockedByAnotherProgram) {
    test::ScopedEnv env;
    env.set("VINDORA_LOCK_TIMEOUT_MS", "50");
    const char* engine = std::getenv("VINDORA_TEST_ENGINE");
    const bool lockAtStart = engine == nullptr || std::strncmp(engine, "odbc", 4) != 0;
    {
        std::FILE* f = std::fopen(m_paths.exportFile.c_str(), "wb");
        std::fputs("earlier", f);
        std::fclose(f);
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dbFile().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::string before =
        test::queryText(dbFile(), "SELECT count(*) FROM \"Register\" WHERE CEENAR");
    std::string failure;
    try {
        run();
    } catch (const cee::ExportSaveError& e) {
        failure = e.what();
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(test::queryText(dbFile(), "SELECT count(*) FROM \"Register\" WHERE CEENAR"), before);
    if (lockAtStart) {
        EXPECT_NE(failure.find("práve zamyká iný program"), std::string::npos) << failure;
        EXPECT_EQ(test::readFile(m_paths.exportFile), "earlier");
        EXPECT_FALSE(fs::exists(m_paths.archiveFolder));
        EXPECT_EQ(test::temporaryFilesIn(m_paths.exportFile.parent_path()), 0);
        EXPECT_EQ(std::count_if(m_host.log.begin(), m_host.log.end(),
                                [](const std::string& l) { return l.starts_with("Údaje pre"); }),
                  0);
        return;
    }
    EXPECT_EQ(failure, "");
    EXPECT_EQ(causes(exportLines()), Lines{});
    for (const std::string& number : kAllCases) {
        EXPECT_EQ(std::count(m_host.log.begin(), m_host.log.end(),
                             "Údaje pre spis " + number + " nemohli byť vyexportované"),
                  number == "c0" ? 0 : 1)
            << number;
    }
}

// A reader that keeps its snapshot open from the first case on keeps the run from committing:
// the run must give up its marks and put the earlier export file back.
TEST_F(ExportRun, DatabaseLockedAtCommit) {
    test::ScopedEnv env;
    env.set("VINDORA_LOCK_TIMEOUT_MS", "50");
    {
        std::FILE* f = std::fopen(m_paths.exportFile.c_str(), "wb");
        std::fputs("earlier", f);
        std::fclose(f);
    }
    db();
    if (test::queryText(dbFile(), "PRAGMA journal_mode") == "wal") {
        GTEST_SKIP() << "a reader does not hold off a commit in WAL mode";
    }
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(dbFile().c_str(), &reader), SQLITE_OK);
    const std::string before = marked();
    m_host.onProcessEvents = [&] {
        if (!sqlite3_get_autocommit(reader)) {
            return;
        }
        sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM \"Register\";", nullptr, nullptr,
                     nullptr);
    };
    EXPECT_THROW(run(), cee::ExportSaveError);
    sqlite3_exec(reader, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    EXPECT_EQ(marked(), before);
    EXPECT_EQ(test::readFile(m_paths.exportFile), "earlier");
}

// A stored value that does not fit what the run makes of it fails its case alone, whichever
// value of the case it is and whether the case is new or its completion is due: the run saves
// the others, and the failed case keeps its marks. Values at the very limits are written.
TEST_F(ExportRun, AValueOutOfRangeFailsItsCaseAlone) {
    struct Row {
        const char* column;
        const char* value; // SQL
        bool fails;
    };
    const Row rows[] = {
        {"Predmet konania", "1e300", true},
        {"Predmet konania", "-9e999", true},
        {"Predmet konania", "'NaN'", true},
        {"Predmet konania", "922337203685477.6", true},
        {"Predmet konania", "-922337203685477", false},
        // The ends themselves: their doubles are ...477.625, beyond it.
        {"Predmet konania", "922337203685477.5807", true},
        {"Predmet konania", "-922337203685477.5808", true},
        {"Poverenie zo dňa", "1e12", true},
        {"Poverenie zo dňa", "-657435", true},
        {"Poverenie zo dňa", "'0099-12-31'", true},
        {"Poverenie zo dňa", "'0100-01-01'", false},
        {"Poverenie zo dňa", "'9999-12-31 23:59:59'", false},
        {"Dátum ukončenia", "1e12", true},
        {"Dátum ukončenia", "2958466", true},
        {"Dátum ukončenia", "-9e999", true},
        {"Dátum ukončenia", "'0099-12-31'", true},
        {"Dátum ukončenia", "-657434", false},
        {"Dátum ukončenia", "2958465.5", false},
    };
    for (const Row& row : rows) {
        for (const char* number : {"n1", "c1"}) {
            SCOPED_TRACE(std::string(row.column) + " = " + row.value + " in " + number);
            m_db.reset();
            fs::remove_all(m_paths.exportFile.parent_path());
            fs::create_directories(m_paths.exportFile.parent_path());
            fs::remove(dbFile());
            test::createCaseDb(dbFile(), runCases() + "UPDATE \"Register\" SET \"" + row.column +
                                             "\" = " + row.value + " WHERE \"Číslo\" = '" + number +
                                             "';");
            m_host.log.clear();
            const cee::ExportSummary summary =
                cee::runExport(db().dm, m_host, m_paths, m_state, m_counters);
            EXPECT_EQ(summary.failed, row.fails ? 1 : 0);
            Lines expected = kAllCases;
            expected.erase(std::find(expected.begin(), expected.end(), "c0"));
            if (row.fails) {
                expected.erase(std::find(expected.begin(), expected.end(), number));
            }
            EXPECT_EQ(causes(exportLines()), expected);
            const bool n1 = number == std::string("n1");
            const bool completes = !n1 || row.column == std::string("Dátum ukončenia");
            EXPECT_EQ(flags(number), row.fails ? (n1 ? "00" : "10") : (completes ? "11" : "10"));
            EXPECT_EQ(
                std::count(m_host.log.begin(), m_host.log.end(),
                           std::string("Údaje pre spis ") + number + " nemohli byť vyexportované"),
                row.fails ? 1 : 0);
        }
    }
}

// A document that leaves the register's format is the program's fault, never sent: here a
// decimal separator that is a digit, which would make every amount another number. The run is
// rolled back as a failed save, and the log names the first place that departs from the format.
TEST_F(ExportRun, ADocumentOutsideTheFormatIsNotSaved) {
    test::writeFile(m_paths.exportFile, "earlier");
    data::RegionalSettings digit;
    digit.decimalSeparator = "0";
    const data::RegionalSettingsInForce inForce(digit);
    EXPECT_THROW(run(), cee::ExportSaveError);
    EXPECT_EQ(test::readFile(m_paths.exportFile), "earlier");
    EXPECT_EQ(marked(), "n1:00 nc:00 c1:10 c0:10 n2:00 xa:00 xp:00 xd:11");
    ASSERT_FALSE(m_host.log.empty());
    const std::string& last = m_host.log.back();
    EXPECT_TRUE(last.starts_with("Exportný súbor sa nepodarilo uložiť: exportný dokument "
                                 "nezodpovedá formátu CEEDATA 2.03 (riadok "))
        << last;
    EXPECT_NE(last.find("one_time_price"), std::string::npos) << last;
    EXPECT_TRUE(last.ends_with(". Žiadny spis nebol označený ako odoslaný.")) << last;
    for (const auto& entry : fs::directory_iterator(m_paths.exportFile.parent_path())) {
        if (entry.path().filename() != cee::ExportLock::kFileName) {
            EXPECT_EQ(entry.path().filename(), "Export.xml");
        }
    }
}
