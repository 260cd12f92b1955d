// vindora-casedb: creates case databases for offices, demos, tests and benchmarks.
#include "data/casedb/CaseSchema.h"
#include "data/Error.h"

#include <cstring>
#include <iostream>
#include <string>

namespace {

// Returns 2 for a malformed command line, which callers can tell from the 1 that main returns when
// the work itself fails.
int usage() {
    std::cerr << "usage: vindora-casedb create FILE [--no-indexes] [--no-marks]\n"
                 "       vindora-casedb demo FILE\n"
                 "       vindora-casedb bench FILE CASES [--no-indexes] [--shuffled-order]\n"
                 "       vindora-casedb schema [--no-indexes]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace vindora::data::casedb;
    if (argc < 2)
        return usage();
    const std::string cmd = argv[1];
    CreateOptions o;
    std::string positional[2];
    int npos = 0;
    bool shuffledOrder = false;
    // Options and positional arguments may be mixed in any order. An option not matched here,
    // including --shuffled-order with a command other than bench, falls through to the dash test
    // and ends in the usage text, as does a third positional argument.
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-indexes") == 0)
            o.indexes = false;
        else if (std::strcmp(argv[i], "--shuffled-order") == 0 && cmd == "bench")
            shuffledOrder = true;
        else if (std::strcmp(argv[i], "--no-marks") == 0)
            o.markColumns = false;
        else if (argv[i][0] == '-' || npos == 2)
            return usage();
        else
            positional[npos++] = argv[i];
    }
    try {
        if (cmd == "schema" && npos == 0) {
            std::cout << schemaSql(o);
        } else if (cmd == "create" && npos == 1) {
            createCaseDatabase(positional[0], o);
        } else if (cmd == "demo" && npos == 1) {
            createDemoDatabase(positional[0]);
        } else if (cmd == "bench" && npos == 2) {
            // Text that is no number, or one too large for int, makes stoi throw, so it ends in
            // the handler below with exit code 1 instead of the usage text. Zero is accepted.
            const int n = std::stoi(positional[1]);
            if (n < 0)
                return usage();
            // The seed is fixed at 1, so repeated runs with equal arguments ask for the same data.
            createBenchDatabase(positional[0], n, o.indexes, 1, shuffledOrder);
        } else {
            return usage();
        }
    } catch (const std::exception& e) {
        std::cerr << "vindora-casedb: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
