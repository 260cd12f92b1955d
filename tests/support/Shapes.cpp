/*
 * Builds case databases with pseudo-random content in several shapes and supplies sets of limits
 * to run against them. A shape from the list goes with a seed into the generator, which collects
 * one SQL script for all cases and hands it, with the schema options, to createCaseDatabase at the
 * end. The options and the script depend on each other: the mark columns must come from exactly
 * the side that the shape's flags choose.
 */
#include "tests/support/Shapes.h"

#include "data/Database.h"
#include "data/casedb/CaseSchema.h"

#include <cstdint>
#include <exception>
#include <numeric>

namespace vindora::test {

namespace {

// The argument is built before the call, so random draws inside it happen even when the result is
// NULL and later values don't shift.
std::string nullOr(bool isNull, const std::string& sql) {
    return isNull ? "NULL" : sql;
}

} // namespace

std::vector<Shape> shapes() {
    // Entries 1 to 7 each switch on one flag, so a failing name points to one peculiarity. A
    // further shape needs a larger count here, and the last entry is positional, so it depends on
    // the field order of Shape.
    std::vector<Shape> s(9);
    s[0].name = "plain";
    s[1].name = "NULL marks";
    s[1].nullMarks = true;
    s[2].name = "marks added by start-up";
    s[2].addedMarks = true;
    s[3].name = "empty detail tables";
    s[3].emptyDetails = true;
    s[4].name = "long texts";
    s[4].longTexts = true;
    s[5].name = "many debtors of one name";
    s[5].oneName = true;
    s[6].name = "order numbers apart from rowid";
    s[6].shuffled = true;
    s[7].name = "zero dates and dates as text";
    s[7].odd = true;
    s[8] = Shape{"all at once", 60, true, false, true, true, true, true, true};
    return s;
}

// The case count must not be negative; zero gives the schema without cases.
void createShapeDb(const std::string& path, const Shape& shape, unsigned seed) {
    std::uint64_t state = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // Each call moves the one shared state on, wrapping at 64 bits, and uses its upper bits; n
    // must not be 0. Adding or removing a draw changes everything drawn after it.
    auto rnd = [&](unsigned n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>((state >> 33) % n);
    };
    // The draw for this list and for the next is rnd(5), so the number of entries must stay in
    // step with it.
    static const char* const courts[] = {"Okresní soud Cheb", "Okresní soud Most",
                                         "Okresní soud Kladno", "Krajský soud v Brně",
                                         "Neznámý soud"};
    static const char* const states[] = {"", "vymoženo", "zastaveno exekutorem",
                                         "odklad exekutorem", "vyloučeno"};
    const int n = shape.cases;
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 1);
    // Shuffling only swaps entries, so the order numbers remain 1 to n without duplicates;
    // unshuffled, case i gets i + 1.
    if (shape.shuffled)
        for (std::size_t i = order.size(); i > 1; --i)
            std::swap(order[i - 1], order[rnd(static_cast<unsigned>(i))]);
    std::string sql;
    // These columns accept NULL in CEENAR and CEEUK. They must come first in the script because
    // the inserts below name them.
    if (shape.nullMarks)
        sql +=
            "ALTER TABLE \"Register\" ADD COLUMN \"CEENAR\" INTEGER;\n"
            "ALTER TABLE \"Register\" ADD COLUMN \"CEEUK\" INTEGER;\n"
            "ALTER TABLE \"Kniha úkonov\" ADD COLUMN \"CEEODKLAD\" INTEGER NOT NULL DEFAULT 0;\n";
    const bool marks = !shape.addedMarks;
    // Drawn for every shape, so longTexts doesn't shift the sequence by itself; 2500 to 5499
    // characters.
    const std::string longText(2500 + rnd(3000), 'x');
    for (int i = 0; i < n; ++i) {
        // The number links the case to its detail rows and is unique through i + 1: 1/9, 2/10,
        // 3/11, 4/9.
        const std::string number = std::to_string(i + 1) + "/" + std::to_string(9 + i % 3);
        // Of the ten values, 0 to 2 are completed cases, 8 has no final date unless an odd date
        // replaces it, and 9 is announced without being completed.
        const unsigned kind = rnd(10);
        const bool completed = kind < 3;
        const bool announced = completed ? rnd(3) != 0 : kind == 9;
        // Holds finished SQL including its quotes, since NULL may replace it. Days 10 to 19 exist
        // in every month, so no draw gives an invalid date.
        std::string final = "'20" + std::to_string(10 + rnd(10)) + "-0" +
                            std::to_string(1 + rnd(9)) + "-1" + std::to_string(rnd(10)) + "'";
        // The zero date wins where both conditions hold, as for i = 16.
        if (shape.odd && i % 5 == 1)
            final = "'1899-12-30'";
        else if (shape.odd && i % 7 == 2)
            final = "'5.3.2011'";
        else if (kind == 8)
            final = "NULL";
        std::string nar = announced ? "1" : "0", uk = completed && rnd(4) == 0 ? "1" : "0";
        // NULL can replace a 1 as well as a 0, and independently for the two marks.
        if (shape.nullMarks && rnd(4) == 0)
            nar = "NULL";
        if (shape.nullMarks && rnd(3) == 0)
            uk = "NULL";
        sql += "INSERT INTO \"Register\" (\"Číslo\", \"Poradie\", \"Poverenie zo dňa\", "
               "\"Poverenie vydal\", \"Evidencia a štatistika\", \"MENA\", \"PravMocUsneseni\", "
               "\"Er\", \"Predmet konania\", \"Dátum ukončenia\", \"Headline\", \"Zodpovedny\", "
               "\"Archivované\"" +
               std::string(marks ? ", \"CEENAR\", \"CEEUK\"" : "") + ") VALUES (" +
               data::casedb::sqlText(number) + ", " +
               std::to_string(order[static_cast<std::size_t>(i)]) + ", '2009-0" +
               std::to_string(1 + rnd(9)) + "-11', " + data::casedb::sqlText(courts[rnd(5)]) +
               ", " + data::casedb::sqlText(states[rnd(5)]) + ", 'CZK', " + final + ", " +
               data::casedb::sqlText(std::to_string(1 + rnd(50)) + " EXE " +
                                     std::to_string(rnd(900)) + "/2009") +
               ", " + std::to_string(rnd(100000)) + "." + std::to_string(rnd(100)) + ", " +
               nullOr(!completed, "'2012-0" + std::to_string(1 + rnd(9)) + "-02'") + ", " +
               nullOr(!(shape.longTexts && i % 3 == 0), data::casedb::sqlText(longText)) + ", " +
               data::casedb::sqlText(rnd(2) ? "Adam" : "Bára") + ", " + (rnd(15) == 0 ? "1" : "0") +
               (marks ? ", " + nar + ", " + uk : "") + ");\n";
        const unsigned debtors = rnd(4); // a case without a debtor now and then
        for (unsigned d = 0; d < debtors; ++d) {
            // Of one name: a third of the debtors, and names of three cases each, far apart.
            const bool common = shape.oneName && (i + d) % 3 == 0;
            const bool few = shape.oneName && !common && d == 1;
            // With oneName, the second debtors of cases 0, 12 and 24 share "Dlžník 0"; otherwise
            // case and position make the name unique, as in "Dlžník 5-2 zast.".
            const std::string name = common ? "Novák Jan"
                                     : few  ? "Dlžník " + std::to_string(i % 12)
                                            : "Dlžník " + std::to_string(i) + "-" +
                                                 std::to_string(d) + (d == 2 ? " zast." : "");
            // Poradie runs against the order of insertion: the first debtor gets 3, the third 1.
            sql += "INSERT INTO \"Povinní\" (\"Ex číslo\", \"Názov subjektu\", \"HlavaII\", "
                   "\"Poradie\") VALUES (" +
                   data::casedb::sqlText(number) + ", " + data::casedb::sqlText(name) + ", " +
                   (rnd(8) ? "1" : "0") + ", " + std::to_string(3 - d) + ");\n";
            if ((common && i > 3) || (few && i >= 12))
                continue; // the name's addresses are entered once
            // An address row carries no case number, only the debtor's name, which is why shared
            // names need the check above.
            for (unsigned a = rnd(3); a > 0; --a)
                sql += "INSERT INTO \"Adresy\" (\"IČO\", \"Rodné číslo\", \"Názov subjektu\", "
                       "\"Ulica\", \"PSČ\", \"Mesto\") VALUES (" +
                       std::string(rnd(4) ? "''" : "'12345678'") + ", " +
                       data::casedb::sqlText(std::to_string(500101 + rnd(400000)) + "/" +
                                             std::to_string(1000 + rnd(8999))) +
                       ", " + data::casedb::sqlText(name) + ", " +
                       data::casedb::sqlText("Dlhá " + std::to_string(a)) + ", '35002', " +
                       data::casedb::sqlText(shape.odd && a == 2 ? "12" : "Cheb") + ");\n";
        }
        // Debtors and addresses are already written; only the three tables below stay empty, and
        // anything added after this line is skipped too.
        if (shape.emptyDetails)
            continue;
        if (rnd(3) == 0)
            sql += "INSERT INTO \"Nepeňažné plnenie\" (\"Ex\", \"Popis\", \"Druh\") VALUES (" +
                   data::casedb::sqlText(number) + ", " +
                   data::casedb::sqlText(shape.longTexts && i % 2 ? longText : "vypratanie bytu") +
                   ", 'iné');\n";
        // Counts down, so with two rows the one from 2010-02-01 is inserted before the one from
        // 2010-01-01.
        for (unsigned c = rnd(3); c > 0; --c)
            sql += "INSERT INTO \"Predbežné trovy\" (\"Ex\", \"Úročená suma\", \"Text\", \"Od\", "
                   "\"Do\", \"Úroková miera\", \"HlavaII\", \"Promile\", \"Mena\") VALUES (" +
                   data::casedb::sqlText(number) + ", " + std::to_string(100 * c + rnd(1000)) +
                   ", 'úrok', '2010-0" + std::to_string(c) + "-01', " +
                   (shape.odd && c == 1 ? "'1899-12-30'" : "NULL") + ", 8.05, 1, 0, 'CZK');\n";
        // The "#skryté" row appears only in cases with two rows, and then comes first.
        for (unsigned p = rnd(3); p > 0; --p)
            sql += "INSERT INTO \"Príslušenstvo\" (\"Ex\", \"Hodnota\", \"HlavaII\", \"Mena\", "
                   "\"Názov Príslušenstva\") VALUES (" +
                   data::casedb::sqlText(number) + ", " + std::to_string(10 * p + rnd(100)) +
                   ", 1, 'CZK', " + data::casedb::sqlText(p == 2 ? "#skryté" : "trovy konania") +
                   ");\n";
    }
    data::casedb::CreateOptions o;
    o.indexes = false;
    // Off for nullMarks because the script adds the columns itself and would otherwise add them
    // twice; off for addedMarks so that they are absent.
    o.markColumns = !shape.addedMarks && !shape.nullMarks;
    data::casedb::createCaseDatabase(path, o, sql);
}

std::vector<std::pair<std::string, data::Catalog::Thresholds>> thresholdSettings() {
    using T = data::Catalog::Thresholds;
    // Members not named keep their defaults, so the first entry is the baseline. Named ones must
    // follow the declaration order of Thresholds.
    return {
        {"the program's", T{}},
        {"rows in a file, chunks of 700 bytes", T{.fileRowsFrom = 0, .fileChunk = 700}},
        {"walk in windows of 4 cases", T{.walkWindow = 4, .walkFrom = 0, .windowPiece = 300}},
        {"walk in windows of 4 cases where it runs apart from the case table",
         T{.walkWindow = 4, .walkApartFrom = 0, .windowPiece = 300}},
        {"walk in windows of 1 case, one held, a key in one",
         T{.walkWindow = 1, .walkFrom = 0, .windowPiece = 300, .heldWindows = 1, .keySpread = 1}},
        {"no table cached whole, no pages kept", T{.wholeRowColumns = 3, .keepPagesUpTo = 0}},
        {"everything small at once",
         T{.fileRowsFrom = 0, .fileChunk = 300, .walkWindow = 1, .walkFrom = 0,
           .windowPiece = 300, .heldWindows = 2, .keySpread = 2, .keptPages = 4096}},
    };
}

} // namespace vindora::test
