#include "app/ConsoleHost.h"
#include "app/Paths.h"
#include "app/Startup.h"
#include "data/RegionalSettings.h"
#include "data/Unit2.h"

#include "export/ExportRun.h"
#ifdef VINDORA_HAVE_REPORTS
#include "reports/ReportCommand.h"
#endif

#include <QCoreApplication>
#include <QGuiApplication>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vindora::app {

namespace {

constexpr const char* kUsage =
    "Usage: vindora                                 the window\n"
    "       vindora --export [--continuous]         start-up, one export run, the log saved\n"
    "       vindora --report detailed|short|finished|suspicious [--sort-by-clerk]\n"
    "               --pdf FILE | --xlsx FILE | --rtf FILE\n"
    "                                               start-up, the report written to FILE\n"
    "       vindora --help | --version\n";

enum class Mode { Help, Version, Export, Report };

// Mirrors reports::ReportKind / ReportFormat, so that the arguments are read the same whether
// or not the reports are part of the build.
enum class Kind { Detailed, Short, Finished, Suspicious };
enum class Format { Pdf, Xlsx, Rtf };

struct Options {
    Mode mode = Mode::Help;
    bool continuous = false;
    Kind kind = Kind::Detailed;
    bool sortByClerk = false;
    std::optional<Format> format;
    std::string file;
};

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
                error = "choose one of --export, --report, --help and --version";
            mode = m;
        };
        if (a == "--help" || a == "-h") {
            setMode(Mode::Help);
        } else if (a == "--version") {
            setMode(Mode::Version);
        } else if (a == "--export") {
            setMode(Mode::Export);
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
        else if ((o.sortByClerk || o.format) && mode != Mode::Report)
            error = "--sort-by-clerk, --pdf, --xlsx and --rtf belong to --report";
        else if (!mode)
            error = "nothing to do";
        else if (*mode == Mode::Report && (!reportKindSeen || !o.format))
            error = "--report needs --pdf FILE, --xlsx FILE or --rtf FILE";
    }
    if (!error.empty()) {
        printTo(stderr, "vindora: " + error + "\n" + kUsage);
        return std::nullopt;
    }
    o.mode = *mode;
    return o;
}

// A scheduled job has no session and so no XDG_RUNTIME_DIR; Qt's notice that it falls back to a
// folder of its own is no message of the job and stays off its standard error.
QtMessageHandler g_qtHandler = nullptr;

void quietQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (g_qtHandler)
        g_qtHandler(type, context, text);
}

#ifdef VINDORA_HAVE_REPORTS
reports::ReportKind reportKind(Kind k) {
    switch (k) {
    case Kind::Detailed:
        return reports::ReportKind::Detailed;
    case Kind::Short:
        return reports::ReportKind::Short;
    case Kind::Finished:
        return reports::ReportKind::Finished;
    case Kind::Suspicious:
        break;
    }
    return reports::ReportKind::Suspicious;
}

reports::ReportFormat reportFormat(Format f) {
    switch (f) {
    case Format::Pdf:
        return reports::ReportFormat::Pdf;
    case Format::Xlsx:
        return reports::ReportFormat::Xlsx;
    case Format::Rtf:
        break;
    }
    return reports::ReportFormat::Rtf;
}
#endif

// What the window's operation does after start-up: the export run or the report's button.
// Returns false (after the message on standard error) when it failed.
bool runOperation(const Options& o, data::TDM& dm, ConsoleHost& host) {
    if (o.mode == Mode::Export) {
        const cee::ExportPaths paths{exportFile(), interimFile(), archiveFolder()};
        cee::runExport(dm, host, paths, counters().newCases);
    } else {
#ifdef VINDORA_HAVE_REPORTS
        reports::writeReport(dm, reportKind(o.kind), o.sortByClerk, reportFormat(*o.format),
                             o.file);
#else
        return false; // refused before start-up
#endif
    }
    return true;
}

// Start-up, the operation, then what closing the main window does. The exit status: 0 when all
// of it succeeded, 1 otherwise.
int runJob(const Options& o) {
    data::RegionalSettings::setCurrent(data::RegionalSettings::fromSystem());

    ConsoleHost host(stdout, o.continuous);
    auto dm = std::make_unique<data::TDM>();
    data::DM = dm.get();
    struct ForgetDm {
        ~ForgetDm() { data::DM = nullptr; }
    } forgetDm;

    bool ok = true;
    try {
        runStartup(*dm, host);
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
            ok = runOperation(o, *dm, host);
        } catch (const std::exception& e) {
            printTo(stderr, std::string(e.what()) + "\n");
            ok = false;
        }
    }
    try {
        saveLogFile(host.logText());
    } catch (const std::exception& e) {
        printTo(stderr, std::string(e.what()) + "\n");
        ok = false;
    }
    return ok ? 0 : 1;
}

} // namespace

int runHeadless(int argc, char** argv) {
#ifdef SIGPIPE
    // A reader of standard output that goes away (a pipe into head, a closed terminal) must not
    // kill the run between its cases: the log still reaches Vindora.log.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const auto options = parseArguments(argc, argv);
    if (!options)
        return 2;
    switch (options->mode) {
    case Mode::Help:
        printTo(stdout, kUsage);
        return 0;
    case Mode::Version:
        printTo(stdout, "Vindora " VINDORA_VERSION_TEXT "\n");
        return 0;
    case Mode::Export: {
        QCoreApplication app(argc, argv);
        std::setlocale(LC_ALL, "");
        return runJob(*options);
    }
    case Mode::Report:
        break;
    }
#ifndef VINDORA_HAVE_REPORTS
    printTo(stderr, "vindora: this build has no reports\n");
    return 1;
#endif
    // A scheduled job has no screen: the reports draw on the offscreen platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_qtHandler = qInstallMessageHandler(quietQtMessage);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_ALL, "");
    return runJob(*options);
}

} // namespace vindora::app
