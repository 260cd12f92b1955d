// vindora_reports_bench [CASES] [--no-indexes] [--keep FILE]
// Builds the detailed case report ("Podrobný report", sorted by position) over a generated
// case database and prints: the time to the first page, the whole build, the time per case at
// a tenth of the cases and at all of them (their ratio shows whether the cost is linear), and
// the built report's memory per page, and the time to read every page back (from the page file
// beyond the memory budget). Baseline: the first page in under one second, a few kilobytes per
// page, a page read back in well under a millisecond.
#include "data/casedb/CaseSchema.h"
#include "data/Unit2.h"
#include "reports/Launchers.h"
#include "reports/Layouts.h"
#include "reports/ReportEngine.h"
#include "reports/ReportFonts.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

using namespace vindora;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

struct Result {
    int cases = 0;
    int pages = 0;
    double select = 0, firstPage = 0, total = 0;
    double readBack = 0; // every page once more, in order, as a preview paging on reads them
    std::size_t bytes = 0;
    bool inFile = false;
};

Result run(const std::string& file, int cases) {
    data::TDM dm;
    dm.DATA.setPath(file);
    dm.DATA.open();
    dm.openCaseTables();
    Result r;
    r.cases = cases;
    const auto t0 = Clock::now();
    reports::selectForReport(dm, reports::ReportKind::Detailed, false);
    const auto t1 = Clock::now();
    reports::ReportDataSets sets(dm);
    reports::PreparedReport report;
    reports::ReportEngine engine(reports::frxReportCEE(), sets.all(), report);
    engine.start();
    engine.step();
    const auto t2 = Clock::now();
    while (engine.step()) {
    }
    const auto t3 = Clock::now();
    r.select = seconds(t0, t1);
    r.firstPage = seconds(t1, t2);
    r.total = seconds(t1, t3);
    r.pages = report.pageCount();
    r.bytes = report.memoryBytes();
    r.inFile = !report.pageFilePath().empty();
    const auto t4 = Clock::now();
    std::size_t items = 0;
    for (int i = 0; i < report.pageCount(); ++i)
        items += report.page(i).items().size();
    r.readBack = seconds(t4, Clock::now());
    if (items == 0)
        std::printf("no items\n");
    return r;
}

void print(const Result& r) {
    std::printf("%7d cases: selection %.3f s, first page %.3f s, whole report %.2f s "
                "(%.1f us per case), %d pages, %.2f KB per page in memory%s, "
                "%.1f us per page read back\n",
                r.cases, r.select, r.firstPage, r.total, 1e6 * r.total / r.cases, r.pages,
                r.bytes / 1024.0 / r.pages, r.inFile ? " (the rest in the page file)" : "",
                1e6 * r.readBack / r.pages);
}

} // namespace

int main(int argc, char** argv) {
    int cases = 100000;
    bool indexes = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-indexes") == 0)
            indexes = false;
        else
            cases = std::max(10, std::atoi(argv[i]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    reports::ensureReportFonts();
    QTemporaryDir dir;
    const std::string small = QDir(dir.path()).filePath("small.mdb").toStdString();
    const std::string big = QDir(dir.path()).filePath("big.mdb").toStdString();
    auto t = Clock::now();
    data::casedb::createBenchDatabase(small, cases / 10, indexes);
    data::casedb::createBenchDatabase(big, cases, indexes);
    std::printf("databases of %d and %d cases%s generated in %.1f s\n", cases / 10, cases,
                indexes ? "" : " (no indexes)", seconds(t, Clock::now()));
    const Result a = run(small, cases / 10);
    const Result b = run(big, cases);
    print(a);
    print(b);
    const double ratio = (b.total / b.cases) / (a.total / a.cases);
    std::printf("cost per case at %d vs %d cases: ratio %.2f (1.00 = linear)\n", cases, cases / 10,
                ratio);
    std::printf("first page %.3f s against the 1 s baseline: %s\n", b.firstPage,
                b.firstPage < 1.0 ? "met" : "NOT met");
    std::printf("memory %.2f KB per page against a few KB: %s\n", b.bytes / 1024.0 / b.pages,
                b.bytes / b.pages < 8192 ? "met" : "NOT met");
    std::printf("a page read back in %.1f us against 1 ms: %s\n", 1e6 * b.readBack / b.pages,
                b.readBack / b.pages < 1e-3 ? "met" : "NOT met");
    return 0;
}
