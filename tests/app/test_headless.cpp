#include "tests/app/StartupFixture.h"

#include "export/Windows1250.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using vindora::app::RootKey;
using vindora::test::readFile;
using vindora::test::StartupFixture;

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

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
        std::filesystem::create_directories(work());
        const auto out = dir / "stdout";
        const auto err = dir / "stderr";
        const std::string command =
            "cd '" + work().string() +
            "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR "
            "LC_ALL=cs_CZ.UTF-8 '" +
            program + "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
        const int rc = std::system(command.c_str());
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, readFile(out), readFile(err)};
    }
    std::filesystem::path work() const { return dir / "work"; }
    std::filesystem::path logFile() const { return work() / "Vindora.log"; }
    void office(const char* fixture) {
        createCaseDb(fixture);
        writeRegistry(RootKey::CurrentUser, "\"DATA\"=" + dataValue(tavrexFolder().string()) +
                                                "\n\"CisloExekutora\"=\"092\"\n");
    }
};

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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.out.find(c.out), std::string::npos) << o.out;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
        if (c.status == 2) {
            EXPECT_NE(o.err.find("Použitie: vindora"), std::string::npos);
        }
        EXPECT_FALSE(std::filesystem::exists(logFile()));
    }
}

// The probe is the build without Qt, as vindora.exe of the Windows build: it has no window and
// no reports, and says so before anything else happens.
TEST_F(Headless, WithoutQtTheWindowAndTheReportsAreStatusTwo) {
    office(kOneNewCase);
    for (const char* args : {"", "--report detailed --pdf x.pdf"}) {
        SCOPED_TRACE(args);
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "vindora: Qt is not in this build, so it has no window and no reports: "
                         "use --export, --help or --version\n");
        EXPECT_FALSE(std::filesystem::exists(logFile()));
        EXPECT_FALSE(std::filesystem::exists(drivesFolder() / "c" / "ceedata"));
    }
}

TEST_F(Headless, ExportRunsStartUpPrintsTheLogAndSavesIt) {
    office(kOneNewCase);
    const Outcome o = run("--export");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");

    const auto lines = linesOf(o.out);
    ASSERT_GE(lines.size(), 3u) << o.out;
    EXPECT_EQ(lines[0], "Výstupný protokol exportu údajov do CEE");
    EXPECT_EQ(lines[1], "vytváram adresár c:\\ceedata");
    EXPECT_TRUE(lines[2].starts_with("dátum a čas exportu:")) << lines[2];
    // What was sent and where, as the office names the file.
    EXPECT_EQ(lines.back(), "Exportovaných spisov: 1, súbor c:\\ceedata\\out\\Export.xml");
    EXPECT_TRUE(std::filesystem::exists(drivesFolder() / "c" / "ceedata" / "out" / "Export.xml"));
    EXPECT_FALSE(std::filesystem::exists(drivesFolder() / "c" / "ceedata" / "ExportNE.xml"));

    // the log as the window saves it on close: Windows-1250, CR LF after every line
    std::string expected;
    for (const auto& l : lines)
        expected += l + "\r\n";
    const std::string saved = readFile(logFile());
    EXPECT_EQ(saved, vindora::cee::toWindows1250(expected, vindora::cee::Unmappable::QuestionMark));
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
    std::filesystem::remove(tavrexFolder() / "data.mdb");
    o = run("--export");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("Nemôžem otvoriť databázu!!!"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("data.mdb"), std::string::npos) << o.err;
    EXPECT_FALSE(std::filesystem::exists(logFile()));
}

TEST_F(Headless, AStoredNumberOutOfRangeFailsItsCaseOnly) {
    // Beyond Jet's currency (+-922,337,203,685,477.5807), an infinity, a NaN, an OLE date out of
    // Jet's range: each case fails as a failing cause writer does, the others are exported.
    office(R"sql(
INSERT INTO "Register"("Číslo","Poradie","PravMocUsneseni","CEENAR","CEEUK","Archivované",
                       "Poverenie vydal","Predmet konania","Poverenie zo dňa") VALUES
  ('1/26', 1, '2026-01-10', 0, 0, 0, 'Okresní soud v Chebu', 1234.5, '2026-01-02'),
  ('2/26', 2, '2026-01-10', 0, 0, 0, 'Okresní soud v Chebu', 1e300, '2026-01-02'),
  ('3/26', 3, '2026-01-10', 0, 0, 0, 'Okresní soud v Chebu', -9e999, '2026-01-02'),
  ('4/26', 4, '2026-01-10', 0, 0, 0, 'Okresní soud v Chebu', 'NaN', '2026-01-02'),
  ('5/26', 5, '2026-01-10', 0, 0, 0, 'Okresní soud v Chebu', 922337203685477.6, '2026-01-02'),
  ('6/26', 6, '2026-01-10', 0, 0, 0, 'Okresní soud v Chebu', 10, 1e12),
  ('7/26', 7, '2026-01-10', 0, 0, 0, 'Okresní soud v Chebu', 922337203685477, 46024.5);
INSERT INTO "Povinní"("Ex číslo","Názov subjektu","HlavaII","Poradie")
  SELECT "Číslo", 'Dvořák Petr', 1, "Poradie" FROM "Register";
INSERT INTO "Adresy"("Názov subjektu","Rodné číslo","Ulica","PSČ","Mesto") VALUES
  ('Dvořák Petr', '750101/1234', 'Husova 1', '35002', 'Cheb');
)sql");
    const Outcome o = run("--export");
    EXPECT_EQ(o.status, 3) << o.err; // saved, but cases failed
    const std::string xml = readFile(drivesFolder() / "c" / "ceedata" / "out" / "Export.xml");
    EXPECT_NE(xml.find("<code>EX 1/26</code>"), std::string::npos);
    EXPECT_NE(xml.find("<one_time_price>1234,50</one_time_price>"), std::string::npos);
    EXPECT_NE(xml.find("<one_time_price>922337203685477,00</one_time_price>"), std::string::npos);
    EXPECT_NE(xml.find("<issued>2.1.2026 12:00:00</issued>"), std::string::npos) << xml;
    for (const char* failed : {"2/26", "3/26", "4/26", "5/26", "6/26"}) {
        SCOPED_TRACE(failed);
        EXPECT_EQ(xml.find(std::string("EX ") + failed), std::string::npos);
        EXPECT_NE(
            o.out.find(std::string("Údaje pre spis ") + failed + " nemohli byť vyexportované"),
            std::string::npos)
            << o.out;
    }
    EXPECT_EQ(xml.find("922337203685477,58"), std::string::npos);
    EXPECT_EQ(xml.find("</cause>\r\n</cause>"), std::string::npos);
    EXPECT_EQ(query(R"(SELECT "Číslo" || '=' || "CEENAR" FROM "Register" ORDER BY "Poradie")"),
              (std::vector<std::string>{"1/26=1", "2/26=0", "3/26=0", "4/26=0", "5/26=0", "6/26=0",
                                        "7/26=1"}));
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
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string court = "Súd  Exportný súbor sa nepodarilo uložiť ]0;x  [2J koniec";
    const std::string number = "1/26   ";
    const auto lines = linesOf(o.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Nemozem exportovat, Problem vo vydavatelovi uznesenia: " + court +
                            ". Ex:" + number),
              lines.end())
        << o.out;
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  "Nemozem exportovat, Ziaden povinny k exportu: " + court + ". Ex:" + number),
        lines.end())
        << o.out;
    for (const auto& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(line.starts_with("Exportný súbor"));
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
    EXPECT_NE(readFile(logFile()).find("Exportn\xFD s\xFA"
                                       "bor sa nepodarilo ulo\x9Ei"),
              std::string::npos);
    EXPECT_EQ(query(R"(SELECT "CEENAR" FROM "Register")"), std::vector<std::string>{"0"});
}

TEST_F(Headless, AReaderOfTheLogThatWentAwayDoesNotStopTheRun) {
    // "vindora --export | head -1": standard output is a pipe whose reader has gone
    office(kOneNewCase);
    std::filesystem::create_directories(work());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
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
    ASSERT_TRUE(WIFEXITED(rc)) << "ended by signal " << WTERMSIG(rc);
    EXPECT_EQ(WEXITSTATUS(rc), 0);
    EXPECT_TRUE(std::filesystem::exists(drivesFolder() / "c" / "ceedata" / "out" / "Export.xml"));
    EXPECT_TRUE(readFile(logFile()).starts_with("V\xFDstupn\xFD protokol"));
    EXPECT_EQ(query(R"(SELECT "CEENAR" FROM "Register")"), std::vector<std::string>{"1"});
}

#ifdef VINDORA_CASEDB_TOOL
TEST_F(Headless, ExportsTheDemoDatabase) {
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
}
#endif

#ifdef VINDORA_HAVE_REPORTS
TEST_F(Headless, WritesAReportWithoutADisplay) {
    office(kOneNewCase);
    const auto pdf = dir / "report.pdf";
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
    EXPECT_FALSE(std::filesystem::exists(pdf));
}
#endif

TEST_F(Headless, AJetDatabaseWithoutItsDriverSaysWhyOnce) {
    office(kOneNewCase);
    // A Jet file's header; no ODBC Access driver is installed here.
    std::string jet(2048, '\0');
    jet.replace(4, 15, "Standard Jet DB");
    vindora::test::writeFile(tavrexFolder() / "data.mdb", jet);
    const Outcome o = run("--export");
    EXPECT_EQ(o.status, 1);
    const std::string why = "nie je nainštalovaný žiadny ovládač ODBC pre Access";
    const auto first = o.err.find(why);
    ASSERT_NE(first, std::string::npos) << o.err;
    EXPECT_EQ(o.err.find(why, first + 1), std::string::npos) << o.err;
}
