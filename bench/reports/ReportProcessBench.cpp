// bench_report_process [CASES...] [--runs N] [--baseline MS]
// `vindora --report detailed --pdf FILE` as the process a user runs, on bulk case databases made
// by `vindora-casedb bench`, with a registry and drives set up as the demo does. Prints for each
// size the wall time, the page count, the time per page, the peak RSS of the process and the
// size of the PDF, and the ratio of each to its baseline: 1.57 ms per page before the pages
// moved to a file-backed store (target: at most half of it) and 96 MiB peak RSS at 100,000
// cases. Figures are the best of the runs. Linux only (wait4 gives the child's peak RSS).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

double baselineMsPerPage = 1.57; // --baseline: today's figure measured on this machine
constexpr double kTargetPeakMiB = 96;

struct Figures {
    double seconds = 1e9;
    double cpuSeconds = 0; // user and system: less swayed than the wall time on a busy machine
    long peakKiB = 0;
    int pages = 0;
    std::uintmax_t pdfBytes = 0;
};

fs::path binDir() {
    return fs::canonical("/proc/self/exe").parent_path();
}

int run(const std::vector<std::string>& args, rusage* usage = nullptr) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The run's log goes to standard output: keep it out of the figures.
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0)
            dup2(devNull, STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    if (usage)
        *usage = u;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// The page count a PDF's page tree states.
int pdfPages(const fs::path& pdf) {
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int pages = 0;
    for (std::size_t at = bytes.find("/Type /Pages"); at != std::string::npos;
         at = bytes.find("/Type /Pages", at + 1)) {
        const std::size_t count = bytes.find("/Count ", at);
        if (count != std::string::npos)
            pages = std::max(pages, std::atoi(bytes.c_str() + count + 7));
    }
    return pages;
}

void setUpOffice(const fs::path& office) {
    fs::create_directories(office / "tavrex");
    fs::create_directories(office / "registry");
    fs::create_directories(office / "drives");
    std::ofstream reg(office / "registry" / "HKEY_CURRENT_USER.reg", std::ios::binary);
    reg << "Windows Registry Editor Version 5.00\r\n\r\n"
        << "[HKEY_CURRENT_USER\\SOFTWARE\\Tavrex98]\r\n"
        << "\"DATA\"=\"" << (office / "tavrex").string() << "\"\r\n"
        << "\"CisloExekutora\"=\"092\"\r\n";
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    int runs = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--baseline") == 0 && i + 1 < argc)
            baselineMsPerPage = std::atof(argv[++i]);
        else
            sizes.push_back(std::max(10, std::atoi(argv[i])));
    }
    if (sizes.empty())
        sizes = {10000, 100000};
    const fs::path bin = binDir();
    const fs::path office =
        fs::temp_directory_path() / ("vindora-bench-report-" + std::to_string(getpid()));
    setUpOffice(office);
    setenv("VINDORA_REGISTRY", (office / "registry").c_str(), 1);
    setenv("VINDORA_DRIVES", (office / "drives").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const fs::path db = office / "tavrex" / "data.mdb";
    const fs::path pdf = office / "report.pdf";
    bool ok = true, judged = false;
    std::printf("%9s %7s %9s %8s %8s %9s %9s\n", "cases", "pages", "wall s", "ms/page", "cpu s",
                "peak MiB", "PDF MiB");
    for (const int n : sizes) {
        fs::remove(db);
        if (run({(bin / "vindora-casedb").string(), "bench", db.string(), std::to_string(n)}) !=
            0) {
            std::cerr << "vindora-casedb bench failed\n";
            return 2;
        }
        Figures best;
        for (int r = 0; r < runs; ++r) {
            fs::remove(pdf);
            rusage usage{};
            const auto start = std::chrono::steady_clock::now();
            const int rc =
                run({(bin / "vindora").string(), "--report", "detailed", "--pdf", pdf.string()},
                    &usage);
            const double s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (rc != 0) {
                std::cerr << "vindora --report failed with " << rc << "\n";
                return 2;
            }
            if (s < best.seconds) {
                best.seconds = s;
                best.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                                  usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
                best.pages = pdfPages(pdf);
                best.pdfBytes = fs::file_size(pdf);
            }
            best.peakKiB = std::max(best.peakKiB, usage.ru_maxrss);
        }
        const double msPerPage = 1000.0 * best.seconds / std::max(1, best.pages);
        const double peakMiB = best.peakKiB / 1024.0;
        std::printf("%9d %7d %9.2f %8.3f %8.2f %9.1f %9.1f\n", n, best.pages, best.seconds,
                    msPerPage, best.cpuSeconds, peakMiB, best.pdfBytes / 1048576.0);
        std::printf("          time per page %.3f ms: ratio %.2f to the %.2f ms baseline "
                    "(target <= 0.50)\n",
                    msPerPage, msPerPage / baselineMsPerPage, baselineMsPerPage);
        if (n >= 100000) {
            std::printf("          peak RSS %.1f MiB: ratio %.2f to the %.0f MiB target "
                        "(target <= 1.00)\n",
                        peakMiB, peakMiB / kTargetPeakMiB, kTargetPeakMiB);
            judged = true;
            ok = ok && msPerPage <= baselineMsPerPage / 2 && peakMiB <= kTargetPeakMiB;
        }
    }
    fs::remove_all(office);
    if (!judged)
        std::printf("the targets apply from 100,000 cases on\n");
    else
        std::printf("%s\n", ok ? "targets met" : "TARGETS MISSED");
    return ok ? 0 : 1;
}
