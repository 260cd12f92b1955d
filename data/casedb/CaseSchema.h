#pragma once

#include <string>

// The SQLite case database as the case-management product lays it out, for the tool
// vindora-casedb, the tests and the benchmarks.
namespace vindora::data::casedb {

struct CreateOptions {
    bool indexes = true;     // the indexes an office's database has (the program never adds one)
    bool markColumns = true; // CEENAR, CEEUK and CEEODKLAD, as after a first start of Vindora
};

// CREATE TABLE statements of every table the program reads.
std::string schemaSql(const CreateOptions& options = {});
std::string indexSql();

// Creates a new case database file (an existing file is an Error) and runs extraSql in it.
void createCaseDatabase(const std::string& path, const CreateOptions& options = {},
                        const std::string& extraSql = {});

// A few dozen realistic cases: Czech names and addresses, courts of the court list and some
// typed freely, birth numbers of every shape, new, completed and archived cases.
std::string demoSql();
void createDemoDatabase(const std::string& path);

// cases cases with 1 to 3 debtors each and address rows for most, all due for export except
// a few; deterministic for a given seed. Their order numbers (Poradie) follow the order they were
// entered in, or with shuffledOrder run apart from it, as in an office that renumbered its cases:
// a walk in that order visits the rows at random.
void createBenchDatabase(const std::string& path, int cases, bool indexes, unsigned seed = 1,
                         bool shuffledOrder = false);

// A text as an SQL string literal, each quote in it doubled.
std::string sqlText(const std::string& s);

// Runs SQL text on a SQLite file (each statement in turn); Error with SQLite's message.
void runSql(const std::string& path, const std::string& sql);

} // namespace vindora::data::casedb
