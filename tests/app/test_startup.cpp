/*
 * Runs the program's start-up against a made-up office and checks what it leaves behind. Each test
 * arranges a registry and mostly a database, calls start(), and then looks at the datasets in dm,
 * the counters in state, what host was given to show, and the files and tables themselves.
 * Start-up finds the database through the registry, opens it, repairs dates and adds columns, and
 * then opens the datasets; a step that fails throws, which stops the later ones and leaves the
 * earlier ones done. The number saved afterwards goes through the registry key kept in state, so
 * start() has to come first.
 */
#include "tests/app/StartupFixture.h"

#include "app/Paths.h"

#include <functional>

using vindora::DatabaseError;
using vindora::Error;
using vindora::app::DatabaseOpenError;
using vindora::app::RegistryError;
using vindora::app::RootKey;
using vindora::app::saveBailiffNumber;
using vindora::test::readFile;
using vindora::test::StartupFixture;
using vindora::test::writeFile;

namespace {

// Two new cases ("8/26" first by "Poradie"), one completion due, and cases that count for
// neither: zero resolution dates (a number and the text), announced and finished, archived.
const char* const kOffice = R"sql(
INSERT INTO "Register"("Číslo","Poradie","PravMocUsneseni","CEENAR","CEEUK","Archivované","Dátum ukončenia") VALUES
  ('1/26', 2, '2026-01-10', 0, 0, 0, NULL),
  ('8/26', 1, '2026-01-12', 0, 0, 0, NULL),
  ('2/26', 3, 0, 0, 0, 0, NULL),
  ('3/26', 4, '1899-12-30', 0, 0, 0, NULL),
  ('4/26', 5, '2026-02-01', 1, 0, 0, '2026-03-01'),
  ('5/26', 6, '2026-02-01', 1, 1, 0, '2026-03-01'),
  ('6/26', 7, '2026-02-01', 0, 0, 1, NULL);
INSERT INTO "Povinní"("Ex číslo","Názov subjektu","HlavaII","Poradie") VALUES
  ('1/26', 'Dvořák Petr', 1, 1),
  ('8/26', 'Nováková Jana', 1, 1);
INSERT INTO "Adresy"("Názov subjektu","Mesto") VALUES ('Nováková Jana', 'Brno');
)sql";

// Lists the open datasets in the fixed order written here, whatever the order of opening, so that
// results compare as whole vectors. After a stop the list shows how far start-up came: "Register"
// alone means that "Povinny" did not open.
std::vector<std::string> activeDatasets(vindora::data::TDM& dm) {
    std::vector<std::string> names;
    for (vindora::data::Dataset* ds : std::initializer_list<vindora::data::Dataset*>{
             &dm.Register, &dm.Povinny, &dm.AdresaPov, &dm.Uroky, &dm.Prisl, &dm.NepPln,
             &dm.ZozExist})
        if (ds->active())
            names.push_back(ds->name());
    return names;
}

// Engines spell names in the letter case of the SQL that named them.
std::string asciiLower(std::string s) {
    // Only A to Z change. The bytes of letters such as "Č" stay as they are, so both sides of a
    // comparison must already agree in those.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace

TEST_F(StartupFixture, RunsEveryStepOnAFreshOffice) {
    createCaseDb(kOffice);
    writeRegistry(RootKey::CurrentUser, "\"DATA\"=" + dataValue(tavrexFolder().string()) +
                                            "\n\"CisloExekutora\"=\"092\"\n");
    start();

    EXPECT_EQ(dm->DATA.path(), (tavrexFolder() / "data.mdb").string());
    EXPECT_TRUE(dm->DATA.connected());
    EXPECT_EQ(host.bailiffNumber, "092");

    // both zero dates are gone, and only they
    EXPECT_EQ(query(R"(SELECT "Číslo" FROM "Register" WHERE "PravMocUsneseni" IS NULL ORDER BY 1)"),
              (std::vector<std::string>{"2/26", "3/26"}));

    EXPECT_EQ(activeDatasets(*dm),
              (std::vector<std::string>{"Register", "Povinny", "AdresaPov", "Uroky", "Prisl",
                                        "NepPln", "ZozExist"}));
    // 1/26 and 8/26 have a resolution date, no CEENAR mark and are not archived: two new cases.
    // 4/26 has CEENAR but not CEEUK, and an end date: one completion. 2/26 and 3/26 have only zero
    // dates, 5/26 has both marks and 6/26 is archived, so none of these counts.
    EXPECT_EQ(state->counters.newCases, 2);
    EXPECT_EQ(state->counters.completions, 1);
    EXPECT_EQ(host.shownCounters, std::make_pair(2, 1));

    // the new-case selection stays, on its first case, with the details of that case
    EXPECT_EQ(dm->Register.recordCount(), 2);
    // The first row has number 0. "Poradie" puts 8/26 (1) ahead of 1/26 (2), although it was
    // inserted later.
    EXPECT_EQ(dm->Register.recNo(), 0);
    EXPECT_EQ(dm->Registerslo->asString(), "8/26");
    // The details follow the current case: of the two rows in "Povinní" only the one for 8/26 is
    // left, and its name leads to the row in "Adresy".
    EXPECT_EQ(dm->Povinny.recordCount(), 1);
    EXPECT_EQ(dm->PovinnyNzovsubjektu->asString(), "Nováková Jana");
    EXPECT_EQ(dm->AdresaPovMesto->asString(), "Brno");

    // the working folders, in a drive that had none of them
    EXPECT_EQ(host.lines, std::vector<std::string>{"vytváram adresár c:\\ceedata"});
    for (const char* sub : {"ceedata", "ceedata/out", "ceedata/in"})
        EXPECT_TRUE(std::filesystem::is_directory(drivesFolder() / "c" / sub)) << sub;
}

// Even with no cases the counters are shown, as zeroes. That differs from a start that stopped
// early, where shownCounters stays unset.
TEST_F(StartupFixture, NoCaseWaitingShowsZeroes) {
    createCaseDb();
    writeRegistry(RootKey::CurrentUser, "\"DATA\"=" + dataValue(tavrexFolder().string()) + "\n");
    start();
    EXPECT_EQ(host.shownCounters, std::make_pair(0, 0));
    EXPECT_FALSE(host.bailiffNumber.has_value()); // no "CisloExekutora": Edit1 stays empty
    EXPECT_EQ(dm->Register.recordCount(), 0);
}

// The local machine's key is used only when the current user has none. The key chosen at start-up
// also takes the number saved later, so the number goes back to where it was read from.
TEST_F(StartupFixture, TheCurrentUsersKeyWinsAndTakesTheNumber) {
    struct Case {
        const char* name;
        bool underCurrentUser;
        bool underLocalMachine;
    };
    const Case cases[] = {
        {"both roots", true, true},
        {"local machine only", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both rounds share one fixture. Without a fresh office the current user's key from the
        // first round would still be there and decide the second.
        freshOffice();
        newProgram();
        createCaseDb();
        const std::string good =
            "\"DATA\"=" + dataValue(tavrexFolder().string()) + "\n\"CisloExekutora\"=\"";
        if (c.underCurrentUser)
            writeRegistry(RootKey::CurrentUser, good + "from user\"\n");
        // With both keys present, the machine's "DATA" names a folder that does not exist, so a
        // start that took the wrong key could not open the database.
        if (c.underLocalMachine)
            writeRegistry(RootKey::LocalMachine, c.underCurrentUser ? "\"DATA\"=\"c:\\\\nowhere\"\n"
                                                                    : good + "from machine\"\n");
        start();
        EXPECT_EQ(host.bailiffNumber, c.underCurrentUser ? "from user" : "from machine");

        // The spaces must reach the file as typed; nothing trims them.
        saveBailiffNumber(*state, "  77 ");
        const auto written =
            registryFile(c.underCurrentUser ? RootKey::CurrentUser : RootKey::LocalMachine);
        EXPECT_NE(readFile(written).find("\"CisloExekutora\"=\"  77 \""), std::string::npos);
        saveBailiffNumber(*state, ""); // an empty box is written too
        EXPECT_NE(readFile(written).find("\"CisloExekutora\"=\"\""), std::string::npos);
        if (c.underCurrentUser) {
            // The number may appear under one root only: the other file must not mention it or, in
            // the second round, must not even be created.
            EXPECT_EQ(readFile(registryFile(RootKey::LocalMachine)).find("CisloExekutora"),
                      std::string::npos);
        } else {
            EXPECT_FALSE(std::filesystem::exists(registryFile(RootKey::CurrentUser)));
        }
    }
}

TEST_F(StartupFixture, DataEndingInABackslashIsPassedOnAsBuilt) {
    createCaseDb();
    writeRegistry(RootKey::CurrentUser, "\"DATA\"=\"c:\\\\tavrex\\\\\"\n");
    std::filesystem::create_directories(drivesFolder() / "c");
    std::filesystem::rename(tavrexFolder(), drivesFolder() / "c" / "tavrex");
    start();
    EXPECT_EQ(dm->DATA.path(), (drivesFolder() / "c" / "tavrex").string() + "//data.mdb");
    EXPECT_TRUE(dm->DATA.connected());
}

// The false passed to createCaseDb leaves the mark columns out. The script then adds CEENAR by
// hand, so start-up has to add just CEEUK and "CEEODKLAD", each at the end of its table.
TEST_F(StartupFixture, AddsOnlyTheMissingMarkColumns) {
    createCaseDb(R"sql(
ALTER TABLE "Register" ADD COLUMN "CEENAR" INTEGER;
INSERT INTO "Register"("Číslo","Poradie","PravMocUsneseni","CEENAR","Archivované") VALUES ('1/26', 1, '2026-01-10', 1, 0);
INSERT INTO "Kniha úkonov" DEFAULT VALUES;
)sql",
                 false);
    writeRegistry(RootKey::CurrentUser, "\"DATA\"=" + dataValue(tavrexFolder().string()) + "\n");
    auto registerColumns = columnsOf("Register");
    ASSERT_EQ(registerColumns.back(), "CEENAR");
    const auto bookColumns = columnsOf("Kniha úkonov");
    start();

    registerColumns.push_back("CEEUK");
    EXPECT_EQ(columnsOf("Register"), registerColumns);
    auto withMark = bookColumns;
    withMark.push_back("CEEODKLAD");
    EXPECT_EQ(columnsOf("Kniha úkonov"), withMark);
    // CEENAR kept its value; the added columns read False on the existing rows
    EXPECT_EQ(query(R"(SELECT "CEENAR", "CEEUK" FROM "Register")"),
              std::vector<std::string>{"1|0"});
    // The row was there before the column. Comparing with 0 also proves that it does not read
    // NULL, since NULL would not match.
    EXPECT_EQ(query(R"(SELECT count(*) FROM "Kniha úkonov" WHERE "CEEODKLAD" = 0)"),
              std::vector<std::string>{"1"});
    // The only case already has CEENAR and has no end date, so it is neither new nor due for
    // completion.
    EXPECT_EQ(state->counters.completions, 0);
    EXPECT_EQ(state->counters.newCases, 0);

    // a second start on the unchanged database touches no column
    const std::string schema = schemaText();
    newProgram();
    start();
    EXPECT_EQ(schemaText(), schema);
}

// A ceedata folder that exists counts as set up: start-up announces nothing and does not add out
// and in below it, so their presence cannot be taken for granted afterwards.
TEST_F(StartupFixture, AnExistingCeedataFolderIsLeftAsItIs) {
    createCaseDb();
    writeRegistry(RootKey::CurrentUser, "\"DATA\"=" + dataValue(tavrexFolder().string()) + "\n");
    std::filesystem::create_directories(drivesFolder() / "c" / "ceedata");
    start();
    EXPECT_TRUE(host.lines.empty());
    EXPECT_FALSE(std::filesystem::exists(drivesFolder() / "c" / "ceedata" / "out"));
    EXPECT_FALSE(std::filesystem::exists(drivesFolder() / "c" / "ceedata" / "in"));
}

// Where start-up stops, the rest does not run: datasets not yet opened stay closed and the
// counters are not shown. Only a failed open of the database ends the program.
TEST_F(StartupFixture, StopsWhereItFails) {
    struct Case {
        const char* name;
        std::function<void(StartupFixture&)> arrange;
        bool endsProgram;
        const char* messagePart; // of what(), or of reason() when the program ends
        std::vector<std::string> active;
        // False when the failure comes before or at the opening of the database, true for the
        // failures after it.
        bool connected;
    };
    const auto registryPointingAt = [](StartupFixture& f, const std::string& folder) {
        f.writeRegistry(RootKey::CurrentUser, "\"DATA\"=" + f.dataValue(folder) + "\n");
    };
    const std::vector<std::string> none;
    const Case cases[] = {
        {"registry file that cannot be parsed",
         [](StartupFixture& f) {
             writeFile(f.registryFile(RootKey::CurrentUser),
                       "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\SOFTWARE\n");
         },
         false, "HKEY_CURRENT_USER.reg sa nedá prečítať, riadok 2", none, false},
        {"DATA that is not text",
         [](StartupFixture& f) {
             f.writeRegistry(RootKey::CurrentUser, "\"DATA\"=dword:00000001\n");
         },
         false, "\"DATA\"", none, false},
        {"DATA missing", [](StartupFixture& f) { f.writeRegistry(RootKey::CurrentUser, ""); }, true,
         "data.mdb", none, false},
        {"no key under either root and none can be created",
         [](StartupFixture& f) {
             // A plain file in the path keeps either root from being read or created. "DATA" then
             // reads as empty, which is no error by itself; start-up goes on and fails when it
             // opens data.mdb.
             writeFile(f.dir / "blocked", "");
             f.env.set("VINDORA_REGISTRY", (f.dir / "blocked" / "registry").string());
         },
         true, "data.mdb", none, false},
        {"DATA pointing nowhere",
         [=](StartupFixture& f) { registryPointingAt(f, (f.dir / "nowhere").string()); }, true,
         "nowhere", none, false},
        {"a file that is not a database",
         [=](StartupFixture& f) {
             writeFile(f.tavrexFolder() / "data.mdb", "just some text, not a case database\n");
             registryPointingAt(f, f.tavrexFolder().string());
         },
         true, "data.mdb", none, false},
        // Opened as a file, each would block the start (a FIFO waits for a writer) or fail
        // far from the reason: only a regular file is a case database.
        {"a FIFO named data.mdb",
         [=](StartupFixture& f) {
             std::filesystem::create_directories(f.tavrexFolder());
             ASSERT_EQ(mkfifo((f.tavrexFolder() / "data.mdb").c_str(), 0600), 0);
             registryPointingAt(f, f.tavrexFolder().string());
         },
         true, "nie je to súbor", none, false},
        {"a device named data.mdb",
         [=](StartupFixture& f) {
             std::filesystem::create_directories(f.tavrexFolder());
             // The device is reached through a symbolic link, so the check has to look at the
             // link's target.
             std::filesystem::create_symlink("/dev/zero", f.tavrexFolder() / "data.mdb");
             registryPointingAt(f, f.tavrexFolder().string());
         },
         true, "nie je to súbor", none, false},
        {"a folder named data.mdb",
         [=](StartupFixture& f) {
             std::filesystem::create_directories(f.tavrexFolder() / "data.mdb");
             registryPointingAt(f, f.tavrexFolder().string());
         },
         true, "priečinok", none, false},
        {"the zero-date update fails",
         [=](StartupFixture& f) {
             // The database itself opens, so the program does not end; the missing column stops
             // the update before a dataset is opened.
             f.createCaseDb(R"(ALTER TABLE "Register" DROP COLUMN "PravMocUsneseni";)");
             registryPointingAt(f, f.tavrexFolder().string());
         },
         false, "PravMocUsneseni", none, true},
        {"no \"Kniha úkonov\"",
         [=](StartupFixture& f) {
             f.createCaseDb(R"(DROP TABLE "Kniha úkonov";)");
             registryPointingAt(f, f.tavrexFolder().string());
         },
         false, "Kniha úkonov", none, true},
        {"\"Register\" a view",
         [=](StartupFixture& f) {
             // The view shows the rows of the renamed table, yet start-up still stops, with a
             // message that names the table and before the first dataset is open.
             f.createCaseDb(R"(INSERT INTO "Register" ("Číslo") VALUES ('1/26');
                 ALTER TABLE "Register" RENAME TO "Spisy";
                 CREATE VIEW "Register" AS SELECT * FROM "Spisy";)");
             registryPointingAt(f, f.tavrexFolder().string());
         },
         false, "table Register", none, true},
        {"\"Povinní\" a view",
         [=](StartupFixture& f) {
             // "Register" is opened before "Povinny" and stays open, which shows that a stop does
             // not close what was already opened.
             f.createCaseDb(R"(INSERT INTO "Register" ("Číslo") VALUES ('1/26');
                 INSERT INTO "Povinní" ("Ex číslo", "Názov subjektu") VALUES ('1/26', 'A');
                 ALTER TABLE "Povinní" RENAME TO "Dlžníci";
                 CREATE VIEW "Povinní" AS SELECT * FROM "Dlžníci";)");
             registryPointingAt(f, f.tavrexFolder().string());
         },
         false,
         "table Povinní",
         {"Register"},
         true},
        {"\"Register\" without row ids",
         [=](StartupFixture& f) {
             f.createCaseDb(R"(ALTER TABLE "Register" RENAME TO "Spisy";
                 CREATE TABLE "Register" ("Číslo" TEXT PRIMARY KEY, "Poradie" INTEGER,
                     "PravMocUsneseni" DATETIME, "CEENAR" INTEGER NOT NULL DEFAULT 0,
                     "CEEUK" INTEGER NOT NULL DEFAULT 0, "Archivované" INTEGER,
                     "Poverenie vydal" TEXT, "Dátum ukončenia" DATETIME) WITHOUT ROWID;
                 INSERT INTO "Register" ("Číslo") VALUES ('1/26');)");
             registryPointingAt(f, f.tavrexFolder().string());
         },
         false, "table Register", none, true},
        {"the zero-date update stopped by the database",
         [=](StartupFixture& f) {
             // The trigger fires once for each updated row, so the zero date of 1/26 is needed:
             // with no row to change, the update would succeed. RAISE(ABORT, 'no') fails the
             // statement with the text "no", and the message must give that text together with the
             // statement.
             f.createCaseDb(
                 R"(INSERT INTO "Register" ("Číslo", "PravMocUsneseni") VALUES ('1/26', 0);
                 CREATE TRIGGER "stop" BEFORE UPDATE ON "Register" BEGIN SELECT RAISE(ABORT, 'no'); END;)");
             registryPointingAt(f, f.tavrexFolder().string());
         },
         false, "no (in: update register set", none, true},
        {"a declared column missing",
         [=](StartupFixture& f) {
             f.createCaseDb(R"(ALTER TABLE "Adresy" DROP COLUMN "Mesto";)");
             registryPointingAt(f, f.tavrexFolder().string());
         },
         false,
         "Mesto",
         {"Register", "Povinny"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshOffice();
        newProgram();
        c.arrange(*this);
        std::string message;
        bool ended = false;
        try {
            start();
            ADD_FAILURE() << "start-up did not stop";
        } catch (const DatabaseOpenError& e) {
            // Caught ahead of the general Error, so that only this type marks the program as
            // ended. what() is one fixed text for the user, and the actual cause is in reason().
            ended = true;
            message = e.reason();
            EXPECT_STREQ(e.what(), "Nemôžem otvoriť databázu!!! Buď DAO nie je nainštalované "
                                   "alebo je databázový súbor poškodený!!!");
        } catch (const Error& e) {
            message = e.what();
        }
        EXPECT_EQ(ended, c.endsProgram);
        EXPECT_NE(asciiLower(message).find(asciiLower(c.messagePart)), std::string::npos)
            << message;
        EXPECT_EQ(activeDatasets(*dm), c.active);
        EXPECT_EQ(dm->DATA.connected(), c.connected);
        EXPECT_FALSE(host.shownCounters.has_value());
        EXPECT_TRUE(host.lines.empty());
        // One case points the variable below a plain file; this sets it back for the cases that
        // follow.
        env.set("VINDORA_REGISTRY", (dir / "registry").string());
    }
}

// The zero date is cleared and both columns are added to "Register" before the missing "Kniha
// úkonov" stops the run. Nothing is rolled back, so the next start meets a database that is partly
// brought up to date.
TEST_F(StartupFixture, AFailedColumnAdditionLeavesTheEarlierStepsDone) {
    createCaseDb(R"(
DROP TABLE "Kniha úkonov";
INSERT INTO "Register"("Číslo","Poradie","PravMocUsneseni") VALUES ('1/26', 1, 0);
)",
                 false);
    writeRegistry(RootKey::CurrentUser, "\"DATA\"=" + dataValue(tavrexFolder().string()) + "\n");
    EXPECT_THROW(start(), DatabaseError);
    const std::string schema = schemaText();
    EXPECT_NE(schema.find("CEENAR"), std::string::npos);
    EXPECT_NE(schema.find("CEEUK"), std::string::npos);
    EXPECT_EQ(query(R"(SELECT count(*) FROM "Register" WHERE "PravMocUsneseni" IS NULL)"),
              std::vector<std::string>{"1"});
}

// Start-up throws because no key could give it the folder, but state can still be used afterwards:
// the save is tried, and it fails with an error that names the value instead of losing the number
// silently.
TEST_F(StartupFixture, SavingTheNumberFailsWhenTheKeyCouldNotBeOpened) {
    writeFile(dir / "blocked", "");
    env.set("VINDORA_REGISTRY", (dir / "blocked" / "registry").string());
    EXPECT_THROW(start(), DatabaseOpenError);
    try {
        saveBailiffNumber(*state, "092");
        ADD_FAILURE() << "the write did not fail";
    } catch (const RegistryError& e) {
        EXPECT_NE(std::string(e.what()).find("\"CisloExekutora\""), std::string::npos) << e.what();
    }
}
