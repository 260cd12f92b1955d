#include "app/Headless.h"
#include "app/ConsoleHost.h"
#include "app/Paths.h"
#include "app/ProgramState.h"
#include "app/Startup.h"
#include "data/RegionalSettings.h"
#include "data/RowSource.h"
#include "data/Unit2.h"
#include "export/ExportRun.h"
#if VINDORA_SCHEMA_CHECK
#include "export/ExportCheck.h"
#endif

#include <cctype>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace vindora::app {

namespace {

// The one help text of the program (--help, and after an argument it does not understand).
constexpr const char* kUsage =
    "Použitie: vindora                              okno programu\n"
    "          vindora --export [--continuous]      spustenie, jeden export, protokol do "
    "Vindora.log\n"
    "                                               (--continuous: priebežne ukladať "
    "ExportNE.xml)\n"
    "          vindora --report detailed|short|finished|suspicious [--sort-by-clerk]\n"
    "                  --pdf SÚBOR | --xlsx SÚBOR | --rtf SÚBOR\n"
    "                                               spustenie, zostava zapísaná do SÚBORU\n"
    "          vindora --check [SÚBOR]              čo by register odmietol v exportnom súbore\n"
    "                                               (bez SÚBORU c:\\ceedata\\out\\Export.xml)\n"
    "          vindora --help | --version\n"
    "Za --export alebo --report: --rows=plain (alebo VINDORA_ROWS=plain) je ten istý beh\n"
    "bez vyrovnávacích pamätí.\n"
    "\n"
    "Databázu nájde v kľúči registra SOFTWARE\\Tavrex98: hodnota DATA je priečinok so súborom\n"
    "data.mdb, CisloExekutora číslo exekútora. Vo Windows je to register (HKEY_CURRENT_USER, inak\n"
    "HKEY_LOCAL_MACHINE); inde súbory HKEY_CURRENT_USER.reg v ~/.config/vindora a\n"
    "HKEY_LOCAL_MACHINE.reg v /etc/vindora, alebo oba v priečinku $VINDORA_REGISTRY.\n"
    "Cesty Windows ležia mimo Windows pod $VINDORA_DRIVES: c:\\ceedata je "
    "$VINDORA_DRIVES/c/ceedata\n"
    "(bez premennej ~/.local/share/vindora/drives). Vindora.log ide do aktuálneho priečinka.\n"
    "\n"
    "Návratový kód: 0 hotovo; 3 exportný súbor je uložený, ale niektorý spis zlyhal (jeho riadok\n"
    "\"nemohli byť vyexportované\" v protokole); 1 spustenie sa zastavilo alebo sa súbor\n"
    "nepodarilo uložiť, alebo práve exportuje iný beh programu (žiadny spis nie je označený);\n"
    "2 nezrozumiteľné argumenty. Kód hovorí o exporte, aj keď sa Vindora.log nepodarí zapísať\n"
    "(to oznámi chybový výstup).\n"
    "--check: 0 nič sa nenašlo, 3 nálezy, 1 súbor sa nedá prečítať.\n";

constexpr const char* kNoQt = "vindora: Qt is not in this build, so it has no window and no "
                              "reports: use --export, --help or --version\n";

enum class Mode { Help, Version, Export, Report, Check };
using Kind = ReportRequest::Kind;
using Format = ReportRequest::Format;

struct Options {
    Mode mode = Mode::Help;
    bool continuous = false;
    Kind kind = Kind::Detailed;
    bool sortByClerk = false;
    std::optional<Format> format;
    std::string file;
    bool plainRows = false;
};

// The flush keeps the text of both streams in the order it was written when they go to the same
// place.
void printTo(std::FILE* f, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
}

// nullopt (after the reason on standard error) when the arguments are not understood.
std::optional<Options> parseArguments(int argc, char** argv) {
    Options o;
    std::optional<Mode> mode;
    bool reportKindSeen = false;
    std::string error;
    for (int i = 1; i < argc && error.empty(); ++i) {
        const std::string_view a = argv[i];
        const auto setMode = [&](Mode m) {
            if (mode && *mode != m)
                error = "choose one of --export, --report, --check, --help and --version";
            mode = m;
        };
        if (a == "--help" || a == "-h") {
            setMode(Mode::Help);
        } else if (a == "--version") {
            setMode(Mode::Version);
        } else if (a == "--export") {
            setMode(Mode::Export);
        } else if (a == "--check") {
            setMode(Mode::Check);
            if (i + 1 < argc && !std::string_view(argv[i + 1]).starts_with("--"))
                o.file = argv[++i];
        } else if (a == "--continuous") {
            o.continuous = true;
        } else if (a == "--report") {
            setMode(Mode::Report);
            if (i + 1 >= argc) {
                error = "--report needs a report: detailed, short, finished or suspicious";
                break;
            }
            const std::string_view k = argv[++i];
            reportKindSeen = true;
            if (k == "detailed")
                o.kind = Kind::Detailed;
            else if (k == "short")
                o.kind = Kind::Short;
            else if (k == "finished")
                o.kind = Kind::Finished;
            else if (k == "suspicious")
                o.kind = Kind::Suspicious;
            else
                error = "unknown report \"" + std::string(k) +
                        "\" (detailed, short, finished or suspicious)";
        } else if (a.starts_with("--rows=")) {
            if (a.substr(7) != "plain") {
                error = "unknown row source \"" + std::string(a.substr(7)) + "\" (--rows=plain)";
                break;
            }
            o.plainRows = true;
        } else if (a == "--sort-by-clerk") {
            o.sortByClerk = true;
        } else if (a == "--pdf" || a == "--xlsx" || a == "--rtf") {
            if (o.format) {
                error = "give one output file";
                break;
            }
            if (i + 1 >= argc) {
                error = std::string(a) + " needs a file";
                break;
            }
            o.format = a == "--pdf" ? Format::Pdf : a == "--xlsx" ? Format::Xlsx : Format::Rtf;
            o.file = argv[++i];
        } else {
            error = "unknown argument \"" + std::string(a) + "\"";
        }
    }
    if (error.empty()) {
        if (o.continuous && mode != Mode::Export)
            error = "--continuous belongs to --export";
        else if (o.plainRows && mode != Mode::Export && mode != Mode::Report)
            error = "--rows=plain belongs to --export or --report";
        else if ((o.sortByClerk || o.format) && mode != Mode::Report)
            error = "--sort-by-clerk, --pdf, --xlsx and --rtf belong to --report";
        else if (!mode)
            error = "nothing to do";
        else if (*mode == Mode::Report && (!reportKindSeen || !o.format))
            error = "--report needs --pdf FILE, --xlsx FILE or --rtf FILE";
    }
    if (error.empty() && (mode == Mode::Export || mode == Mode::Report)) {
        const char* rows = std::getenv(data::kRowsVariable);
        if (rows && !data::rowSourceNamed(rows))
            error = std::string(data::kRowsVariable) + "=" + rows +
                    " is no row source (plain, or empty)";
    }
    if (!error.empty()) {
        printTo(stderr, "vindora: " + error + "\n" + kUsage);
        return std::nullopt;
    }
    o.mode = *mode;
    return o;
}

// Standard output carries the log as UTF-8 with "\n" line ends on every system, so that a job
// reading it sees the same bytes; a Windows console shows UTF-8 once asked to.
void prepareStandardStreams() {
#ifdef SIGPIPE
    // A reader of standard output that goes away (a pipe into head, a closed terminal) must not
    // kill the run between its cases: the log still reaches Vindora.log.
    std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef _WIN32
    // Binary mode stops the C runtime from writing each "\n" as CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // The console keeps its code page after the program: the user's own comes back at exit.
    static UINT consoleCodePage = 0;
    // GetConsoleOutputCP() returns 0 when there is no console, and then nothing is changed or
    // restored. On a second call the saved page is no longer 0, so UTF-8 is not mistaken for the
    // user's own page and no second exit handler is added.
    if (consoleCodePage == 0 && (consoleCodePage = GetConsoleOutputCP()) != 0) {
        std::atexit([] { SetConsoleOutputCP(consoleCodePage); });
        SetConsoleOutputCP(CP_UTF8);
    }
#endif
}

void setPlainRows() {
#ifdef _WIN32
    _putenv_s(data::kRowsVariable, "plain");
#else
    setenv(data::kRowsVariable, "plain", 1);
#endif
}

// vindora --check: the findings one a line on standard output.
int checkFile(const std::string& argument) {
#if VINDORA_SCHEMA_CHECK
    // A Windows path (a drive letter, or "\" first) is where the program itself would put it.
    const bool windowsPath =
        argument.starts_with("\\") || (argument.size() >= 2 && argument[1] == ':' &&
                                       std::isalpha(static_cast<unsigned char>(argument[0])));
    const std::filesystem::path file = argument.empty() ? exportFile()
                                       : windowsPath    ? nativePath(argument)
                                                        : std::filesystem::path(argument);
    try {
        const std::vector<std::string> findings = cee::checkExportFile(file);
        for (const std::string& line : findings)
            printTo(stdout, line + "\n");
        if (findings.empty())
            printTo(stdout, "Súbor " + toUtf8(file) + ": register v ňom nemá čo odmietnuť.\n");
        return findings.empty() ? 0 : 3;
    } catch (const std::exception& e) {
        printTo(stderr, std::string("vindora: ") + e.what() + "\n");
        return 1;
    }
#else
    (void)argument;
    printTo(stderr, "vindora: the check of export files (libxml2) is not in this build\n");
    return 2;
#endif
}

} // namespace

int runJob(bool continuousSaving,
           const std::function<void(ProgramState&, ConsoleHost&)>& operation) {
#ifndef _WIN32
    // Elsewhere the regional settings are the process locale's; Windows has the user's own.
    std::setlocale(LC_ALL, "");
#endif
    ProgramState state;
    ConsoleHost host(stdout, continuousSaving);

    bool ok = true;
    try {
        runStartup(state, host);
    } catch (const DatabaseOpenError& e) {
        // The program ends here, as the window does after its message box: nothing is saved.
        printTo(stderr, std::string(e.what()) + "\n" + e.reason() + "\n");
        return 1;
    } catch (const std::exception& e) {
        printTo(stderr, std::string(e.what()) + "\n");
        ok = false;
    }
    if (ok) {
        try {
            operation(state, host);
        } catch (const std::exception& e) {
            printTo(stderr, std::string(e.what()) + "\n");
            ok = false;
        }
    }
    try {
        saveLogFile(host.logText());
    } catch (const std::exception& e) {
        // The status tells what happened to the export (a job retrying a saved run would send
        // an empty file over the good one); the log's fate is said here, and the log itself is
        // on standard output.
        printTo(stderr, "Vindora.log sa nepodarilo uložiť: " + std::string(e.what()) + "\n");
    }
    return ok ? 0 : 1;
}

int runHeadless(int argc, char** argv, ReportJob reportJob) {
    prepareStandardStreams();
    const auto options = parseArguments(argc, argv);
    if (!options)
        return 2;
    // Through the environment: the report's window module has a data layer of its own.
    if (options->plainRows)
        setPlainRows();
    switch (options->mode) {
    case Mode::Help:
        printTo(stdout, kUsage);
        return 0;
    case Mode::Version:
        printTo(stdout, "Vindora " VINDORA_VERSION_TEXT "\n");
        return 0;
    case Mode::Export: {
        bool casesFailed = false;
        const int status = runJob(options->continuous, [&](ProgramState& state, ConsoleHost& host) {
            const cee::ExportPaths paths{exportFile(), interimFile(), archiveFolder()};
            casesFailed =
                cee::runExport(state.dm, host, paths, state.exportState, state.counters).failed > 0;
        });
        // A scheduled job must tell a saved run with failed cases from a clean one.
        return status == 0 && casesFailed ? 3 : status;
    }
    case Mode::Check:
        return checkFile(options->file);
    case Mode::Report:
        break;
    }
    if (!reportJob) {
        printTo(stderr, kNoQt);
        return 2;
    }
    ReportRequest request;
    request.kind = options->kind;
    request.sortByClerk = options->sortByClerk;
    request.format = *options->format;
    request.file = options->file;
    return reportJob(request, argc, argv);
}

int runWithoutQt(int argc, char** argv) {
    if (argc <= 1) {
        // This path does not reach runHeadless(), which prepares the streams itself.
        prepareStandardStreams();
        printTo(stderr, kNoQt);
        return 2;
    }
    return runHeadless(argc, argv, nullptr);
}

} // namespace vindora::app
