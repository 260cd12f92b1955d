/*
 * Starts the command-line program as a child process and checks what it leaves behind: exit
 * status, both output streams, Vindora.log, the export file and the marks in the database. A test
 * usually builds an office first (case database plus registry values), launches the program, then
 * reads the files and queries the database. The child learns of the test only through its
 * arguments, files and environment variables, so these must be in place before the launch. The
 * statuses the tests expect are 0 for success, 1 for a run that could not do its work, 2 for
 * refused arguments, and 3 for an export with failed cases or a check with findings.
 */
#include "tests/app/StartupFixture.h"

#include "data/casedb/CaseSchema.h"
#include "export/Windows1250.h"
#include "tests/support/CaseDb.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using vindora::app::RootKey;
using vindora::test::readFile;
using vindora::test::StartupFixture;

namespace {

// status keeps the exit code, or -1 when the shell itself did not exit normally. A program killed
// by a signal is reported by the shell as a status above 128, so it does not show up as -1.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// The smallest office that gives one exported case. The three tables hang together by value:
// "Povinní" refers to the case by its number 1/26, and "Adresy" to the debtor by the same subject
// name, so a change to one of these strings has to be made in both places. CEENAR starts at 0, and
// the tests read it again to see whether the export marked the case as sent.
const char* const kOneNewCase = R"sql(
INSERT INTO "Register"("Číslo","Poradie","PravMocUsneseni","CEENAR","CEEUK","Archivované","Poverenie vydal") VALUES
  ('1/26', 1, '2026-01-10', 0, 0, 0, 'Okresní soud v Chebu');
INSERT INTO "Povinní"("Ex číslo","Názov subjektu","HlavaII","Poradie") VALUES ('1/26', 'Dvořák Petr', 1, 1);
INSERT INTO "Adresy"("Názov subjektu","Rodné číslo","Ulica","PSČ","Mesto") VALUES
  ('Dvořák Petr', '750101/1234', 'Husova 1', '35002', 'Cheb');
)sql";

class Headless : public StartupFixture {
protected:
    // The program as a scheduled job runs it: no display, no platform chosen, no session, its
    // own folder.
    Outcome run(const std::string& args, const char* program = VINDORA_HEADLESS_PROBE) {
        // The command begins with cd, and the && after it would skip the program if this folder
        // were missing. A folder that already exists is left alone, so a test can call run()
        // repeatedly and keep its log.
        std::filesystem::create_directories(work());
        const auto out = dir / "stdout";
        const auto err = dir / "stderr";
        // The paths stand in single quotes, but args goes to the shell as it is: "--export
        // --continuous" becomes two arguments, and a test that passes a path has to quote it
        // itself. Variables not listed after env -u are inherited, which is how values set through
        // env.set reach the program.
        const std::string command =
            "cd '" + work().string() +
            "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR "
            "LC_ALL=cs_CZ.UTF-8 '" +
            program + "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
        const int rc = std::system(command.c_str());
        // The shell has finished by now, so both files are complete. The > redirections empty them
        // at each call, so a second run in one test does not see the output of the first.
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, readFile(out), readFile(err)};
    }
    std::filesystem::path work() const { return dir / "work"; }
    // The host folder behind c:\ceedata\out: a drive letter is a subfolder of drivesFolder().
    std::filesystem::path outFolder() const { return drivesFolder() / "c" / "ceedata" / "out"; }
    // The program started as run() starts it, without waiting for it: in folder cwd, its output
    // into cwd/stdout and cwd/stderr.
    pid_t start(const std::filesystem::path& cwd, const char* args) {
        // The child opens its output files here and then makes this its working folder, so it must
        // exist before the fork.
        std::filesystem::create_directories(cwd);
        const pid_t pid = fork();
        if (pid == 0) {
            // Opened before chdir, so that a relative cwd would still lead to the right place.
            const int out = open((cwd / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open((cwd / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // _exit leaves the copied test process without running its exit handlers or flushing
            // its buffers a second time. Status 99 means the set-up failed, 98 further down that
            // the program could not be started.
            if (out < 0 || err < 0 || chdir(cwd.c_str()) != 0)
                _exit(99);
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            unsetenv("DISPLAY");
            setenv("LC_ALL", "cs_CZ.UTF-8", 1);
            // No shell is involved here, so args reaches the program as one single argument and is
            // not split at blanks as in run(). execl returns only when it fails.
            execl(VINDORA_HEADLESS_PROBE, VINDORA_HEADLESS_PROBE, args, nullptr);
            _exit(98);
        }
        return pid;
    }
    // Waits until the export run of process pid has made its temporary file in the out folder
    // (it holds its locks then); false when the process ended first.
    bool waitForItsTemporaryFile(pid_t pid) {
        // The name carries the process number, so another run's file is not mistaken for this one.
        // The dash ends the number: the prefix for process 41, "Export.xml.41-", does not match a
        // file of process 412.
        const std::string prefix = "Export.xml." + std::to_string(pid) + "-";
        for (;;) {
            // With an error code the iterator is constructed without throwing while the out folder
            // does not exist yet; it is then the end iterator, and the loop simply finds nothing
            // this time.
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(outFolder(), ec))
                if (e.path().filename().string().starts_with(prefix))
                    return true;
            int status = 0;
            // WNOHANG makes waitpid return 0 while the child still runs. When it returns pid, the
            // child has been reaped, so after a false result the caller must not wait for that
            // process again.
            if (waitpid(pid, &status, WNOHANG) == pid)
                return false;
            // A short pause, because the temporary file is there only for part of the run and a
            // long one could miss it.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    std::filesystem::path logFile() const { return work() / "Vindora.log"; }
    // Creates the database by running the given SQL on it, and points the registry value DATA at
    // its folder. CisloExekutora comes out in the export as <code>092</code>. Calling this after
    // run() would be too late for that run.
    void office(const char* fixture) {
        createCaseDb(fixture);
        writeRegistry(RootKey::CurrentUser, "\"DATA\"=" + dataValue(tavrexFolder().string()) +
                                                "\n\"CisloExekutora\"=\"092\"\n");
    }
};

// Splits at LF without keeping it. A final LF adds no empty line ("a\nb\n" gives two lines), while
// an empty line in the middle is kept. Empty text gives an empty vector, so callers check the size
// before they index into it.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

} // namespace

TEST_F(Headless, ArgumentsAndExitStatus) {
    // out and err are fragments to look for in the two streams, not their whole text.
    struct Case {
        const char* args;
        int status;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {"--help", 0, "Použitie: vindora", ""},
        {"--version", 0, "Vindora 6.7.0\n", ""},
        {"--bogus", 2, "", "unknown argument \"--bogus\""},
        {"--export extra", 2, "", "unknown argument \"extra\""},
        {"--continuous", 2, "", "--continuous belongs to --export"},
        {"--export --pdf x.pdf", 2, "", "belong to --report"},
        {"--report weekly --pdf x.pdf", 2, "", "unknown report \"weekly\""},
        {"--report detailed", 2, "", "--report needs --pdf FILE"},
        {"--report short --pdf a.pdf --rtf b.rtf", 2, "", "give one output file"},
        {"--export --help", 2, "", "choose one of"},
        {"--export --rows=cached", 2, "", "unknown row source \"cached\""},
        {"--rows=plain", 2, "", "--rows=plain belongs to --export or --report"},
        {"--version --rows=plain", 2, "", "--rows=plain belongs to --export or --report"},
        {"--check a.xml b.xml", 2, "", "unknown argument \"b.xml\""},
        {"--check --export", 2, "", "choose one of"},
        {"--check --continuous", 2, "", "--continuous belongs to --export"},
    };
    // No office is set up here, so these answers have to come from the arguments alone, before the
    // program needs a registry value or a database.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.out.find(c.out), std::string::npos) << o.out;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
        // A refusal also prints the usage text, on standard error; --help prints the same text on
        // standard output and is status 0.
        if (c.status == 2) {
            EXPECT_NE(o.err.find("Použitie: vindora"), std::string::npos);
        }
        // The working folder is shared by the whole loop, so a log written for one row would make
        // the later rows fail too.
        EXPECT_FALSE(std::filesystem::exists(logFile()));
    }
}

// The probe is the build without Qt, as vindora.exe of the Windows build: it has no window and
// no reports, and says so before anything else happens.
TEST_F(Headless, WithoutQtTheWindowAndTheReportsAreStatusTwo) {
    // A complete office, so that status 2 can only be due to the build and not to missing data.
    office(kOneNewCase);
    for (const char* args : {"", "--report detailed --pdf x.pdf"}) {
        SCOPED_TRACE(args);
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        // Compared whole, so a usage text or a second message after this one would fail the test.
        EXPECT_EQ(o.err, "vindora: Qt is not in this build, so it has no window and no reports: "
                         "use --export, --help or --version\n");
        EXPECT_FALSE(std::filesystem::exists(logFile()));
        // Creating c:\ceedata is among the first things an export's start-up logs, so its absence
        // shows that start-up did not begin.
        EXPECT_FALSE(std::filesystem::exists(drivesFolder() / "c" / "ceedata"));
    }
}

TEST_F(Headless, ExportRunsStartUpPrintsTheLogAndSavesIt) {
    office(kOneNewCase);
    const Outcome o = run("--export");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");

    const auto lines = linesOf(o.out);
    // Guards the indexing below: lines[2] and lines.back() need the elements to exist.
    ASSERT_GE(lines.size(), 3u) << o.out;
    EXPECT_EQ(lines[0], "Výstupný protokol exportu údajov do CEE");
    EXPECT_EQ(lines[1], "vytváram adresár c:\\ceedata");
    EXPECT_TRUE(lines[2].starts_with("dátum a čas exportu:")) << lines[2];
    // What was sent and where, as the office names the file.
    EXPECT_EQ(lines.back(), "Exportovaných spisov: 1, súbor c:\\ceedata\\out\\Export.xml");
    EXPECT_TRUE(std::filesystem::exists(drivesFolder() / "c" / "ceedata" / "out" / "Export.xml"));
    // The interim file belongs to --continuous, which this run does not ask for.
    EXPECT_FALSE(std::filesystem::exists(drivesFolder() / "c" / "ceedata" / "ExportNE.xml"));

    // the log as the window saves it on close: Windows-1250, CR LF after every line
    std::string expected;
    for (const auto& l : lines)
        expected += l + "\r\n";
    // The two copies of the log differ in form: standard output is UTF-8 with LF, the file
    // Windows-1250 with CR LF. The expected bytes are therefore rebuilt from the printed lines and
    // converted, which also proves that no line is in only one of them.
    const std::string saved = readFile(logFile());
    EXPECT_EQ(saved, vindora::cee::toWindows1250(expected, vindora::cee::Unmappable::QuestionMark));
    // The literal is cut after \xFA because a hex escape takes in as many hex digits as follow:
    // the d and a of "dajov" would become part of the number. 0xFD is ý and 0xFA is ú in
    // Windows-1250.
    EXPECT_TRUE(saved.starts_with("V\xFDstupn\xFD protokol exportu \xFA"
                                  "dajov do CEE\r\n"));
}

TEST_F(Headless, ContinuousSavingWritesTheInterimFile) {
    office(kOneNewCase);
    const Outcome o = run("--export --continuous");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(std::filesystem::exists(drivesFolder() / "c" / "ceedata" / "ExportNE.xml"));
}

TEST_F(Headless, AStoppedStartUpIsStatusOne) {
    // Start-up needs this table, so the run stops after the database has been opened but before an
    // export is made.
    office(R"(DROP TABLE "Kniha úkonov";)");
    Outcome o = run("--export");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("Kniha úkonov"), std::string::npos) << o.err;
    EXPECT_FALSE(std::filesystem::exists(drivesFolder() / "c" / "ceedata" / "out" / "Export.xml"));
    // the window would stay open and save its log when closed
    EXPECT_EQ(readFile(logFile()), "V\xFDstupn\xFD protokol exportu \xFA"
                                   "dajov do CEE\r\n");

    // a database that cannot be opened ends the program at once: nothing is saved
    std::filesystem::remove(logFile());
    // The log of the first run was deleted just above, so the final check can tell whether this
    // second run saved one.
    std::filesystem::remove(tavrexFolder() / "data.mdb");
    o = run("--export");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("Nemôžem otvoriť databázu!!!"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("data.mdb"), std::string::npos) << o.err;
    EXPECT_FALSE(std::filesystem::exists(logFile()));
}

// Cases 2/26 to 5/26 carry a bad amount. SQLite reads -9e999 as minus infinity, and
// 922337203685477.6 as a double is 922337203685477.625, just over the limit of .5807. Cases 6/26
// and 8/26 carry the bad dates. Only 1/26 and 7/26 are good, the latter with the largest whole
// amount that still fits.
TEST_F(Headless, AStoredNumberOutOfRangeFailsItsCaseOnly) {
    // Beyond Jet's currency (+-922,337,203,685,477.5807), an infinity, a NaN, an OLE date out of
    // Jet's range (an order date, a completion date): each case fails as a failing cause writer
    // does, the others are exported.
    office(R"sql(
INSERT INTO "Register"("Číslo","Poradie","PravMocUsneseni","CEENAR","CEEUK","Archivované",
                       "Poverenie vydal","Predmet konania","Poverenie zo dňa") VALUES
  ('1/26', 1, '2026-01-10', 0, 0, 0, 'Okresní soud v Chebu', 1234.5, '2026-01-02'),
  ('2/26', 2, '2026-01-10', 0, 0, 0, 'Okresní soud v Chebu', 1e300, '2026-01-02'),
  ('3/26', 3, '2026-01-10', 0, 0, 0, 'Okresní soud v Chebu', -9e999, '2026-01-02'),
  ('4/26', 4, '2026-01-10', 0, 0, 0, 'Okresní soud v Chebu', 'NaN', '2026-01-02'),
  ('5/26', 5, '2026-01-10', 0, 0, 0, 'Okresní soud v Chebu', 922337203685477.6, '2026-01-02'),
  ('6/26', 6, '2026-01-10', 0, 0, 0, 'Okresní soud v Chebu', 10, 1e12),
  ('7/26', 7, '2026-01-10', 0, 0, 0, 'Okresní soud v Chebu', 922337203685477, 46024.5),
  ('8/26', 8, '2026-01-10', 0, 0, 0, 'Okresní soud v Chebu', 10, '2026-01-02');
UPDATE "Register" SET "Dátum ukončenia" = 1e12 WHERE "Číslo" = '8/26';
INSERT INTO "Povinní"("Ex číslo","Názov subjektu","HlavaII","Poradie")
  SELECT "Číslo", 'Dvořák Petr', 1, "Poradie" FROM "Register";
INSERT INTO "Adresy"("Názov subjektu","Rodné číslo","Ulica","PSČ","Mesto") VALUES
  ('Dvořák Petr', '750101/1234', 'Husova 1', '35002', 'Cheb');
)sql");
    const Outcome o = run("--export");
    EXPECT_EQ(o.status, 3) << o.err; // saved, but cases failed
    const std::string xml = readFile(drivesFolder() / "c" / "ceedata" / "out" / "Export.xml");
    EXPECT_NE(xml.find("<code>EX 1/26</code>"), std::string::npos);
    // 1234.5 is written with a decimal comma and two decimals.
    EXPECT_NE(xml.find("<one_time_price>1234,50</one_time_price>"), std::string::npos);
    EXPECT_NE(xml.find("<one_time_price>922337203685477,00</one_time_price>"), std::string::npos);
    // This is 7/26, whose order date is the number 46024.5. An OLE date counts days from 30
    // December 1899, so 46024 is 2 January 2026, and the half day is noon.
    EXPECT_NE(xml.find("<issued>2.1.2026 12:00:00</issued>"), std::string::npos) << xml;
    for (const char* failed : {"2/26", "3/26", "4/26", "5/26", "6/26", "8/26"}) {
        SCOPED_TRACE(failed);
        EXPECT_EQ(xml.find(std::string("EX ") + failed), std::string::npos);
        EXPECT_NE(
            o.out.find(std::string("Údaje pre spis ") + failed + " nemohli byť vyexportované"),
            std::string::npos)
            << o.out;
    }
    // The currency limit rounded to two decimals. Finding it would mean that the amount of 5/26
    // was cut down to the limit instead of failing its case.
    EXPECT_EQ(xml.find("922337203685477,58"), std::string::npos);
    // Two closing tags in a row would be the remains of a failed case whose beginning was taken
    // out but whose end was not.
    EXPECT_EQ(xml.find("</cause>\r\n</cause>"), std::string::npos);
    // Only the two exported cases may be marked; a failed one stays at 0 and so is due again in
    // the next export.
    EXPECT_EQ(query(R"(SELECT "Číslo" || '=' || "CEENAR" FROM "Register" ORDER BY "Poradie")"),
              (std::vector<std::string>{"1/26=1", "2/26=0", "3/26=0", "4/26=0", "5/26=0", "6/26=0",
                                        "7/26=1", "8/26=0"}));
}

TEST_F(Headless, ControlCharactersFromDataAreBlanksInTheLog) {
    // A court name that would add a fake line, set a terminal's title and clear its screen; a
    // case number with a NUL, DEL and a C1 control.
    office(R"sql(
INSERT INTO "Register"("Číslo","Poradie","PravMocUsneseni","CEENAR","CEEUK","Archivované","Poverenie vydal") VALUES
  ('1/26' || char(0) || char(127) || char(155), 1, '2026-01-10', 0, 0, 0,
   'Súd' || char(13, 10) || 'Exportný súbor sa nepodarilo uložiť' || char(27) || ']0;x' || char(7) ||
   char(27) || '[2J' || char(9) || 'koniec');
)sql");
    const Outcome o = run("--export");
    // A case left out because its data does not qualify is logged but is no failure, so the status
    // is 0 and not 3.
    EXPECT_EQ(o.status, 0) << o.err;
    // Each control character becomes exactly one blank. CR and LF give the two blanks after "Súd",
    // the ESC before "]0;x" gives one, BEL and the next ESC give two, and the tab gives one. The
    // case number ends in three blanks for NUL, DEL and U+009B, which also shows that the NUL did
    // not cut the text short.
    const std::string court = "Súd  Exportný súbor sa nepodarilo uložiť ]0;x  [2J koniec";
    const std::string number = "1/26   ";
    const auto lines = linesOf(o.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Nemozem exportovat, Problem vo vydavatelovi uznesenia: " + court +
                            ". Ex:" + number),
              lines.end())
        << o.out;
    // The fixture has no row in "Povinní", so the same case gets a second message, with the same
    // cleaned court and number.
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  "Nemozem exportovat, Ziaden povinny k exportu: " + court + ". Ex:" + number),
        lines.end())
        << o.out;
    for (const auto& line : lines) {
        SCOPED_TRACE(line);
        // The CR LF inside the court name would have begun a line with exactly this text.
        EXPECT_FALSE(line.starts_with("Exportný súbor"));
        // unsigned char is needed: where char is signed, the UTF-8 bytes of the accented letters
        // would be negative and fail the test for 0x20. These bytes are 0x80 and above, so this
        // loop cannot catch a C1 control; U+009B is the byte pair C2 9B and is looked for
        // separately below.
        for (unsigned char c : line)
            EXPECT_TRUE(c >= 0x20 && c != 0x7F) << int(c);
        EXPECT_EQ(line.find("\xC2\x9B"), std::string::npos);
    }
    const std::string saved = readFile(logFile());
    EXPECT_EQ(saved.find('\0'), std::string::npos);
    EXPECT_EQ(saved.find('\x1B'), std::string::npos);
    std::string expected;
    for (const auto& l : lines)
        expected += l + "\r\n";
    EXPECT_EQ(saved, vindora::cee::toWindows1250(expected, vindora::cee::Unmappable::QuestionMark));
}

TEST_F(Headless, AnExportFileThatCannotBeSavedIsStatusOne) {
    office(kOneNewCase);
    // "out" is a file, so the export file cannot be written below it
    std::filesystem::create_directories(drivesFolder() / "c" / "ceedata");
    vindora::test::writeFile(drivesFolder() / "c" / "ceedata" / "out", "");
    const Outcome o = run("--export");
    EXPECT_EQ(o.status, 1) << o.out;
    EXPECT_FALSE(o.err.empty());
    // Split after \xFA for the same reason as the heading: the b of "bor" is a hex digit.
    EXPECT_NE(readFile(logFile()).find("Exportn\xFD s\xFA"
                                       "bor sa nepodarilo ulo\x9Ei"),
              std::string::npos);
    // A case may count as sent only when its file was saved. With the mark still 0, the next
    // export takes it again.
    EXPECT_EQ(query(R"(SELECT "CEENAR" FROM "Register")"), std::vector<std::string>{"0"});
}

TEST_F(Headless, AReaderOfTheLogThatWentAwayDoesNotStopTheRun) {
    // "vindora --export | head -1": standard output is a pipe whose reader has gone
    office(kOneNewCase);
    std::filesystem::create_directories(work());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The reading end is closed before the fork, so no process holds it and the child's very first
    // write already meets a broken pipe.
    close(fds[0]);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // An ignored signal stays ignored across exec. Resetting SIGPIPE here means the program
        // has to cope with it by itself and does not profit from how the test runner was started.
        std::signal(SIGPIPE, SIG_DFL);
        dup2(fds[1], STDOUT_FILENO);
        const int err = open("/dev/null", O_WRONLY);
        dup2(err, STDERR_FILENO);
        if (chdir(work().c_str()) != 0)
            _exit(99);
        execl(VINDORA_HEADLESS_PROBE, VINDORA_HEADLESS_PROBE, "--export", nullptr);
        _exit(98);
    }
    close(fds[1]);
    int rc = 0;
    ASSERT_EQ(waitpid(pid, &rc, 0), pid);
    // A program that SIGPIPE had killed would be caught here: WIFEXITED is then false and WTERMSIG
    // gives the signal's number.
    ASSERT_TRUE(WIFEXITED(rc)) << "ended by signal " << WTERMSIG(rc);
    EXPECT_EQ(WEXITSTATUS(rc), 0);
    EXPECT_TRUE(std::filesystem::exists(drivesFolder() / "c" / "ceedata" / "out" / "Export.xml"));
    EXPECT_TRUE(readFile(logFile()).starts_with("V\xFDstupn\xFD protokol"));
    EXPECT_EQ(query(R"(SELECT "CEENAR" FROM "Register")"), std::vector<std::string>{"1"});
}

#ifdef VINDORA_CASEDB_TOOL
TEST_F(Headless, ExportsTheDemoDatabase) {
    // Takes the place of office(): the tool builds the demo database where start-up looks for it,
    // and the registry values are written separately. The macro is a string literal that is joined
    // to its neighbours, with single quotes round it for the shell.
    const std::string make = "'" VINDORA_CASEDB_TOOL "' demo '" +
                             (tavrexFolder() / "data.mdb").string() + "' >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    writeRegistry(RootKey::CurrentUser, "\"DATA\"=" + dataValue(tavrexFolder().string()) +
                                            "\n\"CisloExekutora\"=\"092\"\n");
    const Outcome o = run("--export");
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string xml = readFile(drivesFolder() / "c" / "ceedata" / "out" / "Export.xml");
    EXPECT_NE(xml.find("<cause>"), std::string::npos);
    EXPECT_NE(xml.find("<code>092</code>"), std::string::npos);
    const std::string log = readFile(logFile());
    EXPECT_TRUE(log.starts_with("V\xFDstupn\xFD protokol"));
    EXPECT_TRUE(log.ends_with("\r\n"));
    std::string expected;
    for (const auto& l : linesOf(o.out))
        expected += l + "\r\n";
    EXPECT_EQ(log, vindora::cee::toWindows1250(expected, vindora::cee::Unmappable::QuestionMark));

    // The demo's data is right: nothing in its export is what the register would refuse.
    const Outcome check = run("--check");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(linesOf(check.out).size(), 1u) << check.out;
    EXPECT_NE(check.out.find("register v ňom nemá čo odmietnuť"), std::string::npos) << check.out;
    EXPECT_EQ(check.err, "");
}
#endif

#ifdef VINDORA_CASEDB_TOOL
// The plain row source, chosen by the argument or by the environment, runs the same export: the
// same file, the same log apart from its time, the same marks; another value of the environment
// is refused as an unknown argument is.
TEST_F(Headless, ThePlainRowSourceRunsTheSameExport) {
    struct Run {
        std::string xml;
        std::vector<std::string> log;
        std::vector<std::string> marks;
    };
    auto exportDemo = [&](const std::string& args) {
        // Each call starts from nothing. The marks of the previous run would otherwise leave no
        // case due, and its Export.xml would be archived, so neither files nor logs could be
        // compared.
        std::filesystem::remove_all(drivesFolder());
        std::filesystem::remove_all(work());
        std::filesystem::remove_all(tavrexFolder());
        std::filesystem::create_directories(tavrexFolder());
        const std::string make = "'" VINDORA_CASEDB_TOOL "' demo '" +
                                 (tavrexFolder() / "data.mdb").string() + "' >/dev/null";
        EXPECT_EQ(std::system(make.c_str()), 0);
        writeRegistry(RootKey::CurrentUser, "\"DATA\"=" + dataValue(tavrexFolder().string()) +
                                                "\n\"CisloExekutora\"=\"092\"\n");
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 0) << args << o.err;
        Run r;
        r.xml = readFile(drivesFolder() / "c" / "ceedata" / "out" / "Export.xml");
        // The line with the date and time differs between two runs, so it is kept out of the
        // comparison.
        for (const auto& line : linesOf(o.out))
            if (!line.starts_with("dátum a čas exportu:"))
                r.log.push_back(line);
        r.marks = query(R"(SELECT "Číslo" || ' ' || "CEENAR" || ' ' || "CEEUK" FROM "Register"
                           ORDER BY rowid)");
        return r;
    };
    const Run cached = exportDemo("--export");
    // Without these two checks the comparisons below would also hold between exports that are all
    // empty.
    ASSERT_NE(cached.xml.find("<cause>"), std::string::npos);
    ASSERT_GT(cached.log.size(), 3u);
    // The argument has to come before the environment: VINDORA_ROWS stays set after its pass and
    // would otherwise choose the plain source for the other pass as well.
    for (const bool byEnvironment : {false, true}) {
        SCOPED_TRACE(byEnvironment ? "VINDORA_ROWS=plain" : "--rows=plain");
        if (byEnvironment)
            env.set("VINDORA_ROWS", "plain");
        const Run plain = exportDemo(byEnvironment ? "--export" : "--export --rows=plain");
        EXPECT_EQ(plain.xml, cached.xml);
        EXPECT_EQ(plain.log, cached.log);
        EXPECT_EQ(plain.marks, cached.marks);
    }
    env.set("VINDORA_ROWS", "cache");
    const Outcome o = run("--export");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("VINDORA_ROWS=cache is no row source"), std::string::npos) << o.err;
}
#endif
// Two cases, so that a finding has to name the right one. The numbers satisfy the checks that the
// faults below break: 7551011237 is divisible by 11, and its month 51 stands for January, hence
// the birth date 01.1.1975. In 25790668 the first seven digits weighted 8 to 2 add up to 168,
// which leaves 3 modulo 11, and 11 - 3 is the last digit, 8.
const char* const kCheckedOffice = R"sql(
INSERT INTO "Register"("Číslo","Poradie","PravMocUsneseni","CEENAR","CEEUK","Archivované",
                       "Poverenie vydal","Predmet konania","Poverenie zo dňa") VALUES
  ('1/26', 1, '2026-01-10', 0, 0, 0, 'Okresní soud Most', 100, '2026-01-02'),
  ('2/26', 2, '2026-01-10', 0, 0, 0, 'Okresní soud v Chebu', 1234.5, '2026-01-02');
INSERT INTO "Povinní"("Ex číslo","Názov subjektu","HlavaII","Poradie") VALUES
  ('1/26', 'Malý Jan', 1, 1), ('2/26', 'Dvořák Petr', 1, 2);
INSERT INTO "Adresy"("Názov subjektu","Rodné číslo","IČO","Ulica","PSČ","Mesto") VALUES
  ('Malý Jan', '750101/1232', '', 'Hlavní 2', '43401', 'Most'),
  ('Dvořák Petr', '755101/1237', '25790668', 'Husova 1', '35002', 'Cheb');
)sql";

// vindora --check: the export of an office whose data is right has nothing the register would
// refuse; each fault put into a copy of it is a finding that names its case; a file that is not
// XML is one too, and a file that cannot be read is status 1.
TEST_F(Headless, CheckSaysWhatTheRegisterWouldRefuse) {
    office(kCheckedOffice);
    ASSERT_EQ(run("--export").status, 0);
    const auto exported = drivesFolder() / "c" / "ceedata" / "out" / "Export.xml";
    Outcome o = run("--check");
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("register v ňom nemá čo odmietnuť"), std::string::npos) << o.out;
    const std::string clean = readFile(exported);
    // The date changes from run to run, so the element is taken from the file itself: 11
    // characters of opening tag, 10 of date and 12 of closing tag make 33. The row that uses it
    // puts in 4.1.2027, a date of only eight characters.
    const std::string generated = clean.substr(clean.find("<generated>"), 33);

    struct Row {
        const char* from;
        const char* to;
        const char* finding; // the line's start, after the case
    };
    // The table keeps bare pointers into this string and into generated, so both must outlive it
    // and stay unchanged.
    const std::string swapped = "<identification_number>25790668</identification_number>\r\n"
                                "<birth_date>01.1.1975</birth_date>\r\n";
    // Each row is one replacement and the finding expected for it. The line numbers count lines of
    // the exported file, so a change to kCheckedOffice or to the layout of the export moves them.
    // 12345678 shows how a finding is derived: its weighted sum is 112, which leaves 2 modulo 11,
    // so the check digit should be 11 - 2 = 9. An amount ending in ,59 is just above the
    // currency's limit of ,5807. "Obálka" stands in place of a case number when the fault lies
    // outside the cases.
    const Row rows[] = {
        {"<personal_id_number>7551011237<", "<personal_id_number>7551011234<",
         "EX 2/26: riadok 48: rodné číslo 7551011234 nemá platnú kontrolnú číslicu"},
        {"<identification_number>25790668<", "<identification_number>12345678<",
         "EX 2/26: riadok 50: IČO 12345678 nemá platnú kontrolnú číslicu (má byť 9)"},
        {"<identification_number>25790668<", "<identification_number>2579O668<",
         "EX 2/26: riadok 50: IČO 2579O668 nie je číslo s najviac ôsmimi číslicami"},
        {"<birth_date>01.1.1975<", "<birth_date>31.2.1975<",
         "EX 2/26: riadok 49: dátum narodenia 31.2.1975 nie je platný dátum"},
        {"<birth_date>01.1.1975<", "<birth_date>1.1.2999<",
         "EX 2/26: riadok 49: dátum narodenia 1.1.2999 je po dátume súboru"},
        {"<court_id>17<", "<court_id>109<",
         "EX 2/26: riadok 56: súd s číslom 109 nie je v zozname súdov"},
        {"<one_time_price>1234,50<", "<one_time_price>922337203685477,59<",
         "EX 2/26: riadok 41: suma 922337203685477,59 je mimo rozsahu meny"},
        {"<type>1001</type>\r\n<name>Dvo", "<type>1003</type>\r\n<name>Dvo",
         "EX 2/26: riadok 46: nezodpovedá schéme CEEDATA 2.03: Element 'type'"},
        {"<subject id=\"2\">\r\n<type>1001</type>\r\n", "<subject id=\"2\">\r\n",
         "EX 2/26: riadok 46: nezodpovedá schéme CEEDATA 2.03: Element 'name'"},
        {"<birth_date>01.1.1975</birth_date>\r\n"
         "<identification_number>25790668</identification_number>\r\n",
         swapped.c_str(), "EX 2/26: riadok 49: nezodpovedá schéme CEEDATA 2.03"},
        {generated.c_str(), "<generated>4.1.2027</generated>",
         "Obálka: riadok 3: nezodpovedá schéme CEEDATA 2.03: Element 'generated'"},
        {"encoding=\"Windows-1250\"", "encoding=\"ISO-8859-2\"",
         "Obálka: riadok 1: deklarované kódovanie ISO-8859-2 nie je Windows-1250"},
        {"Husova", "Hus\x81va", "EX 2/26: riadok 51: bajt 0x81 nie je znakom Windows-1250"},
        {"</cause>\r\n<cause>", "</caus>\r\n<cause>",
         "EX 1/26: riadok 35: nie je správne utvorené XML: Opening and ending tag mismatch"},
    };
    const auto copy = dir / "copy.xml";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.to);
        // A fresh copy for each row, so faults do not add up. Only the first match is replaced, so
        // the text in from must occur first where the finding expects it.
        std::string bytes = clean;
        const auto at = bytes.find(row.from);
        ASSERT_NE(at, std::string::npos) << row.from;
        bytes.replace(at, std::strlen(row.from), row.to);
        vindora::test::writeFile(copy, bytes);
        o = run("--check '" + copy.string() + "'");
        EXPECT_EQ(o.status, 3) << o.err;
        // The fault must be the first thing reported; further findings that follow from it may
        // come after.
        EXPECT_TRUE(o.out.starts_with(row.finding)) << o.out;
        EXPECT_EQ(o.err, "");
    }

    vindora::test::writeFile(copy, "Exportovaných spisov: 2\n");
    o = run("--check '" + copy.string() + "'");
    EXPECT_EQ(o.status, 3);
    EXPECT_NE(o.out.find("Obálka: riadok 1: nie je správne utvorené XML"), std::string::npos)
        << o.out;

    // The archive's copies too, named as the program names its files.
    ASSERT_EQ(run("--export").status, 0);
    const auto archive = drivesFolder() / "c" / "ceedata" / "out" / "archiv";
    ASSERT_TRUE(std::filesystem::exists(archive));
    // One earlier file has been archived so far, so the first entry is the one wanted.
    const auto archived = std::filesystem::directory_iterator(archive)->path().filename().string();
    // The single quotes keep the backslashes from the shell, so the program gets the path with its
    // drive letter and must map it to the host folder itself.
    o = run("--check 'c:\\ceedata\\out\\archiv\\" + archived + "'");
    EXPECT_EQ(o.status, 0) << o.out << o.err;

    o = run("--check '" + (dir / "missing.xml").string() + "'");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("nemožno prečítať"), std::string::npos) << o.err;
}

#ifdef VINDORA_HAVE_REPORTS
TEST_F(Headless, WritesAReportWithoutADisplay) {
    office(kOneNewCase);
    const auto pdf = dir / "report.pdf";
    // VINDORA_PROGRAM replaces the default probe, which is built without Qt and refuses reports.
    // run() has removed DISPLAY and QT_QPA_PLATFORM, so the program gets no help from outside in
    // drawing without a screen.
    const Outcome o =
        run("--report detailed --sort-by-clerk --pdf '" + pdf.string() + "'", VINDORA_PROGRAM);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, ""); // standard error is for failures
    EXPECT_TRUE(readFile(pdf).starts_with("%PDF"));
    EXPECT_TRUE(std::filesystem::exists(logFile()));
}

TEST_F(Headless, AReportAfterAStoppedStartUpIsStatusOneAndNoFile) {
    office(R"(DROP TABLE "Kniha úkonov";)");
    const auto pdf = dir / "report.pdf";
    const Outcome o = run("--report short --pdf '" + pdf.string() + "'", VINDORA_PROGRAM);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("Kniha úkonov"), std::string::npos) << o.err;
    // Start-up stops before the report, so not even an empty PDF may be left behind.
    EXPECT_FALSE(std::filesystem::exists(pdf));
}
#endif

TEST_F(Headless, AJetDatabaseWithoutItsDriverSaysWhyOnce) {
    office(kOneNewCase);
    // A Jet file's header; no ODBC Access driver is installed here.
    std::string jet(2048, '\0');
    // The text is exactly 15 characters long, so it replaces bytes 4 to 18 and the block keeps its
    // 2048 bytes.
    jet.replace(4, 15, "Standard Jet DB");
    vindora::test::writeFile(tavrexFolder() / "data.mdb", jet);
    const Outcome o = run("--export");
    EXPECT_EQ(o.status, 1);
    const std::string why = "nie je nainštalovaný žiadny ovládač ODBC pre Access";
    const auto first = o.err.find(why);
    ASSERT_NE(first, std::string::npos) << o.err;
    // The search goes on from just behind the first match, so a second copy of the reason anywhere
    // later is found.
    EXPECT_EQ(o.err.find(why, first + 1), std::string::npos) << o.err;
}

// Two exports at once: the second meets the first one's lock on the out folder (or, writing into
// another out folder, its lock on the database), says so and changes nothing: every case is in
// exactly one export file and marked once. The first run is held still (SIGSTOP) once it holds
// its locks, so that the second surely meets them.
TEST_F(Headless, ASecondExportBesideARunningOneChangesNothing) {
    const struct {
        const char* name;
        bool otherOutFolder;
        const char* message;
    } cases[] = {
        {"the same out folder", false, "práve exportuje iný beh programu"},
        {"another out folder, the same database", true, "práve zamyká iný program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both passes use the same folders, so the marks, files and archive of the first pass have
        // to go before the second one starts.
        std::filesystem::remove_all(dir / "drives");
        std::filesystem::remove_all(dir / "drives2");
        std::filesystem::remove_all(tavrexFolder());
        std::filesystem::create_directories(tavrexFolder());
        std::filesystem::create_directories(outFolder());
        // A large database keeps the first run busy long enough for its temporary file to be seen
        // and the process to be stopped.
        vindora::data::casedb::createBenchDatabase((tavrexFolder() / "data.mdb").string(), 3000,
                                                   false);
        writeRegistry(RootKey::CurrentUser, "\"DATA\"=" + dataValue(tavrexFolder().string()) +
                                                "\n\"CisloExekutora\"=\"092\"\n");
        // A file for the first run to archive. Its contents tell later whether it was moved once,
        // and that nothing else was archived.
        vindora::test::writeFile(outFolder() / "Export.xml", "earlier export");
        // The same office run once alone, for what the pair must leave.
        const auto alone = dir / "alone";
        std::filesystem::remove_all(alone);
        std::filesystem::create_directories(alone / "tavrex");
        // Copied before the first run starts, while no case is marked yet, so that the run alone
        // has the same work to do.
        std::filesystem::copy_file(tavrexFolder() / "data.mdb", alone / "tavrex" / "data.mdb");

        const pid_t first = start(dir / "first", "--export");
        ASSERT_TRUE(waitForItsTemporaryFile(first)) << "the first run ended before it was seen";
        ASSERT_EQ(kill(first, SIGSTOP), 0);
        // The stopped process will not give up its locks, so the second run should stop waiting
        // soon. This is set only after the first run has started and so applies to the second
        // alone.
        env.set("VINDORA_LOCK_TIMEOUT_MS", "100");
        // With other drives the second run finds its own out folder free and gets as far as the
        // database, where it meets the other lock.
        if (c.otherOutFolder)
            env.set("VINDORA_DRIVES", (dir / "drives2").string());
        const Outcome second = run("--export");
        env.set("VINDORA_DRIVES", drivesFolder().string());
        env.unset("VINDORA_LOCK_TIMEOUT_MS");
        // The stopped process has to be woken before waitpid, which would otherwise never return.
        ASSERT_EQ(kill(first, SIGCONT), 0);
        int status = 0;
        ASSERT_EQ(waitpid(first, &status, 0), first);

        EXPECT_EQ(second.status, 1) << second.out << second.err;
        EXPECT_NE(second.err.find(c.message), std::string::npos) << second.err;
        EXPECT_NE(second.out.find(c.message), std::string::npos) << second.out;
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(dir / "first" / "stderr");
        // The first run's file holds what one run alone sends and the marks are the same; the
        // earlier file is in its archive, and the second run left no file of its own anywhere.
        const std::string marks = R"(SELECT group_concat(CEENAR || CEEUK, '') FROM "Register")";
        const auto causesIn = [](const std::string& xml) {
            std::size_t n = 0;
            for (auto at = xml.find("<cause>"); at != std::string::npos;
                 at = xml.find("<cause>", at + 1))
                ++n;
            return n;
        };
        const std::string xml = readFile(outFolder() / "Export.xml");
        const std::string pairMarks = query(marks)[0];
        // From here the registry and the drives lead to the copied office. The pair's file and
        // marks were therefore read before this point, and the drives are set back after the run
        // for the next pass.
        writeRegistry(RootKey::CurrentUser, "\"DATA\"=" + dataValue((alone / "tavrex").string()) +
                                                "\n\"CisloExekutora\"=\"092\"\n");
        env.set("VINDORA_DRIVES", (alone / "drives").string());
        ASSERT_EQ(run("--export").status, 0);
        env.set("VINDORA_DRIVES", drivesFolder().string());
        const std::string aloneXml =
            readFile(alone / "drives" / "c" / "ceedata" / "out" / "Export.xml");
        // Makes sure that the equal counts on the next line are not two empty exports.
        EXPECT_GT(causesIn(xml), 1000u);
        EXPECT_EQ(causesIn(xml), causesIn(aloneXml));
        EXPECT_EQ(pairMarks,
                  *vindora::test::queryRows((alone / "tavrex" / "data.mdb").string(), marks)[0][0]);
        std::vector<std::string> archived;
        for (const auto& e : std::filesystem::directory_iterator(outFolder() / "archiv"))
            archived.push_back(readFile(e.path()));
        // One entry with the earlier contents: the first run archived it once, and the second did
        // not archive a half-finished or finished file on top.
        EXPECT_EQ(archived, std::vector<std::string>{"earlier export"});
        EXPECT_EQ(vindora::test::temporaryFilesIn(outFolder()), 0);
        const auto otherOut = dir / "drives2" / "c" / "ceedata" / "out";
        // These two matter in the pass with the other out folder, where the second run could have
        // created files before it met the database's lock.
        EXPECT_FALSE(std::filesystem::exists(otherOut / "Export.xml"));
        EXPECT_FALSE(std::filesystem::exists(otherOut / "archiv"));
    }
}

// A mark the database ignores (a trigger's RAISE(IGNORE)) did not take: its case fails as a case
// whose mark fails, out of the file and due again, and the run is status 3.
TEST_F(Headless, AMarkThatDidNotTakeFailsItsCase) {
    // RAISE(IGNORE) abandons the update of 2/26 without an error: the statement succeeds and
    // changes no row. The program can therefore not rely on the absence of an error to know that a
    // mark was set.
    office(R"sql(
INSERT INTO "Register"("Číslo","Poradie","PravMocUsneseni","CEENAR","CEEUK","Archivované","Poverenie vydal") VALUES
  ('1/26', 1, '2026-01-10', 0, 0, 0, 'Okresní soud v Chebu'),
  ('2/26', 2, '2026-01-10', 0, 0, 0, 'Okresní soud v Chebu');
INSERT INTO "Povinní"("Ex číslo","Názov subjektu","HlavaII","Poradie")
  SELECT "Číslo", 'Dvořák Petr', 1, "Poradie" FROM "Register";
INSERT INTO "Adresy"("Názov subjektu","Rodné číslo","Ulica","PSČ","Mesto") VALUES
  ('Dvořák Petr', '750101/1234', 'Husova 1', '35002', 'Cheb');
CREATE TRIGGER "ignore" BEFORE UPDATE OF "CEENAR" ON "Register" WHEN OLD."Číslo" = '2/26'
  BEGIN SELECT RAISE(IGNORE); END;
)sql");
    const Outcome o = run("--export");
    EXPECT_EQ(o.status, 3) << o.err;
    const std::string xml = readFile(outFolder() / "Export.xml");
    EXPECT_NE(xml.find("<code>EX 1/26</code>"), std::string::npos);
    // A case in the file but without its mark would be sent again by the next export, so it must
    // not be in the file.
    EXPECT_EQ(xml.find("EX 2/26"), std::string::npos);
    EXPECT_NE(o.out.find("Údaje pre spis 2/26 nemohli byť vyexportované"), std::string::npos)
        << o.out;
    EXPECT_EQ(query(R"(SELECT "Číslo" || '=' || "CEENAR" FROM "Register" ORDER BY "Poradie")"),
              (std::vector<std::string>{"1/26=1", "2/26=0"}));
}

// The status tells what happened to the export, whatever happens to Vindora.log: a saved run is
// 0 even when the log cannot be written (a folder in its place), and standard error says so.
TEST_F(Headless, ALogThatCannotBeWrittenLeavesTheStatusOfTheExport) {
    office(kOneNewCase);
    std::filesystem::create_directories(logFile()); // a folder where the log would go
    const Outcome o = run("--export");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("Vindora.log sa nepodarilo uložiť: "), std::string::npos) << o.err;
    EXPECT_TRUE(std::filesystem::exists(outFolder() / "Export.xml"));
    // The mark shows that the export was completed in full although its log was lost.
    EXPECT_EQ(query(R"(SELECT "CEENAR" FROM "Register")"), std::vector<std::string>{"1"});
    // The failed attempt to save must not have removed or replaced what stood in the log's place.
    EXPECT_TRUE(std::filesystem::is_directory(logFile()));
}
