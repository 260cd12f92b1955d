/*
 * Checks how the data layer opens, reads, changes and locks a case database, using temporary
 * SQLite files. Apart from the test of failed opens, the tests build a CaseDb from SQL text, point
 * a TDM or a bare Database at its path, and act through datasets, queries or execute. CaseDb's own
 * exec and scalar work outside that connection, so they play the other program that changes the
 * file and show what has really been stored. Datasets keep the rows they have read, so several
 * tests depend on the order of change, re-read (setFilter, setSort or reopening) and check.
 */
#include "data/Database.h"
#include "data/Dataset.h"
#include "data/Engine.h"
#include "data/Error.h"
#include "data/RowSource.h"
#include "data/Unit2.h"
#include "tests/support/CaseDb.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fstream>

using namespace vindora;
using namespace vindora::data;
using vindora::test::CaseDb;

namespace {

// Binds the exception type to DatabaseError, so a test passes just the call it expects to fail and
// examines the text that comes back.
std::string messageOf(const std::function<void()>& f) {
    return test::messageOf<DatabaseError>(f);
}

bool contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

} // namespace

TEST(Database, OpenFailuresNameTheFileAndTheReason) {
    test::TempDir dir;
    {
        // This unnamed stream closes at the end of its statement and the named one at the end of
        // the block, so both files are complete on disk before the first open below.
        std::ofstream(dir.file("text.mdb")) << "this is no database at all, just some text";
        std::ofstream jet(dir.file("jet.mdb"), std::ios::binary);
        // The length has to be given because the text starts with a zero byte and would otherwise
        // end there as an empty string. It counts 4 leading bytes, the 15 characters of the name
        // and 1 closing zero, 20 in all.
        jet << std::string("\0\1\0\0Standard Jet DB\0", 20) << std::string(200, '\0');
    }
    // Each row pairs a file with a text its message must contain. For the missing file that is the
    // C library's own text for ENOENT, taken at run time so the check does not depend on the
    // platform's wording.
    const struct {
        std::string file;
        std::string reason;
    } cases[] = {
        {dir.file("missing.mdb"), std::strerror(ENOENT)},
        {dir.file("text.mdb"), "nie je databáza spisov"},
        {dir.file("jet.mdb"), "Jet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Database db;
        db.setPath(c.file);
        const std::string msg = messageOf([&] { db.open(); });
        EXPECT_TRUE(contains(msg, c.file)) << msg;
        EXPECT_TRUE(contains(msg, c.reason)) << msg;
        EXPECT_FALSE(db.connected());
    }
}

// The row source is the environment's; a value it does not know opens nothing.
TEST(Database, TheRowSourceIsChosenAtOpen) {
    CaseDb db;
    test::ScopedEnv env;
    // An empty value counts as no choice and gives the cached source, so it must not be refused
    // like an unknown word.
    for (const auto& [value, kind] :
         {std::pair{"plain", RowSource::Kind::Plain}, std::pair{"", RowSource::Kind::Cached}}) {
        SCOPED_TRACE(value);
        env.set("VINDORA_ROWS", value);
        Database d;
        d.setPath(db.path());
        d.open();
        EXPECT_EQ(d.rows().kind(), kind);
    }
    // The value is compared with regard to case: "plain" was accepted above, but "Plain" is an
    // error that quotes the setting, not a silent fall back to the cached source.
    env.set("VINDORA_ROWS", "Plain");
    Database d;
    d.setPath(db.path());
    const std::string msg = messageOf([&] { d.open(); });
    EXPECT_TRUE(contains(msg, "VINDORA_ROWS=Plain")) << msg;
    EXPECT_FALSE(d.connected());
}

TEST(Database, MissingDeclaredColumnOrTableIsNamed) {
    CaseDb db("ALTER TABLE \"Register\" DROP COLUMN \"Zodpovedny\";");
    TDM dm;
    dm.DATA.setPath(db.path());
    dm.DATA.open();
    // The dataset declares a field for the column dropped above. Opening finds the mismatch and
    // fails as a whole, leaving the dataset inactive, so the error does not wait until the field
    // is first read.
    EXPECT_TRUE(contains(messageOf([&] { dm.Register.open(); }), "Zodpovedny"));
    EXPECT_FALSE(dm.Register.active());
    // With the table present the message names the column; with the table missing, as in the next
    // line, it names the table.
    EXPECT_TRUE(contains(messageOf([&] { dm.DATA.fieldName("Register", "CEEUKX"); }), "CEEUKX"));
    EXPECT_TRUE(contains(messageOf([&] { dm.DATA.fieldName("Kniha", "CEEODKLAD"); }), "Kniha"));
    // Table and column are found without regard to case, and the result is the column's spelling
    // in the database, not the caller's.
    EXPECT_EQ(dm.DATA.fieldName("register", "ceenar"), "CEENAR");
}

TEST(Database, AddedBooleanColumnReadsFalse) {
    CaseDb db(R"(INSERT INTO "Register" ("Číslo") VALUES ('1'), ('2');)",
              {.indexes = false, .markColumns = false});
    TDM dm;
    dm.DATA.setPath(db.path());
    dm.DATA.open();
    // Confirms that the file starts without the mark columns; otherwise the calls below would
    // prove nothing about adding them.
    EXPECT_THROW(dm.DATA.fieldName("Register", "CEENAR"), DatabaseError);
    dm.DATA.createBooleanField("Register", "CEENAR");
    dm.DATA.createBooleanField("Register", "CEEUK");
    dm.DATA.createBooleanField("Kniha úkonov", "CEEODKLAD");
    // Opened after the columns are added, because a declared field without its column makes the
    // open fail.
    dm.Register.open();
    // Both rows were inserted before the columns existed, so a count of 2 means that both read
    // false in either column.
    dm.Register.setFilter("CEENAR = false and CEEUK = False");
    EXPECT_EQ(dm.Register.recordCount(), 2);
    EXPECT_EQ(dm.RegisterCEENAR->asString(), "False");
}

TEST(Database, ResetQueryStoresFalseNotNull) {
    CaseDb db(R"(
CREATE TABLE "Loose" ("Číslo" TEXT, "Flag" BOOLEAN);
INSERT INTO "Register" ("Číslo", "CEENAR", "CEEUK") VALUES ('1', 1, 1), ('2', 0, 1), ('3', -1, 0);
INSERT INTO "Loose" VALUES ('1', 1), ('2', NULL);
)");
    TDM dm;
    dm.DATA.setPath(db.path());
    EXPECT_EQ(dm.Zrusinfooodoslani.execSql(), 3); // opens the database itself
    // The coalesce makes a leftover null visible: a null joined with || makes the whole text null,
    // and group_concat would then drop that row. Row 3 starts with -1, which must be cleared just
    // like 1.
    EXPECT_EQ(
        db.scalar(
            R"(SELECT group_concat(coalesce(CEENAR, 'null') || coalesce(CEEUK, 'null'), ',') FROM "Register")"),
        "00,00,00");
    // The column itself accepts null, as the second row shows, yet an assigned null is stored as
    // 0. Both the row holding 1 and the row holding NULL must end as 0.
    dm.DATA.execute("update loose set flag = null");
    EXPECT_EQ(db.scalar(R"(SELECT group_concat(coalesce("Flag", 'null'), ',') FROM "Loose")"),
              "0,0");
}

TEST(Database, ActionQueryIsAtomicAndUsesJetComparison) {
    CaseDb db(R"(
INSERT INTO "Register" ("Číslo", "Poverenie vydal", "Archivované") VALUES
  ('1', 'OS Cheb', 0), ('2', 'os cheb', 1), ('3', 'OS Chéb', 0), ('4', 'OS Cheb', 0);
)");
    TDM dm;
    dm.DATA.setPath(db.path());
    // Parameters can be set while the database is still closed; execSql opens it. A parameter name
    // is accepted with or without its square brackets, as the two spellings of the second one here
    // and further down show.
    dm.OpravAdresy.paramByName("NovySud").setAsString("Okresní soud Cheb");
    dm.OpravAdresy.paramByName("[Stary Sud]").setAsString("OS CHEB");
    // Text is compared without regard to case but with regard to accents: "OS CHEB" matches rows
    // 1, 2 and 4, while row 3 with its "é" stays as it was. Row 2 is archived and is changed all
    // the same.
    EXPECT_EQ(dm.OpravAdresy.execSql(), 3);
    EXPECT_EQ(db.scalar(R"(SELECT group_concat("Poverenie vydal", '|') FROM "Register")"),
              "Okresní soud Cheb|Okresní soud Cheb|OS Chéb|Okresní soud Cheb");

    // A failing row leaves no row changed.
    db.exec(R"(CREATE TRIGGER refuse BEFORE UPDATE ON "Register" WHEN old."Číslo" = '4'
               BEGIN SELECT RAISE(ABORT, 'row 4 refused'); END;)");
    // Rows 1, 2 and 4 now hold the new court name and match again, but the trigger refuses row 4.
    // The count of 0 below shows that rows 1 and 2 do not keep the "X" either.
    dm.OpravAdresy.paramByName("NovySud").setAsString("X");
    dm.OpravAdresy.paramByName("Stary Sud").setAsString("okresní soud cheb");
    EXPECT_TRUE(contains(messageOf([&] { dm.OpravAdresy.execSql(); }), "row 4 refused"));
    EXPECT_EQ(db.scalar(R"(SELECT count(*) FROM "Register" WHERE "Poverenie vydal" = 'X')"), "0");
}

// An action query and a one-table query read the case table from the rows the datasets keep:
// what another program, or the program itself, changed since is seen all the same.
TEST(Database, QueriesAfterTheCaseTablesOpenSeeEveryChange) {
    CaseDb db(R"(
INSERT INTO "Register" ("Číslo", "Poverenie vydal", "PravMocUsneseni", "Archivované") VALUES
  ('1', 'OS Cheb', '2009-01-02', 0), ('2', 'OS Most', 0, 0);
)");
    TDM dm;
    test::openDataModule(dm, db.path());
    // Closing and opening runs the query again; rows left from the previous run would hide a
    // change.
    auto courts = [&] {
        dm.ZozExist.close();
        dm.ZozExist.open();
        std::vector<std::string> out;
        for (; !dm.ZozExist.eof(); dm.ZozExist.next())
            out.push_back(dm.ZozExistPoverenievydal->asString());
        return out;
    };
    ASSERT_EQ(courts(), (std::vector<std::string>{"OS Cheb", "OS Most"}));

    db.exec(R"(UPDATE "Register" SET "Poverenie vydal" = 'OS Kladno', "PravMocUsneseni" = 0
               WHERE "Číslo" = '1';)");
    EXPECT_EQ(courts(), (std::vector<std::string>{"OS Kladno", "OS Most"}));
    // Row 1 held a date when the tables were opened and got its 0 from the other connection just
    // above. Working from the rows read at open would find row 2 alone and return 1 instead of 2.
    EXPECT_EQ(
        dm.DATA.execute("update register set pravmocusneseni = null where pravmocusneseni =0"), 2);
    EXPECT_EQ(db.scalar(R"(SELECT count(*) FROM "Register" WHERE "PravMocUsneseni" IS NULL)"), "2");

    dm.OpravAdresy.paramByName("NovySud").setAsString("OS Plzeň");
    dm.OpravAdresy.paramByName("Stary Sud").setAsString("os most");
    EXPECT_EQ(dm.OpravAdresy.execSql(), 1);
    EXPECT_EQ(courts(), (std::vector<std::string>{"OS Kladno", "OS Plzeň"}));
    dm.Register.setSort(dm.Register.sort()); // reads the rows again
    EXPECT_EQ(dm.RegisterPoverenievydal->asString(), "OS Kladno");
}

TEST(Database, PostWritesOnlyChangedColumnsAndKeepsTheRow) {
    CaseDb db(R"(
CREATE TABLE "Log" ("col" TEXT);
INSERT INTO "Register" ("Číslo", "Poradie", "Poverenie vydal", "CEENAR", "CEEUK", "PravMocUsneseni")
  VALUES ('1', 1, 'OS Cheb', 0, 1, '2009-01-01'), ('2', 2, 'OS Most', 0, 0, '2009-01-02');
)");
    // A trigger per column records every column an UPDATE names.
    for (const char* col :
         {"Číslo", "Poverenie vydal", "CEENAR", "CEEUK", "PravMocUsneseni", "Headline"})
        db.exec(std::string("CREATE TRIGGER \"log ") + col + "\" AFTER UPDATE OF \"" + col +
                "\" ON \"Register\" BEGIN INSERT INTO \"Log\" VALUES ('" + col + "'); END;");
    TDM dm;
    test::openDataModule(dm, db.path());
    // Both rows pass this filter at first. The edit below turns row 1 into one that no longer
    // does, which is what the record counts further down are about.
    dm.Register.setFilter("CEENAR = false");
    dm.Register.edit();
    dm.RegisterCEENAR->setAsBoolean(true);
    dm.RegisterCEEUK->setAsBoolean(true);              // already true: not written
    dm.RegisterPoverenievydal->setAsString("OS Cheb"); // unchanged: not written
    dm.Register.next();                                // moving posts
    EXPECT_EQ(db.scalar(R"(SELECT group_concat("col") FROM "Log")"), "CEENAR");
    EXPECT_EQ(db.scalar(R"(SELECT "CEENAR" FROM "Register" WHERE "Číslo" = '1')"), "1");
    // The posted row stays in the open result until the rows are read again.
    EXPECT_EQ(dm.Register.recordCount(), 2);
    dm.Register.first();
    EXPECT_TRUE(dm.RegisterCEENAR->asBoolean());
    // A cancelled edit must leave no trace: Headline has a trigger of its own, so a write here
    // would raise the log count checked at the end from 1 to 2.
    dm.Register.edit();
    dm.RegisterHeadline->setAsString("x");
    dm.Register.cancel();
    // Setting the same filter text reads the rows again, and now row 1, whose mark was posted as
    // true, drops out.
    dm.Register.setFilter("CEENAR = false");
    EXPECT_EQ(dm.Register.recordCount(), 1);
    EXPECT_EQ(db.scalar(R"(SELECT count(*) FROM "Log")"), "1");
}

// A stored text is readable as a view into the row; anything else (null, a pending edit, no
// current row) is not, and is read as a value instead.
TEST(Database, CurrentTextIsTheStoredTextOnly) {
    CaseDb db(R"(
INSERT INTO "Register" ("Číslo", "Poradie", "Poverenie vydal") VALUES ('1', 1, 'OS Cheb'),
  ('2', 2, NULL);
)");
    TDM dm;
    test::openDataModule(dm, db.path());
    dm.Register.setFilter("");
    std::string_view text;
    ASSERT_TRUE(dm.Register.currentText(*dm.RegisterPoverenievydal, text));
    EXPECT_EQ(text, "OS Cheb");
    dm.Register.edit();
    dm.RegisterPoverenievydal->setAsString("OS Most");
    EXPECT_FALSE(dm.Register.currentText(*dm.RegisterPoverenievydal, text));
    dm.Register.cancel();
    // Lands on row 2, whose court is NULL; the move after it goes past the last row, where there
    // is no current row at all.
    dm.Register.next();
    EXPECT_FALSE(dm.Register.currentText(*dm.RegisterPoverenievydal, text));
    dm.Register.next();
    EXPECT_TRUE(dm.Register.eof());
    EXPECT_FALSE(dm.Register.currentText(*dm.RegisterPoverenievydal, text));
}

// Cached rows sit in chunks of a megabyte with their rowids, integers in 7-bit groups: a row
// longer than a chunk, and integers of every size, read back as stored.
TEST(Database, LongRowsAndIntegersOfEverySizeReadBackAsStored) {
    CaseDb db(R"(
INSERT INTO "Register" ("Číslo", "Poradie") VALUES ('a', -9223372036854775808), ('b', 9223372036854775807),
  ('c', -1), ('d', 128);
INSERT INTO "Povinní" ("Ex číslo", "Názov subjektu", "HlavaII", "Poradie") VALUES ('a', 'N1', 1, 9223372036854775807),
  ('a', 'N2', 1, -64), ('a', 'N3', 1, -65);
INSERT INTO "Nepeňažné plnenie" ("Ex", "Popis") VALUES ('a', 'short'),
  ('a', replace(hex(zeroblob(750000)), '00', 'xy')), ('a', 'after');
)");
    TDM dm;
    test::openDataModule(dm, db.path());
    dm.Register.setFilter("");
    std::string order;
    for (dm.Register.first(); !dm.Register.eof(); dm.Register.next())
        order += dm.Registerslo->asString();
    // The rows come in the order of Poradie as signed numbers: the least 64-bit value (a), -1 (c),
    // 128 (d), the greatest (b). An integer damaged on its way through the cache would change this
    // order.
    EXPECT_EQ(order, "acdb");
    // The debtors and the texts read below belong to the current case, so the walk has to return
    // to case a, which owns them.
    dm.Register.first();
    std::vector<std::int64_t> debtors;
    for (; !dm.Povinny.eof(); dm.Povinny.next())
        debtors.push_back(dm.Povinny.currentValue(*dm.PovinnyPoradie).integer());
    // Seven bits in two's complement hold -64 to 63, so -64 and -65 lie on either side of the step
    // from one group to two.
    EXPECT_EQ(debtors, (std::vector<std::int64_t>{-65, -64, 9223372036854775807}));
    std::vector<std::size_t> sizes;
    for (; !dm.NepPln.eof(); dm.NepPln.next())
        sizes.push_back(dm.NepPlnPopis->asString().size());
    // The long text comes from 750000 zero bytes, which hex turns into 1500000 characters;
    // replacing "00" by "xy" keeps that length, well over a megabyte. The short row after it shows
    // that reading goes on at the right place.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{5, 1500000, 5}));
}

// A post of one column (the export's mark): written only where the stored value is another Jet
// value; a row another program deleted is an error whether or not the value would change.
TEST(Database, PostOfOneColumnComparesWithWhatIsStored) {
    // Any number other than 0 counts as true, so -1, 1 and 0.5 already equal true and are not
    // written again, while 2 is written when false is set. The text 'x' does not count as true and
    // is replaced.
    const struct {
        const char* stored; // CEENAR as the file holds it
        bool set;
        bool written;
    } cases[] = {
        {"-1", true, false},  {"1", true, false},  {"0", true, true},
        {"0.5", true, false}, {"'x'", true, true}, {"2", false, true},
    };
    for (const auto& c : cases) {
        CaseDb db(std::string(R"(
CREATE TABLE "Log" ("col" TEXT);
INSERT INTO "Register" ("Číslo", "Poradie", "CEENAR") VALUES ('1', 1, )") +
                  c.stored + "), ('2', 2, 0);");
        db.exec(R"(CREATE TRIGGER "log" AFTER UPDATE OF "CEENAR" ON "Register"
                   BEGIN INSERT INTO "Log" VALUES ('CEENAR'); END;)");
        TDM dm;
        test::openDataModule(dm, db.path());
        dm.Register.edit();
        dm.RegisterCEENAR->setAsBoolean(c.set);
        dm.Register.post();
        EXPECT_EQ(db.scalar(R"(SELECT count(*) FROM "Log")"), c.written ? "1" : "0") << c.stored;
        EXPECT_EQ(dm.RegisterCEENAR->asBoolean(), c.set) << c.stored;

        // The dataset still stands on its copy of the deleted row, so edit succeeds and post is
        // what fails. The value set is the one posted just before: a post that compared it with
        // that copy alone would find nothing to write and miss the deletion.
        db.exec(R"(DELETE FROM "Register" WHERE "Číslo" = '1')");
        dm.Register.edit();
        dm.RegisterCEENAR->setAsBoolean(c.set);
        EXPECT_TRUE(contains(messageOf([&] { dm.Register.post(); }), "deleted by another user"))
            << c.stored;
    }
}

// A posted row shows its new values in its own result only: another dataset over the same rows
// keeps what it read until it reads again.
TEST(Database, PostedRowIsSeenOnlyByItsOwnResult) {
    CaseDb db(
        R"(INSERT INTO "Register" ("Číslo", "Poradie", "CEENAR") VALUES ('1', 1, 0), ('2', 2, 0);)");
    TDM dm;
    test::openDataModule(dm, db.path());
    TableDataset other(dm.DATA, "other", "Register");
    Field& otherMark = other.declareField("CEENAR", FieldType::Boolean);
    other.open();
    // Pass 0 turns the mark from false to true and pass 1 turns it back, so both directions are
    // checked. In pass 1 the other dataset must still show true, which it read when it was
    // reopened at the end of pass 0.
    for (int pass = 0; pass < 2; ++pass) {
        dm.Register.first();
        dm.Register.edit();
        dm.RegisterCEENAR->setAsBoolean(pass == 0);
        dm.Register.post();
        // Moving away and back makes the check read the posted value from the result's row rather
        // than from the finished edit.
        dm.Register.next();
        dm.Register.first();
        EXPECT_EQ(dm.RegisterCEENAR->asBoolean(), pass == 0);
        other.first();
        EXPECT_EQ(otherMark.asBoolean(), pass != 0) << pass;
        other.close();
        other.open();
        EXPECT_EQ(otherMark.asBoolean(), pass == 0) << pass;
    }
}

TEST(Database, TransactionsAndSavepoints) {
    CaseDb db(R"(INSERT INTO "Register" ("Číslo") VALUES ('1'), ('2');)");
    Database d;
    d.setPath(db.path());
    d.open();
    d.beginTransaction();
    d.execute("update register set ceenar = true where Číslo = '1'");
    d.savepoint("case2");
    d.execute("update register set ceenar = true where Číslo = '2'");
    // Undoes the update of case 2 but keeps that of case 1 and the transaction itself. The
    // savepoint survives a rollback to it, which is why it can and must still be released.
    d.rollbackToSavepoint("case2");
    d.releaseSavepoint("case2");
    EXPECT_TRUE(d.inTransaction());
    EXPECT_EQ(db.scalar(R"(SELECT sum(CEENAR) FROM "Register")"), "0"); // not committed yet
    d.commit();
    EXPECT_EQ(db.scalar(R"(SELECT group_concat(CEENAR) FROM "Register")"), "1,0");
    d.beginTransaction();
    d.execute("update register set ceeuk = true");
    d.rollback();
    EXPECT_EQ(db.scalar(R"(SELECT sum(CEEUK) FROM "Register")"), "0");
}

// A rollback to a savepoint changes the stamps of the tables written since the savepoint, each to
// one never seen before, and no other table's: a case that fails in the middle of a run takes back
// its own marks without making every detail table be read again. The datasets then read what the
// database holds again.
TEST(Database, RollingBackToASavepointStartsAgainOnlyTheTablesWrittenSinceIt) {
    CaseDb db(R"(INSERT INTO "Register" ("Číslo") VALUES ('1'), ('2');
INSERT INTO "Povinní" ("Ex číslo", "Názov subjektu", "HlavaII") VALUES ('1', 'Novák', 1);)");
    Database d;
    d.setPath(db.path());
    d.open();
    TableDataset debtors(d, "debtors", "Povinní");
    Field& name = debtors.declareField("Názov subjektu", FieldType::Text, 50);
    debtors.setFilter("[Ex číslo] = '1'");
    debtors.open();
    auto names = [&] {
        std::string s;
        for (debtors.first(); !debtors.eof(); debtors.next())
            s += name.asString() + ";";
        return s;
    };
    // The stamp is optional; value() throws when there is none, so the test fails instead of
    // comparing two empty stamps as equal.
    auto stamp = [&](const char* table) { return d.engine().changeStamp(table).value(); };
    const ChangeStamp adresy = stamp("Adresy");
    d.beginTransaction();
    d.savepoint("case");
    d.execute("update register set ceenar = true where Číslo = '1'");
    const ChangeStamp registerWritten = stamp("Register");
    d.savepoint("debtor");
    const ChangeStamp povinniBefore = stamp("Povinní");
    d.execute("update [Povinní] set [Názov subjektu] = 'Černý'");
    const ChangeStamp povinniWritten = stamp("Povinní");
    // The filter text is unchanged; setting it is what makes the dataset read again, here and
    // after the rollback.
    debtors.setFilter("[Ex číslo] = '1'");
    EXPECT_EQ(names(), "Černý;");
    d.rollbackToSavepoint("debtor");
    EXPECT_NE(stamp("Povinní"), povinniWritten);
    EXPECT_NE(stamp("Povinní"), povinniBefore);
    // Register was written before the savepoint "debtor", so rolling back to that one must leave
    // its stamp alone. The rollback to the outer savepoint "case" further down takes the mark back
    // and does change it.
    EXPECT_EQ(stamp("Register"), registerWritten);
    debtors.setFilter("[Ex číslo] = '1'");
    EXPECT_EQ(names(), "Novák;");
    d.rollbackToSavepoint("case");
    EXPECT_NE(stamp("Register"), registerWritten);
    EXPECT_EQ(stamp("Adresy"), adresy);
    // Rolled back again with nothing written since: nothing starts again.
    const ChangeStamp povinni = stamp("Povinní");
    d.rollbackToSavepoint("case");
    EXPECT_EQ(stamp("Povinní"), povinni);
    d.releaseSavepoint("case");
    d.commit();
    EXPECT_EQ(db.scalar(R"(SELECT sum(CEENAR) FROM "Register")"), "0");
    EXPECT_EQ(stamp("Adresy"), adresy);
}

TEST(Database, LockedDatabaseIsAnErrorAndChangesNothing) {
    CaseDb db(R"(INSERT INTO "Register" ("Číslo") VALUES ('1');)");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.path().c_str(), &other), SQLITE_OK);
    // A second connection holds the whole file until the ROLLBACK near the end, so waiting longer
    // could not help and a short timeout loses nothing.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    Database d;
    d.setPath(db.path());
    d.setLockTimeout(50);
    // Open and update share one call, so the test does not fix which of the two meets the lock
    // first.
    const std::string msg = messageOf([&] {
        d.open();
        d.execute("update register set ceenar = true");
    });
    // In the user's language: the database's file, and what to do.
    EXPECT_TRUE(contains(msg, "Databázu spisov " + db.path() + " práve zamyká iný program")) << msg;
    EXPECT_TRUE(contains(msg, "skúste to znova")) << msg;
    // The lock has to go before the last check, which reads the file through another connection
    // and would meet it too.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(db.scalar(R"(SELECT CEENAR FROM "Register")"), "0");
}

TEST(Database, Queries) {
    CaseDb db(R"(
INSERT INTO "Register" ("Číslo", "Poverenie vydal", "Archivované") VALUES
  ('1', 'OS Cheb', 0), ('2', 'os cheb', 0), ('3', NULL, 0), ('4', 'OS Most', 1), ('5', 'Krajský soud', NULL);
INSERT INTO "Povinní" ("Ex číslo", "Názov subjektu", "HlavaII") VALUES
  ('1', 'Novák, zast. otcem', 1), ('1', 'zast. Král', 1), ('2', 'Bez lomítka', 1), ('2', 'Tečka', 1),
  ('4', 'Archiv, zast.', 1), ('5', 'Prázdné', 1), ('5', 'Null', 1);
INSERT INTO "Adresy" ("Názov subjektu", "Rodné číslo") VALUES
  ('NOVÁK, ZAST. OTCEM', '755101/1234'), ('zast. Král', '12'), ('Bez lomítka', '7551011234'),
  ('Tečka', '1.1.1960'), ('Archiv, zast.', '1'), ('Prázdné', ''), ('Null', NULL);
)");
    TDM dm;
    dm.DATA.setPath(db.path());
    dm.ZozExist.open();
    std::vector<std::string> courts;
    for (; !dm.ZozExist.eof(); dm.ZozExist.next())
        courts.push_back(
            dm.ZozExistPoverenievydal->isNull() ? "<null>" : dm.ZozExistPoverenievydal->asString());
    // Courts differing just in case are listed once, and the archived case's "OS Most" is left
    // out. Case 5, whose archive mark is NULL, counts as not archived. A null court gets a line of
    // its own, ahead of the texts.
    EXPECT_EQ(courts, (std::vector<std::string>{"<null>", "Krajský soud", "OS Cheb"}));

    dm.ZleSubjekty.open();
    std::vector<std::string> rows;
    for (; !dm.ZleSubjekty.eof(); dm.ZleSubjekty.next())
        rows.push_back(dm.ZleSubjektyExslo->asString() + " " +
                       dm.ZleSubjektyNzovsubjektu->asString() + " " +
                       dm.ZleSubjektyRodnslo->asString());
    // Sorted here because the check is about which rows are found, not their order.
    std::sort(rows.begin(), rows.end());
    // Debtor and address are joined by name without regard to case, and the name shown has the
    // address table's spelling. Case 4 is archived and missing. In case 5 an empty number is
    // listed and a null one is not; in case 2 the number without a slash is listed and the date is
    // not.
    EXPECT_EQ(rows, (std::vector<std::string>{"1 NOVÁK, ZAST. OTCEM 755101/1234", "1 zast. Král 12",
                                              "2 Bez lomítka 7551011234", "5 Prázdné "}));
}
