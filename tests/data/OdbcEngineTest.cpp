// The ODBC engine itself, on SQLite files through the SQLite ODBC driver of ODBCSYSINI.
#include "data/OdbcEngine.h"
#include "data/Database.h"
#include "data/Error.h"
#include "data/ScratchFile.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

using namespace vindora;
using namespace vindora::data;
namespace fs = std::filesystem;

namespace {

class Folder {
public:
    Folder() {
        static std::atomic<int> n{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        // Under wine the SQLite ODBC driver is the host's: it needs a host path (VINDORA_TEST_TMP).
        const char* base = std::getenv("VINDORA_TEST_TMP");
        m_path = (base && *base ? fs::path(base) : fs::temp_directory_path()) /
                 ("vindora-odbc-" + std::to_string(stamp) + "-" + std::to_string(++n));
        fs::create_directories(m_path);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    std::string file(const std::string& name) const { return (m_path / name).generic_string(); }

private:
    fs::path m_path;
};

std::string sqliteConnection(const std::string& file) {
    return "Driver=SQLite3;Database=" + file + ";Timeout=2000;";
}

std::unique_ptr<OdbcEngine> connect(const std::string& file,
                                    OdbcEngine::Savepoints sp = OdbcEngine::Savepoints::Automatic) {
    OdbcEngine::Options o;
    o.savepoints = sp;
    return std::make_unique<OdbcEngine>(sqliteConnection(file), file, o);
}

std::vector<std::vector<Value>> rows(Engine& e, const std::string& sql) {
    std::vector<std::vector<Value>> out;
    auto st = e.prepare(sql);
    while (st->step()) {
        std::vector<Value> r;
        for (int i = 0; i < st->columnCount(); ++i)
            r.push_back(st->column(i));
        out.push_back(std::move(r));
    }
    return out;
}

std::string text(Engine& e, const std::string& sql) {
    std::string s;
    for (const auto& r : rows(e, sql))
        for (const auto& v : r)
            s += (s.empty() ? "" : ",") + (v.isNull()   ? std::string("null")
                                           : v.isText() ? v.text()
                                                        : std::to_string(v.integer()));
    return s;
}

std::string messageOf(const std::function<void()>& f) {
    return test::messageOf<DatabaseError>(f);
}

} // namespace

// The file a large table's rows are set aside in takes and gives back what is written anywhere
// in it, on Windows too, where it is made in the user's temporary folder.
TEST(ScratchFile, TakesAndGivesBackWhatIsWritten) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(openScratchFile(), &std::fclose);
    ASSERT_TRUE(f);
    std::string block(std::size_t{3} << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 7 % 251);
    ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), f.get()), block.size());
    ASSERT_EQ(std::fseek(f.get(), 1000, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite("abc", 1, 3, f.get()), 3u);
    block.replace(1000, 3, "abc");
    std::string back(block.size(), '\0');
    ASSERT_EQ(std::fseek(f.get(), 0, SEEK_SET), 0);
    ASSERT_EQ(std::fread(back.data(), 1, back.size(), f.get()), back.size());
    EXPECT_TRUE(back == block);
}

#ifndef _WIN32
// TMPDIR names the folder for such files (a user's or a job's own); the file has no name there
// while it is open, so that nothing is left when the program is killed.
TEST(ScratchFile, GoesToTmpdirWithoutAName) {
    Folder dir;
    const fs::path folder = fs::path(dir.file("x")).parent_path();
    test::ScopedEnv env;
    env.set("TMPDIR", folder.string());
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(openScratchFile(), &std::fclose);
    ASSERT_TRUE(f);
    const auto target = fs::read_symlink("/proc/self/fd/" + std::to_string(fileno(f.get())));
    EXPECT_EQ(target.parent_path(), folder) << target;
    EXPECT_TRUE(fs::is_empty(folder));
}
#endif

// Values come back as the SQLite engine reads them: by what the column holds, whatever its
// declared type, with long texts whole and every letter intact.
TEST(OdbcEngine, ReadsValuesByWhatTheyHold) {
    Folder dir;
    auto e = connect(dir.file("values.db"));
    std::string memo;
    for (int i = 0; i < 700; ++i)
        memo += "Žluťoučký kůň ";
    e->exec(
        R"(CREATE TABLE "Hodnoty" ("Text" TEXT, "Číslo" INTEGER, "Reálne" REAL, "Mena" CURRENCY, "Dátum" DATETIME))");
    auto ins = e->prepare(R"(INSERT INTO "Hodnoty" VALUES (?, ?, ?, ?, ?))");
    const std::vector<std::vector<Value>> table = {
        {Value("Ďábelské ódy"), Value(5), Value(2.5), Value(1500), Value("2009-01-05")},
        {Value(memo), Value("abc"), Value(-0.125), Value(2.675), Value(0)},
        {Value(), Value(), Value(), Value(), Value(40000.5)},
        {Value(""), Value(std::int64_t{1} << 40), Value(1e300), Value(-7),
         Value("2009-01-05 10:20:30")},
    };
    for (const auto& r : table) {
        ins->reset();
        for (std::size_t i = 0; i < r.size(); ++i)
            ins->bind(static_cast<int>(i) + 1, r[i]);
        ins->step();
        EXPECT_EQ(ins->changes(), 1);
    }
    const auto got = rows(*e, R"(SELECT * FROM "Hodnoty" ORDER BY rowid)");
    ASSERT_EQ(got.size(), table.size());
    for (std::size_t r = 0; r < table.size(); ++r)
        for (std::size_t c = 0; c < table[r].size(); ++c) {
            SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
            EXPECT_EQ(got[r][c], table[r][c]);
        }
    auto st = e->prepare(R"(SELECT "Číslo" FROM "Hodnoty")");
    EXPECT_EQ(st->columnName(0), "Číslo");
    const auto cols = e->columns("Hodnoty");
    ASSERT_EQ(cols.size(), 5u);
    EXPECT_EQ(cols[4].name, "Dátum");
    EXPECT_EQ(cols[4].declaredType, "DATETIME");
}

// Where the driver has no savepoints, the engine keeps them itself: rolling back to one writes
// back what the updates after it overwrote, inside the same transaction.
TEST(OdbcEngine, SavepointsHoldWithAndWithoutTheDriver) {
    for (auto mode : {OdbcEngine::Savepoints::Automatic, OdbcEngine::Savepoints::Journal}) {
        SCOPED_TRACE(mode == OdbcEngine::Savepoints::Journal ? "journal" : "driver");
        Folder dir;
        const std::string file = dir.file("sp.db");
        auto e = connect(file, mode);
        EXPECT_EQ(e->nativeSavepoints(), mode == OdbcEngine::Savepoints::Automatic);
        e->exec(R"(CREATE TABLE "T" ("Meno" TEXT, "Flag" INTEGER))");
        e->exec(R"(INSERT INTO "T" VALUES ('a', 0), ('b', 0), ('c', 0))");
        auto set = [&](const char* name, int row) {
            auto st = e->prepare(R"(UPDATE "T" SET "Meno" = ?, "Flag" = ? WHERE rowid = ?)");
            st->bind(1, Value(name));
            st->bind(2, Value(1));
            st->bind(3, Value(row));
            st->step();
        };
        const std::string all = R"(SELECT "Meno", "Flag" FROM "T" ORDER BY rowid)";

        e->begin();
        set("A", 1);
        e->savepoint("case");
        set("AA", 1);
        set("B", 2);
        e->savepoint("inner");
        set("C", 3);
        e->rollbackTo("case");
        EXPECT_EQ(text(*e, all), "A,1,b,0,c,0");
        set("B2", 2); // the savepoint stays after a rollback to it
        e->rollbackTo("case");
        e->release("case");
        EXPECT_TRUE(e->inTransaction());
        e->commit();
        EXPECT_FALSE(e->inTransaction());
        EXPECT_EQ(text(*connect(file), all), "A,1,b,0,c,0");

        // Outside a transaction a savepoint is one of its own: an update of every row, undone.
        e->savepoint("lone");
        e->exec(R"(UPDATE "T" SET "Flag" = 7)");
        e->rollbackTo("lone");
        e->release("lone");
        EXPECT_FALSE(e->inTransaction());
        EXPECT_EQ(text(*connect(file), all), "A,1,b,0,c,0");

        // What the journal cannot undo is refused before it runs.
        e->begin();
        e->savepoint("case");
        const std::string msg = messageOf([&] { e->exec(R"(INSERT INTO "T" VALUES ('d', 0))"); });
        e->rollback();
        if (mode == OdbcEngine::Savepoints::Journal) {
            EXPECT_NE(msg.find("cannot be undone"), std::string::npos) << msg;
        }
        EXPECT_EQ(text(*connect(file), R"(SELECT count(*) FROM "T")"), "3");
    }
}

// A database that cannot be reached names the file and the reason, never the password.
TEST(OdbcEngine, FailuresNameTheReasonButNeverThePassword) {
    Folder dir;
    const std::string secret = "Tajné;heslo}";
    const std::string noDriver = messageOf(
        [&] { OdbcEngine("Driver={No Such Driver};DBQ=x.mdb;PWD={" + secret + "};", "x.mdb"); });
    EXPECT_NE(noDriver.find("x.mdb"), std::string::npos) << noDriver;
    EXPECT_NE(noDriver.find("nie je nainštalovaný"), std::string::npos) << noDriver;
    EXPECT_EQ(noDriver.find("Tajn"), std::string::npos) << noDriver;

    // A Jet file where no Access driver is installed fails as a damaged file does.
    {
        std::ofstream jet(dir.file("data.mdb"), std::ios::binary);
        jet << std::string("\0\1\0\0Standard Jet DB\0", 20) << std::string(2000, '\0');
    }
    Database db;
    db.setPath(dir.file("data.mdb"));
    db.setPassword(secret);
    const std::string jet = messageOf([&] { db.open(); });
    EXPECT_NE(jet.find("ovládač ODBC pre Access"), std::string::npos) << jet;
    EXPECT_EQ(jet.find("Tajn"), std::string::npos) << jet;
    EXPECT_FALSE(db.connected());
    EXPECT_FALSE(OdbcEngine::driverInstalled("No Such Driver"));
    EXPECT_TRUE(OdbcEngine::driverInstalled("SQLite3"));
}
