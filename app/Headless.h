#pragma once

#include <functional>
#include <string>

namespace vindora::app {

class ConsoleHost;
class ProgramState;

// What `--report` asks for. Mirrors reports::ReportKind / ReportFormat, so that the arguments are
// read the same whether or not the reports are part of the build.
struct ReportRequest {
    enum class Kind { Detailed, Short, Finished, Suspicious };
    enum class Format { Pdf, Xlsx, Rtf };
    Kind kind = Kind::Detailed;
    bool sortByClerk = false;
    Format format = Format::Pdf;
    std::string file;
};

// Runs `--report` to its exit status; only a build with Qt has one (the reports draw with Qt).
using ReportJob = int (*)(const ReportRequest& request, int argc, char** argv);

// The run without a window (vindora --export / --report / --help / --version). Returns the exit
// status. --export, --help and --version need no Qt; without reportJob, --report says that this
// build has no Qt and is status 2.
int runHeadless(int argc, char** argv, ReportJob reportJob);

// The program of a build without Qt (vindora.exe of the mingw build): the run without a window;
// no argument, which is the window, says that this build has none and is status 2.
int runWithoutQt(int argc, char** argv);

// Start-up, the operation, then what closing the main window does (Vindora.log). The exit
// status: 0 when start-up and the operation succeeded, 1 otherwise, whether or not Vindora.log
// could be written; the messages (that one's too) go to standard error.
int runJob(bool continuousSaving,
           const std::function<void(ProgramState&, ConsoleHost&)>& operation);

} // namespace vindora::app
