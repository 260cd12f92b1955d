// The datasets' fast paths (row caches, key maps, keyed re-reads that admit their rows as they
// are asked for) against the plain row source: every row of the table read with one SELECT, the
// filter evaluated row by row, the rows sorted stably by the sort keys. Both must give the same
// rows in the same order with the same values, however the result is walked. Run on the plain
// source itself (VINDORA_ROWS=plain), the datasets' own handling of its rows (walks, counts,
// posts) meets the same reading.
#include "data/CaseFold.h"
#include "data/Catalog.h"
#include "data/Database.h"
#include "data/Dataset.h"
#include "data/Engine.h"
#include "data/Error.h"
#include "data/JetSql.h"
#include "data/PlainRows.h"
#include "data/RowBlob.h"
#include "data/Unit2.h"
#include "data/casedb/CaseSchema.h"
#include "tests/support/CaseDb.h"
#include "tests/support/Shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <sstream>
#include <unordered_map>

using namespace vindora;
using namespace vindora::data;

namespace {

using Rows = std::vector<std::vector<Value>>;

std::string show(const Value& v) {
    if (v.isNull())
        return "NULL";
    if (v.isInteger())
        return std::to_string(v.integer());
    if (v.isReal()) {
        std::ostringstream s;
        s << v.real();
        return s.str();
    }
    return "'" + v.text() + "'";
}

std::string show(const Rows& rows) {
    std::string s;
    for (const auto& r : rows) {
        s += "(";
        for (const auto& v : r)
            s += show(v) + " ";
        s += ")";
    }
    return s;
}

// The rows of a dataset's table that its filter admits, in the order of its sort, as the plain
// row source reads them (one statement, the evaluator on each row, a stable sort); each row holds
// the dataset's fields in declaration order.
Rows plainRows(TDM& dm, const Dataset& ds, const std::string& table) {
    Catalog& cat = dm.DATA.catalog();
    const TableInfo& t = cat.table(table);
    std::vector<int> columns(t.columns.size());
    std::iota(columns.begin(), columns.end(), 0);
    auto bind = [&](jet::Expr* e) {
        jet::forEachColumn(e, [&](jet::Expr& c) {
            c.source = 0;
            c.column = t.require(c.name);
            c.kind = t.kinds[static_cast<std::size_t>(c.column)];
        });
    };
    jet::ExprPtr where =
        ds.filter().empty() || !ds.filtered() ? nullptr : jet::parseCondition(ds.filter());
    bind(where.get());
    std::vector<jet::SortKey> keys =
        ds.sort().empty() ? std::vector<jet::SortKey>{} : jet::parseOrderBy(ds.sort());
    for (auto& k : keys)
        bind(k.expr.get());
    PlainRows plain(cat.engine());
    TableRows read;
    EXPECT_TRUE(plain.tableRows(TableRead{t, columns, where.get(), keys}, read));
    Rows out;
    for (const std::string& b : read.blobs) {
        std::vector<Value> row;
        for (const auto& f : ds.fields())
            row.push_back(blob::column(b, static_cast<std::size_t>(t.require(f->fieldName()))));
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<Value> fieldValues(const Dataset& ds) {
    std::vector<Value> row;
    for (const auto& f : ds.fields())
        row.push_back(ds.currentValue(*f));
    return row;
}

// The dataset's current result, walked from its current row on; way 0 walks with next() and
// eof(), way 1 asks recordCount() first, way 2 looks at the first row only.
Rows walked(Dataset& ds, int way) {
    Rows out;
    if (way == 2) {
        if (!ds.eof())
            out.push_back(fieldValues(ds));
        return out;
    }
    const int count = way == 1 ? ds.recordCount() : -1;
    for (; !ds.eof(); ds.next())
        out.push_back(fieldValues(ds));
    if (way == 1) {
        EXPECT_EQ(count, static_cast<int>(out.size())) << ds.name() << " " << ds.filter();
    }
    ds.first();
    return out;
}

// Compares every detail dataset with the plain reading at every case of the export's selection
// and at every debtor of each case.
void compareAllCases(TDM& dm, int& compared) {
    dm.Register.setFilter(
        "(((Register.CEENAR)=False) AND ((Register.Archivované)=False) AND (Not "
        "(Register.PravMocUsneseni) Is Null)) or ((Register.CEENAR)=true and (not "
        "register.[Dátum ukončenia] is null) and (register.ceeuk=false) )");
    EXPECT_EQ(walked(dm.Register, 1), plainRows(dm, dm.Register, "Register"));
    int n = 0;
    for (dm.Register.first(); !dm.Register.eof(); dm.Register.next(), ++n) {
        const int way = n % 3;
        const struct {
            Dataset& ds;
            const char* table;
        } details[] = {{dm.NepPln, "Nepeňažné plnenie"},
                       {dm.Prisl, "Príslušenstvo"},
                       {dm.Uroky, "Predbežné trovy"}};
        for (const auto& d : details) {
            const Rows plain = plainRows(dm, d.ds, d.table);
            const Rows got = walked(d.ds, way);
            EXPECT_EQ(show(got), show(way == 2 && !plain.empty() ? Rows{plain[0]} : plain))
                << d.ds.name() << " " << d.ds.filter();
            ++compared;
        }
        const Rows debtors = plainRows(dm, dm.Povinny, "Povinní");
        EXPECT_EQ(show(walked(dm.Povinny, way == 2 ? 0 : way)), show(debtors))
            << dm.Povinny.filter();
        // Each debtor's address rows, as the after-scroll of the debtors sets them.
        for (dm.Povinny.first(); !dm.Povinny.eof(); dm.Povinny.next()) {
            const Rows plain = plainRows(dm, dm.AdresaPov, "Adresy");
            const Rows got = walked(dm.AdresaPov, (way + 1) % 3);
            EXPECT_EQ(show(got),
                      show((way + 1) % 3 == 2 && !plain.empty() ? Rows{plain[0]} : plain))
                << dm.AdresaPov.filter();
            ++compared;
        }
    }
}

// The courts of the cases as a query reads them, each the first time a case names it.
std::vector<std::string> courtsOfCases(TDM& dm) {
    QueryDataset q(dm.DATA, "courts");
    q.setSql("SELECT DISTINCT [Poverenie vydal] FROM Register");
    Field& court = q.declareField("Poverenie vydal", FieldType::Text, 100);
    q.open();
    std::vector<std::string> courts;
    for (q.first(); !q.eof(); q.next())
        courts.push_back(court.asString());
    return courts;
}

// The case table under sorts by texts, as the reports sort it, then again by its order number and
// against it, and in the order it is stored; a query reads it in that order still.
void compareSortedCases(TDM& dm) {
    const std::vector<std::string> courts = courtsOfCases(dm);
    for (const char* sort :
         {"Zodpovedny, Poradie", "[Poverenie vydal] DESC, Číslo", "Poradie", "Poradie DESC", ""}) {
        dm.Register.setSort(sort);
        EXPECT_EQ(walked(dm.Register, 1), plainRows(dm, dm.Register, "Register")) << sort;
    }
    EXPECT_EQ(courtsOfCases(dm), courts);
}

// Rows that the key maps treat apart: keys that differ only in letter case or accents, keys held
// as numbers, NULL keys, names with quotes, rows added and changed by another program between the
// readings; and a case longer than a chunk of a file that keeps the rows.
constexpr const char* kTrickyRows = R"(
INSERT INTO "Register" ("Číslo", "Poradie", "Poverenie vydal", "PravMocUsneseni", "CEENAR", "CEEUK",
                        "Archivované", "Predmet konania", "Dátum ukončenia")
  VALUES ('a1', 3, 'OS Cheb', '2009-01-01', 0, 0, 0, 100, NULL),
         ('A1', 1, 'OS Most', '2009-01-02', 0, 0, 0, -1, NULL),
         ('12', 2, 'OS Most', '2009-01-03', 0, 0, 0, 5, NULL),
         ('b"2', 2, 'OS Most', '2009-01-03', 1, 0, 0, 5, '2010-01-01'),
         ('č3', 4, 'OS Most', '2009-01-04', 0, 0, 0, 5, NULL);
INSERT INTO "Register" ("Číslo", "Poradie", "PravMocUsneseni", "CEENAR", "CEEUK", "Archivované",
                        "Headline")
  VALUES ('d4', 0, '2009-01-05', 0, 0, 0, replace(hex(zeroblob(1500)), '00', 'dlhý '));
INSERT INTO "Povinní" ("Ex číslo", "Názov subjektu", "HlavaII", "Poradie")
  VALUES ('a1', 'Novák Jan', 1, 2), ('A1', 'NOVÁK JAN', 1, 1), ('a1', 'zast. Novák', 1, 0),
         (12, 'Černý', 1, 1), ('12', 'černý', NULL, 0), ('b"2', 'O''Brien', 1, 1),
         ('č3', 'Novak Jan', 1, 1), ('Č3', 'x za úč manž', 1, 2), (NULL, 'Novák Jan', 1, 1);
INSERT INTO "Adresy" ("Názov subjektu", "Rodné číslo", "Ulica", "Mesto")
  VALUES ('novák jan', '400101/1234', 'A', 'Praha'), ('Novák Jan', NULL, 'B', 'Brno'),
         ('NOVAK JAN', '1', 'C', 'Cheb'), ('Černý', '2', 'D', 'Most'), (7, '3', 'E', 'Aš'),
         ('O''Brien', '4', 'F', 'Kladno'), (NULL, '5', 'G', 'Tábor');
INSERT INTO "Nepeňažné plnenie" ("Ex", "Popis") VALUES ('A1', 'auto'), ('a1', 'byt'), (12, 'pes');
INSERT INTO "Príslušenstvo" ("Ex", "Hodnota", "HlavaII", "Názov príslušenstva")
  VALUES ('a1', 1, 1, 'úrok'), ('A1', 2, 1, '#skryté'), ('12', 3, 0, 'poplatok'),
         ('č3', 4, 1, NULL);
INSERT INTO "Predbežné trovy" ("Ex", "Úročená suma", "Od", "HlavaII")
  VALUES ('a1', 1, '2009-05-01', 1), ('A1', 2, '2009-01-01', 1), ('a1', 3, NULL, 1),
         ('12', 4, '2009-02-01', NULL);
)";

} // namespace

// The detail tables read as a whole, and in windows of a walk over the cases (a database of an
// office with many cases; here windows of one, two and five cases, so that a debtor's name is
// asked for in several windows, and in more than a key is put in); on the plain source, which
// keeps nothing, once.
std::vector<std::size_t> walkWindows() {
    if (rowSourceOfEnvironment() == RowSource::Kind::Plain)
        return {0};
    return {0, 1, 2, 5};
}
// Rows kept in memory and, as the case table of a large office, in a file; on the plain source
// once.
std::vector<bool> rowsInAFile() {
    if (rowSourceOfEnvironment() == RowSource::Kind::Plain)
        return {false};
    return {false, true};
}

void followWalk(TDM& dm, std::size_t window) {
    if (window)
        dm.followCaseWalk(window, 0);
}

// The case tables opened as the program opens them; with `filed`, every table read whole keeps its
// rows in a file, as the case table of a large office does, in chunks of a few rows.
void openCaseTables(TDM& dm, const std::string& path, bool filed) {
    dm.DATA.setPath(path);
    dm.DATA.open();
    if (filed)
        dm.DATA.catalog().fileRowsFrom(0, 700);
    dm.openCaseTables();
    dm.ZozExist.open();
}

TEST(Differential, TrickyRowsAndChangesByAnotherProgram) {
    for (const bool filed : rowsInAFile())
        for (const std::size_t window : walkWindows()) {
            SCOPED_TRACE("walk window " + std::to_string(window) +
                         (filed ? ", rows in a file" : ""));
            test::CaseDb db(kTrickyRows);
            TDM dm;
            openCaseTables(dm, db.path(), filed);
            followWalk(dm, window);
            int compared = 0;
            compareAllCases(dm, compared);
            db.exec(R"(UPDATE "Adresy" SET "Názov subjektu" = 'Černý' WHERE "Mesto" = 'Praha';
               INSERT INTO "Adresy" ("Názov subjektu", "Mesto") VALUES ('novák JAN', 'Zlín');
               DELETE FROM "Nepeňažné plnenie" WHERE "Popis" = 'auto';
               UPDATE "Povinní" SET "HlavaII" = 0 WHERE "Názov subjektu" = 'NOVÁK JAN';
               INSERT INTO "Príslušenstvo" ("Ex", "Hodnota", "HlavaII") VALUES ('č3', 9, 1), ('x9', 8, 1);)");
            compareAllCases(dm, compared);
            compareSortedCases(dm);
            EXPECT_GT(compared, 20);
        }
}

TEST(Differential, DemoAndRandomBulkDatabases) {
    test::TempDir dir;
    std::vector<std::string> files{dir.file("demo.mdb")};
    casedb::createDemoDatabase(files[0]);
    for (unsigned seed : {2u, 3u, 4u}) {
        files.push_back(dir.file("bulk" + std::to_string(seed) + ".mdb"));
        casedb::createBenchDatabase(files.back(), 150, seed % 2 == 0, seed, seed == 3);
    }
    for (const auto& file : files)
        for (const bool filed : rowsInAFile())
            for (const std::size_t window : walkWindows()) {
                SCOPED_TRACE("walk window " + std::to_string(window) +
                             (filed ? ", rows in a file" : ""));
                TDM dm;
                openCaseTables(dm, file, filed);
                followWalk(dm, window);
                int compared = 0;
                compareAllCases(dm, compared);
                compareSortedCases(dm);
                EXPECT_GT(compared, 0) << file;
            }
}

// Generated databases of every shape at which the caches change their way, each at settings that
// cross every threshold: the rows of each dataset at each case and debtor, before and after
// another program changes rows of each table, and the case table under every sort.
TEST(Differential, GeneratedShapesAtEveryThreshold) {
    test::TempDir dir;
    int n = 0;
    for (const test::Shape& shape : test::shapes())
        for (const auto& [setting, thresholds] : test::thresholdSettings()) {
            SCOPED_TRACE(shape.name + ", thresholds: " + setting);
            const std::string file = dir.file(std::to_string(++n) + ".mdb");
            test::createShapeDb(file, shape, static_cast<unsigned>(n));
            TDM dm;
            dm.DATA.setPath(file);
            dm.DATA.open();
            dm.DATA.addMarkColumns();
            dm.DATA.catalog().setThresholds(thresholds);
            dm.openCaseTables();
            dm.ZozExist.open();
            int compared = 0;
            compareAllCases(dm, compared);
            casedb::runSql(file, R"(
UPDATE "Adresy" SET "Mesto" = 'Aš' WHERE rowid % 3 = 0;
INSERT INTO "Adresy" ("Názov subjektu", "Mesto") SELECT "Názov subjektu", 'Zlín' FROM "Povinní"
  WHERE rowid % 4 = 1;
DELETE FROM "Predbežné trovy" WHERE rowid % 4 = 0;
INSERT INTO "Povinní" ("Ex číslo", "Názov subjektu", "HlavaII", "Poradie")
  SELECT "Číslo", 'Nový ' || rowid, 1, 0 FROM "Register" WHERE rowid % 5 = 0;
UPDATE "Register" SET "CEENAR" = 1 - coalesce("CEENAR", 0) WHERE rowid % 6 = 0;)");
            compareAllCases(dm, compared);
            compareSortedCases(dm);
            EXPECT_GT(compared, shape.cases);
        }
}

// Marks posted on a case table whose rows are kept in a file: each posted row shows its new values
// until the rows are read again, whether it went back into the file (no one else reads the rows) or
// is held as a copy (another dataset stands on them), and whether the rows were walked in the order
// the file holds them or the other way round; the database holds every mark. Where marks held
// NULL, a mark makes its row longer, and the next mark of the same row must find it whole, as
// must the row after it.
TEST(Differential, MarksPostedOnRowsKeptInAFile) {
    // The mark columns as another program adds them, where NULL may stand: at the table's end.
    const std::string nullableMarks = R"(
ALTER TABLE "Register" ADD COLUMN "n" INTEGER; UPDATE "Register" SET "n" = "CEENAR";
ALTER TABLE "Register" DROP COLUMN "CEENAR"; ALTER TABLE "Register" RENAME COLUMN "n" TO "CEENAR";
ALTER TABLE "Register" ADD COLUMN "u" INTEGER; UPDATE "Register" SET "u" = "CEEUK";
ALTER TABLE "Register" DROP COLUMN "CEEUK"; ALTER TABLE "Register" RENAME COLUMN "u" TO "CEEUK";
)";
    test::TempDir dir;
    int n = 0;
    for (const bool nullMarks : {false, true})
        for (const bool shared : {false, true})
            for (const char* sort : {"Poradie", "Poradie DESC"}) {
                SCOPED_TRACE(std::string(shared ? "rows held by another dataset too"
                                                : "rows held by one dataset") +
                             ", by " + sort + (nullMarks ? ", NULL marks" : ""));
                const std::string file = dir.file(std::to_string(++n) + ".mdb");
                casedb::createBenchDatabase(file, 60, true, 7);
                if (nullMarks)
                    casedb::runSql(file, nullableMarks + R"(
UPDATE "Register" SET "CEEUK" = NULL WHERE rowid % 2 = 0;
UPDATE "Register" SET "CEENAR" = NULL WHERE rowid % 3 = 0;)");
                const auto stored =
                    test::queryRows(file, R"(SELECT "Číslo", "CEENAR", "CEEUK" FROM "Register")");
                TDM dm;
                openCaseTables(dm, file, true);
                dm.Register.setSort(sort);
                TableDataset other(dm.DATA, "other", "Register");
                other.declareField("Číslo", FieldType::Text, 7);
                const char* selection = "CEENAR = false and not PravMocUsneseni is null";
                dm.Register.setFilter(selection);
                if (shared) {
                    other.setFilter(selection);
                    other.open();
                }
                const Rows before = walked(dm.Register, 1);
                ASSERT_GT(before.size(), 3u);
                std::vector<std::string> marked;
                for (dm.Register.first(); !dm.Register.eof(); dm.Register.next()) {
                    marked.push_back(dm.Registerslo->asString());
                    if (nullMarks) {
                        // The completion's mark first, as the cause writer posts it.
                        dm.Register.edit();
                        dm.RegisterCEEUK->setAsBoolean(true);
                        dm.Register.post();
                    }
                    dm.Register.edit();
                    dm.RegisterCEENAR->setAsBoolean(true);
                    dm.Register.post();
                    EXPECT_TRUE(dm.RegisterCEENAR->asBoolean()) << marked.back();
                    EXPECT_EQ(dm.Registerslo->asString(), marked.back());
                }
                // The walk again, without a re-read: the same cases, each with its mark.
                std::size_t i = 0;
                for (dm.Register.first(); !dm.Register.eof(); dm.Register.next(), ++i) {
                    ASSERT_LT(i, marked.size());
                    EXPECT_EQ(dm.Registerslo->asString(), marked[i]);
                    EXPECT_TRUE(dm.RegisterCEENAR->asBoolean()) << marked[i];
                    if (nullMarks) {
                        EXPECT_TRUE(dm.RegisterCEEUK->asBoolean()) << marked[i];
                    }
                }
                EXPECT_EQ(i, marked.size());
                dm.Register.setFilter(selection);
                EXPECT_EQ(dm.Register.recordCount(), 0);
                dm.Register.setFilter("CEENAR = true");
                EXPECT_EQ(walked(dm.Register, 1), plainRows(dm, dm.Register, "Register"));
                // The database holds the marks of the cases marked, and the others' as they were.
                const auto after =
                    test::queryRows(file, R"(SELECT "Číslo", "CEENAR", "CEEUK" FROM "Register")");
                ASSERT_EQ(after.size(), stored.size());
                for (std::size_t r = 0; r < after.size(); ++r) {
                    auto row = stored[r];
                    if (std::find(marked.begin(), marked.end(), *row[0]) != marked.end()) {
                        row[1] = "1";
                        if (nullMarks) {
                            row[2] = "1";
                        }
                    }
                    EXPECT_EQ(after[r], row) << *row[0];
                }
            }
}

// The key maps keep the low half of a key's hash; two keys that share it and the same first slot
// must still each find only their own rows.
TEST(Differential, KeysThatShareTheLowHalfOfTheirHashFindTheirOwnRows) {
    // Two texts with the same low 32 bits of their hash and the same first slot in a table of 16
    // slots (the size for a few keys), searched for among numbered texts.
    std::unordered_map<std::uint32_t, std::string> seen;
    std::string a, b;
    for (int i = 0; a.empty(); ++i) {
        std::string key = "k" + std::to_string(i);
        const std::uint64_t h = foldedHash(key);
        auto [it, added] = seen.emplace(static_cast<std::uint32_t>(h), key);
        if (!added && (((h >> 32) * 16) >> 32) == (((foldedHash(it->second) >> 32) * 16) >> 32)) {
            a = it->second;
            b = key;
        }
    }
    test::CaseDb db("INSERT INTO \"Nepeňažné plnenie\" (\"Ex\", \"Popis\") VALUES ('" + a +
                    "', 'a1'), ('" + b + "', 'b1'), ('" + a + "', 'a2');");
    TDM dm;
    test::openDataModule(dm, db.path());
    for (const auto& [key, popis] : {std::pair{a, "a1 a2 "}, std::pair{b, "b1 "}}) {
        dm.NepPln.setFilter("[Ex] = '" + key + "'");
        std::string got;
        for (; !dm.NepPln.eof(); dm.NepPln.next())
            got += dm.NepPlnPopis->asString() + " ";
        EXPECT_EQ(got, popis) << key;
    }
}

// A filter whose evaluation can fail on some row (a sign on a text that is no number) fails at
// the re-read that meets that row, not later when the row is asked for.
TEST(Differential, AFilterThatCanFailFailsAtItsReread) {
    test::CaseDb db(R"(
INSERT INTO "Adresy" ("Názov subjektu", "Ulica") VALUES ('Novák', '5'), ('novák', 'Dlhá'), ('Iný', 'x');
)");
    TDM dm;
    test::openDataModule(dm, db.path());
    dm.AdresaPov.setFilter("[Názov subjektu] = 'Iný'");
    EXPECT_EQ(dm.AdresaPov.recordCount(), 1);
    EXPECT_THROW(dm.AdresaPov.setFilter("[Názov subjektu] = 'Novák' and -[Ulica] < 0"),
                 DatabaseError);
    dm.AdresaPov.setFilter("[Názov subjektu] = 'NOVÁK' and [Ulica] <> '5'");
    EXPECT_EQ(dm.AdresaPov.recordCount(), 1);
    EXPECT_EQ(dm.AdresaPovUlica->asString(), "Dlhá");
}
