/*
 * Makes SQLite case databases out of SQL text built here: a schema, its indexes, a fixed set of
 * demo rows and, for benchmarks, rows drawn from a seeded generator. createCaseDatabase makes the
 * file for both kinds. The demo hands its rows over as a script that runs in the same transaction
 * as the schema, while the benchmark opens the finished file again and inserts through prepared
 * statements. Db and Stmt are thin owners of SQLite handles in one build and aliases of ODBC
 * classes in the other, so the functions below them may use only calls that both offer. Failures
 * come out as exceptions.
 */
#include "data/casedb/CaseSchema.h"

#include "data/Error.h"

#ifdef VINDORA_WITH_SQLITE
#include <sqlite3.h>
#else
#include "data/casedb/OdbcScript.h"
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <locale>
#include <memory>
#include <numeric>
#include <sstream>
#include <vector>

namespace vindora::data::casedb {

namespace {

#ifdef VINDORA_WITH_SQLITE
// Owns one connection from constructor to destructor. Hand it on by reference, as Stmt takes it,
// because the destructor closes the handle.
struct Db {
    sqlite3* h = nullptr;
    // Without `create` the open fails on a missing file instead of leaving a new empty database at
    // a mistyped path.
    explicit Db(const std::string& path, bool create) {
        const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
        if (sqlite3_open_v2(path.c_str(), &h, flags, nullptr) != SQLITE_OK) {
            // SQLite mostly gives a handle even when the open fails, and the reason is read from
            // it; a null handle means that not even that could be allocated. The text belongs to
            // the connection, so it is copied before the close.
            const std::string msg = h ? sqlite3_errmsg(h) : "out of memory";
            // A constructor that throws gets no destructor call, so the handle has to be closed
            // here. Closing a null handle does nothing.
            sqlite3_close(h);
            throw Error("cannot open " + path + ": " + msg);
        }
    }
    ~Db() { sqlite3_close(h); }
    // Runs a whole script of statements parted by semicolons and stops at the first that fails. If
    // the script had begun a transaction, it stays open then, and closing the connection rolls it
    // back.
    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            // The message is memory of SQLite's own: it is copied first, then released with
            // sqlite3_free, and only then is the exception thrown.
            const std::string msg = err ? err : "error";
            sqlite3_free(err);
            throw Error("SQL failed: " + msg);
        }
    }
};

// One prepared statement, used again for row after row: bind the parameters, counted from 1, in a
// chain, then call run. It must go before its Db does, since SQLite refuses to close a connection
// that still has statements; declaring it after the Db sees to that.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    // The length -1 reads the text up to its terminating zero. Just the first statement of the
    // text is compiled, so a script of several belongs in Db::exec.
    Stmt(Db& db, const char* sql) {
        if (sqlite3_prepare_v2(db.h, sql, -1, &s, nullptr) != SQLITE_OK)
            throw Error(std::string("SQL failed: ") + sqlite3_errmsg(db.h));
    }
    ~Stmt() { sqlite3_finalize(s); }
    // SQLITE_TRANSIENT makes SQLite take its own copy at once. Callers rely on it: they pass
    // temporaries that are gone before run, and a character buffer that is written over for the
    // next value.
    Stmt& text(int i, const std::string& v) {
        sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& integer(int i, long long v) {
        sqlite3_bind_int64(s, i, v);
        return *this;
    }
    Stmt& real(int i, double v) {
        sqlite3_bind_double(s, i, v);
        return *this;
    }
    Stmt& null(int i) {
        sqlite3_bind_null(s, i);
        return *this;
    }
    // For statements that give no rows back: a result row would count as a failure here, as
    // anything but SQLITE_DONE does.
    void run() {
        if (sqlite3_step(s) != SQLITE_DONE)
            throw Error(std::string("SQL failed: ") + sqlite3_errmsg(sqlite3_db_handle(s)));
        // The reset makes the statement ready for the next row. Reset alone keeps the bound
        // values, so they are cleared too; a parameter left unbound next time is then NULL and not
        // the value of the row before.
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};
#else
// Without the SQLite engine the same scripts go through the SQLite ODBC driver.
using Db = OdbcScriptDb;
using Stmt = OdbcScriptStmt;
#endif

} // namespace

// Makes an SQL string literal by doubling each apostrophe: O'1/09 becomes 'O''1/09', and an empty
// text becomes ''. Going byte by byte is right for UTF-8, where no part of a longer character
// equals an apostrophe. It cannot express NULL; callers write that themselves.
std::string sqlText(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    return out + "'";
}

// Gives the script without BEGIN or COMMIT, so that the caller decides on the transaction. The
// tables are created without IF NOT EXISTS, so it fails on a database that already has one of
// them.
std::string schemaSql(const CreateOptions& o) {
    // Booleans are INTEGER (0 false, anything else true); dates ISO text. The mark columns are
    // declared as the program adds them.
    const std::string mark = " INTEGER NOT NULL DEFAULT 0";
    std::string s;
    s += "CREATE TABLE \"Register\" (\n"
         "  \"Číslo\" TEXT,\n"
         "  \"Poradie\" INTEGER,\n"
         "  \"Poverenie zo dňa\" DATETIME,\n"
         "  \"Poverenie vydal\" TEXT,\n"
         "  \"Evidencia a štatistika\" TEXT,\n"
         "  \"MENA\" TEXT,\n"
         "  \"PravMocUsneseni\" DATETIME,\n"
         "  \"Er\" TEXT,\n"
         "  \"Predmet konania\" REAL,\n";
    // These columns stand in the middle of the table, hence the comma after each. The Register
    // inserts of demoSql and createBenchDatabase name both, so they need a schema made with
    // markColumns.
    if (o.markColumns)
        s += "  \"CEENAR\"" + mark + ",\n  \"CEEUK\"" + mark + ",\n";
    s += "  \"Dátum ukončenia\" DATETIME,\n"
         "  \"Headline\" TEXT,\n"
         "  \"Zodpovedny\" TEXT,\n"
         "  \"Archivované\" INTEGER DEFAULT 0\n"
         ");\n"
         "CREATE TABLE \"Povinní\" (\n"
         "  \"Ex číslo\" TEXT,\n"
         "  \"Názov subjektu\" TEXT,\n"
         "  \"HlavaII\" INTEGER DEFAULT 0,\n"
         "  \"Poradie\" INTEGER\n"
         ");\n"
         "CREATE TABLE \"Nepeňažné plnenie\" (\n"
         "  \"Ex\" TEXT,\n"
         "  \"Popis\" TEXT,\n"
         "  \"Druh\" TEXT\n"
         ");\n"
         "CREATE TABLE \"Predbežné trovy\" (\n"
         "  \"Ex\" TEXT,\n"
         "  \"Úročená suma\" REAL,\n"
         "  \"Text\" TEXT,\n"
         "  \"Od\" DATETIME,\n"
         "  \"Do\" DATETIME,\n"
         "  \"Úroková miera\" REAL,\n"
         "  \"HlavaI\" INTEGER DEFAULT 0,\n"
         "  \"HlavaII\" INTEGER DEFAULT 0,\n"
         "  \"HlavaIII\" INTEGER DEFAULT 0,\n"
         "  \"Typ\" INTEGER,\n"
         "  \"Mena\" TEXT,\n"
         "  \"Promile\" INTEGER DEFAULT 0,\n"
         "  \"stardurocenia\" INTEGER\n"
         ");\n"
         "CREATE TABLE \"Príslušenstvo\" (\n"
         "  \"Ex\" TEXT,\n"
         "  \"Hodnota\" REAL,\n"
         "  \"HlavaI\" INTEGER DEFAULT 0,\n"
         "  \"HlavaII\" INTEGER DEFAULT 0,\n"
         "  \"HlavaIII\" INTEGER DEFAULT 0,\n"
         "  \"Mena\" TEXT,\n"
         "  \"Názov Príslušenstva\" TEXT\n"
         ");\n"
         "CREATE TABLE \"Adresy\" (\n"
         "  \"IČO\" TEXT,\n"
         "  \"Rodné číslo\" TEXT,\n"
         "  \"Názov subjektu\" TEXT,\n"
         "  \"Ulica\" TEXT,\n"
         "  \"PSČ\" TEXT,\n"
         "  \"Mesto\" TEXT\n"
         ");\n"
         "CREATE TABLE \"Kniha úkonov\" (\n"
         "  \"Ex\" TEXT,\n"
         "  \"Dátum\" DATETIME,\n"
         "  \"Úkon\" TEXT";
    // The column before this one was left without a comma because it may be the last; this piece
    // brings the comma along, and the closing bracket is added after it in either case.
    if (o.markColumns)
        s += ",\n  \"CEEODKLAD\"" + mark;
    s += "\n);\n";
    // The indexes come last because they name tables and columns that must exist by then.
    if (o.indexes)
        s += indexSql();
    return s;
}

// Kept apart from the tables so that createBenchDatabase can run it once its rows are in. The
// tables that belong to a case are indexed by the case number, but Adresy by name, since its rows
// carry no case number. A second run on the same database fails, as the index names are then
// taken.
std::string indexSql() {
    return "CREATE INDEX \"Register_Číslo\" ON \"Register\" (\"Číslo\");\n"
           "CREATE INDEX \"Register_Poradie\" ON \"Register\" (\"Poradie\");\n"
           "CREATE INDEX \"Povinní_Ex číslo\" ON \"Povinní\" (\"Ex číslo\");\n"
           "CREATE INDEX \"Nepeňažné plnenie_Ex\" ON \"Nepeňažné plnenie\" (\"Ex\");\n"
           "CREATE INDEX \"Predbežné trovy_Ex\" ON \"Predbežné trovy\" (\"Ex\");\n"
           "CREATE INDEX \"Príslušenstvo_Ex\" ON \"Príslušenstvo\" (\"Ex\");\n"
           "CREATE INDEX \"Adresy_Názov subjektu\" ON \"Adresy\" (\"Názov subjektu\");\n"
           "CREATE INDEX \"Kniha úkonov_Ex\" ON \"Kniha úkonov\" (\"Ex\");\n";
}

// Adds no transaction of its own: a script that must apply as a whole has to bring its BEGIN and
// COMMIT, or the statements before a failing one stay in the database.
void runSql(const std::string& path, const std::string& sql) {
    Db db(path, false);
    db.exec(sql);
}

// Schema and `extraSql` run in one transaction, so a file is left either complete or not at all.
// `extraSql` comes after the schema and may fill its tables; it must end its last statement with a
// semicolon, as COMMIT follows, and must not begin a transaction, which SQLite does not nest.
void createCaseDatabase(const std::string& path, const CreateOptions& options,
                        const std::string& extraSql) {
    // This check stands outside the try on purpose: the handler below deletes the file at `path`,
    // and that must not befall a database that was there before the call.
    if (std::filesystem::exists(path))
        throw Error(path + " already exists");
    try {
        // The connection lives inside the try block, so it is closed while the exception unwinds,
        // before the handler removes the file. Windows would not delete a file that is still open.
        Db db(path, true);
        db.exec("BEGIN;\n" + schemaSql(options) + extraSql + "\nCOMMIT;");
    } catch (...) {
        // With an error code the removal cannot throw, so the exception passed on is the one that
        // tells why the creation failed, even where the file cannot be deleted.
        std::error_code ec;
        std::filesystem::remove(path, ec);
        throw;
    }
}

// The Register rows are generated from a table of cases, the rows of the other tables are written
// out as SQL. They are tied together by the text of the case number and of the debtor's name, so a
// change to either has to be made in every place. The script has no BEGIN, as createCaseDatabase
// puts it inside its own transaction.
std::string demoSql() {
    // Columns of Register in the order of the inserts below.
    const std::string reg =
        "INSERT INTO \"Register\" (\"Číslo\", \"Poradie\", \"Poverenie zo dňa\", \"Poverenie "
        "vydal\", \"Evidencia a štatistika\", \"MENA\", \"PravMocUsneseni\", \"Er\", "
        "\"Predmet konania\", \"CEENAR\", \"CEEUK\", \"Dátum ukončenia\", \"Headline\", "
        "\"Zodpovedny\", \"Archivované\") VALUES\n";
    // One Register row. Where a null pointer is allowed, the code below turns it into NULL; the
    // other texts go straight to sqlText, which takes a std::string, so they must not be null. An
    // empty text is stored as an empty text, which is a different case from NULL: compare the
    // court of 114/09 with that of 115/09.
    struct Case {
        const char* cislo;
        const char* poverenieZoDna;
        const char* court; // nullptr: NULL
        const char* status;
        const char* pravMoc; // nullptr: NULL; "0": the zero date as a number
        const char* er;
        double amount;
        int ceenar, ceeuk;
        // Null while the case runs. The value may carry a time after the date, as 086/08 does.
        const char* ended;
        const char* headline;
        const char* clerk;
        int archived;
    };
    // The position in this list becomes the order number: 101/09 gets 1, O'1/09 gets 21, 081/08
    // gets 22 and 125/09 gets 36. A case put in the middle shifts the numbers of those after it.
    // The headline says in most rows which special situation the case stands for.
    static const Case cases[] = {
        {"101/09", "2009-02-03", "Okresní soud v Chebu", "", "2009-03-10", "12 EXE 1024/2009",
         15230.5, 0, 0, nullptr, "nájemné za byt", "Horáková", 0},
        {"102/09", "2009-02-11", "Krajský soud v Brně", "", "2009-03-20", "30 Nc 4410/2009", 8200,
         0, 0, nullptr, "neuhrazené faktury", "Dvořák", 0},
        {"103/09", "2009-02-17", "Okresní soud Kladno", "", "2009-04-01", "14 EXE 310/2009", 2675.0,
         0, 0, nullptr, "pokuta dopravního podniku", "Horáková", 0},
        {"104/09", "2009-03-02", "Okresní soud Plzeň-sever", "", "2009-04-15", "9 EXE 77/2009", -1,
         0, 0, nullptr, "vyklizení bytu", "Dvořák", 0},
        {"105/09", "2009-03-05", "Městský soud v Brně", "", nullptr, "60 EXE 1201/2009", 4500, 0, 0,
         nullptr, "usnesení dosud nenabylo právní moci", "Horáková", 0},
        {"106/09", "2009-03-09", "Okresní soud Praha-východ", "", "0", "21 EXE 501/2009", 990, 0, 0,
         nullptr, "nulové datum právní moci", "Svoboda", 0},
        {"107/09", "2009-03-12", "Okresní soud v Táboře", "", "2009-05-02", "7 EXE 62/2009", 120000,
         0, 0, nullptr, "úvěr", "Svoboda", 0},
        {"108/09", "2009-03-20", "Obvodní soud pro Prahu 4", "", "2009-05-12", "43 EXE 2204/2009",
         1.005, 0, 0, nullptr, "vyúčtování služeb", "Horáková", 0},
        {"109/09", "2009-04-01", "Okresní soud Ostrava", "", "2009-05-20", "88 EXE 4011/2009",
         31000, 0, 0, nullptr, "několik povinných", "Dvořák", 0},
        {"110/09", "2009-04-08", "Okresní soud Zlín", "", "2009-06-01", "26 EXE 930/2009", 6400, 0,
         0, nullptr, "povinný bez adresy", "Svoboda", 0},
        {"111/09", "2009-04-15", "Okresní soud Jihlava", "", "2009-06-08", "5 EXE 444/2009", 700, 0,
         0, nullptr, "dvě adresy stejného jména", "Horáková", 0},
        {"112/09", "2009-04-22", "Okresní soud Liberec", "", "2009-06-15", "19 EXE 1313/2009",
         18990, 0, 0, nullptr, "zástupce a manžel", "Dvořák", 0},
        {"113/09", "2009-05-04", "Okresní soud Hradec Králové", "", "2009-06-30", "11 EXE 808/2009",
         2500, 0, 0, nullptr, "archivovaný spis", "Svoboda", 1},
        {"114/09", "2009-05-11", nullptr, "", "2009-07-06", "3 EXE 19/2009", 1500, 0, 0, nullptr,
         "bez soudu", "Horáková", 0},
        {"115/09", "2009-05-18", "", "", "2009-07-13", "3 EXE 20/2009", 1750, 0, 0, nullptr,
         "prázdný soud", "Dvořák", 0},
        {"116/09", "2009-05-25", "Okresní soud Brno-venkov", "", "2009-07-20", "42 EXE 3120/2009",
         5600.4, 0, 0, nullptr, "bez rodného čísla", "Svoboda", 0},
        {"117/09", "2009-06-01", "Okresní soud Karviná", "", "2009-07-27", "101 EXE 71/2009", 0, 0,
         0, nullptr, "nulová jistina", "Horáková", 0},
        {"118/09", "2009-06-08", "Okresní soud v Děčíně", "", "2009-08-03", "28 EXE 612/2009",
         3333.33, 0, 0, nullptr, "firma", "Dvořák", 0},
        {"119/09", "2009-06-15", "Okresní soud Šumperk", "", "2009-08-10", "18 EXE 1002/2009", 4100,
         0, 0, nullptr, "jméno s uvozovkami", "Svoboda", 0},
        {"120/09", "2009-06-22", "Okresní soud Opava", "", "2009-08-17", "6 EXE 255/2009", 2890, 0,
         0, nullptr, "jméno s apostrofem", "Horáková", 0},
        {"O'1/09", "2009-06-29", "Okresní soud Most", "", "2009-08-24", "13 EXE 90/2009", 1200, 0,
         0, nullptr, "číslo spisu s apostrofem", "Dvořák", 0},
        // Cases announced before; some are finished now.
        {"081/08", "2008-03-03", "Okresní soud Příbram", "zastaveno exekutorem", "2008-04-14",
         "15 EXE 401/2008", 9800, 1, 0, "2009-05-04", "zastaveno", "Svoboda", 0},
        {"082/08", "2008-03-10", "Okresní soud Teplice", "vymoženo", "2008-04-21",
         "20 EXE 1111/2008", 12500, 1, 0, "2009-06-12", "vymoženo", "Horáková", 0},
        {"083/08", "2008-03-17", "Okresní soud Pardubice", "vyloučeno ze společného řízení",
         "2008-04-28", "9 EXE 73/2008", 4300, 1, 0, "2009-07-01", "vyloučeno", "Dvořák", 0},
        {"084/08", "2008-03-24", "Okresní soud Jičín", "změna oprávněného", "2008-05-05",
         "10 EXE 211/2008", 7700, 1, 0, "2009-07-15", "změna", "Svoboda", 0},
        {"085/08", "2008-03-31", "Okresní soud Kolín", "ukončeno", "2008-05-12", "16 EXE 998/2008",
         3100, 1, 0, "2009-08-03", "bez důvodu ukončení", "Horáková", 0},
        {"086/08", "2008-04-07", "Okresní soud Náchod",
         "odklad povolen exekutorem, zastaveno exekutorem", "2008-05-19", "12 EXE 1500/2008", 2200,
         1, 0, "2009-08-20 14:30:00", "odklad i zastavení", "Dvořák", 0},
        {"087/08", "2008-04-14", "Okresní soud Vsetín", "vymoženo", "2008-05-26", "25 EXE 330/2008",
         5400, 1, 1, "2009-02-02", "ukončení již oznámeno", "Svoboda", 0},
        {"088/08", "2008-04-21", "Okresní soud Třebíč", "", "2008-06-02", "8 EXE 145/2008", 6600, 1,
         0, nullptr, "oznámený, běží", "Horáková", 0},
        {"089/08", "2008-04-28", "Okresní soud Znojmo", "zastaveno exekutorem", "2008-06-09",
         "17 EXE 640/2008", 1900, 1, 0, "2009-09-01", "archivovaný ukončený", "Dvořák", 1},
        {"090/08", "2008-05-05", "Okresní soud Chomutov", "vymoženo", "2008-06-16", "4 EXE 51/2008",
         2450, 1, 0, "2009-09-14", "ukončený bez povinného", "Svoboda", 0},
        {"121/09", "2009-07-06", "Okresní soud v Chrudimi", "", "2009-08-31", "11 EXE 87/2009", 980,
         0, 0, nullptr, "neplatná rodná čísla", "Horáková", 0},
        {"122/09", "2009-07-13", "Okresní soud Semily", "", "2009-09-07", "7 EXE 14/2009", 15000, 0,
         0, nullptr, "datum místo rodného čísla", "Dvořák", 0},
        {"123/09", "2009-07-20", "Okresní soud Ústí nad Labem", "", "2009-09-14",
         "37 EXE 2000/2009", 22000, 0, 0, nullptr, "starší dlužník", "Svoboda", 0},
        {"124/09", "2009-07-27", "Krajský soud Ostrava pobočka v Olomouci", "", "2009-09-21",
         "29 EXE 31/2009", 8800, 0, 0, nullptr, "krajský soud", "Horáková", 0},
        {"125/09", "2009-08-03", "Okresní soud Bruntál pobočka Krnov", "", "2009-09-28",
         "22 EXE 91/2009", 3050, 0, 0, nullptr, "pobočka", "Dvořák", 0},
    };
    // Amounts are written with the stream's default of six significant digits. 15230.5 and 3333.33
    // just fit; an amount such as 123456.78 would come out as 123457, so a longer one needs a
    // higher precision set here.
    std::ostringstream s;
    // The global locale could write a decimal comma or group the digits, and 15230.5 would then
    // fall apart into two values of the list. The classic locale keeps the point.
    s.imbue(std::locale::classic());
    s << reg;
    int poradie = 0;
    // The comma goes before each row but the first, so that none is left before the closing
    // semicolon.
    bool firstRow = true;
    for (const auto& c : cases) {
        // The finality date has three forms: NULL for a null pointer, a bare 0 for the text "0",
        // and a quoted date for the rest. 105/09 and 106/09 are the cases that use the first two.
        s << (firstRow ? "" : ",\n") << "(" << sqlText(c.cislo) << ", " << ++poradie << ", "
          << sqlText(c.poverenieZoDna) << ", " << (c.court ? sqlText(c.court) : "NULL") << ", "
          << sqlText(c.status) << ", 'CZK', "
          << (!c.pravMoc                      ? "NULL"
              : std::string(c.pravMoc) == "0" ? "0"
                                              : sqlText(c.pravMoc))
          << ", " << sqlText(c.er) << ", " << c.amount << ", " << c.ceenar << ", " << c.ceeuk
          << ", " << (c.ended ? sqlText(c.ended) : "NULL") << ", " << sqlText(c.headline) << ", "
          << sqlText(c.clerk) << ", " << c.archived << ")";
        firstRow = false;
    }
    s << ";\n";

    // Nothing here passes through sqlText, so apostrophes are doubled by hand: 'O''1/09' has to
    // give the same key as the generated Register row. Some mismatches are part of the data and
    // should stay: 'DVOŘÁKOVÁ MARIE' differs from her debtor row in letter case, Hájek Karel has
    // two addresses, and Pokorný Lukáš has none.
    s << R"SQL(
INSERT INTO "Povinní" ("Ex číslo", "Názov subjektu", "HlavaII", "Poradie") VALUES
('101/09', 'Novák Jan', 1, 1),
('101/09', 'Bytové družstvo Cheb', 0, 0),
('102/09', 'Dvořáková Marie', 1, 1),
('103/09', 'Procházka Tomáš', 1, 1),
('104/09', 'Černý Pavel', 1, 1),
('105/09', 'Kučera Martin', 1, 1),
('106/09', 'Veselá Jana', 1, 1),
('107/09', 'Horák Jiří', 1, 1),
('108/09', 'Němcová Eva', 1, 1),
('109/09', 'Marek Petr', 1, 1),
('109/09', 'Marková Lucie', 1, 2),
('109/09', 'Pospíšil Josef', 1, 3),
('110/09', 'Pokorný Lukáš', 1, 1),
('111/09', 'Hájek Karel', 1, 1),
('112/09', 'zast. JUDr. Král Milan, advokát', 1, 1),
('112/09', 'Zast. Mgr. Benešová Ivana', 1, 2),
('112/09', 'Jelínek Roman za účasti manželky', 1, 3),
('112/09', 'Jelínková Hana', 1, 4),
('113/09', 'Růžička Zdeněk', 1, 1),
('114/09', 'Fiala Ondřej', 1, 1),
('115/09', 'Sedláček Michal', 1, 1),
('116/09', 'Doležal Vojtěch', 1, 1),
('117/09', 'Zeman Antonín', 1, 1),
('118/09', 'STAVEBNINY ČECHY s.r.o.', 1, 1),
('119/09', 'Obchod "U Lípy" s.r.o.', 1, 1),
('120/09', 'D''Amato Luca', 1, 1),
('O''1/09', 'Kolář Aleš', 1, 1),
('081/08', 'Navrátil Jaroslav', 1, 1),
('082/08', 'Čermák František', 1, 1),
('083/08', 'Urban Vladimír', 1, 1),
('084/08', 'Vaněk Radek', 1, 1),
('085/08', 'Blažek Daniel', 1, 1),
('086/08', 'Kříž Stanislav', 1, 1),
('087/08', 'Kovář David', 1, 1),
('088/08', 'Kratochvíl Milan', 1, 1),
('089/08', 'Bartoš Jakub', 1, 1),
('090/08', 'Oprávněný Leasing a.s.', 0, 1),
('121/09', 'Šťastný Filip', 1, 1),
('121/09', 'Šťastná Věra', 1, 2),
('121/09', 'Beneš Ladislav', 1, 3),
('122/09', 'Holub Miroslav', 1, 1),
('123/09', 'Moravec Bohumil {ručitel}', 1, 1),
('124/09', 'Tichý Vlastimil', 1, 1),
('125/09', 'Šimek Oldřich', NULL, 2),
('125/09', 'Šimková Alena', 1, 1);

INSERT INTO "Adresy" ("IČO", "Rodné číslo", "Názov subjektu", "Ulica", "PSČ", "Mesto") VALUES
('', '755101/1237', 'Novák Jan', 'Komenského 12', '35002', 'Cheb'),
('45356751', NULL, 'Bytové družstvo Cheb', 'Evropská 5', '35002', 'Cheb'),
('', '806212/4455', 'DVOŘÁKOVÁ MARIE', 'Lidická 44', '60200', 'Brno'),
('', '750101/123', 'Procházka Tomáš', 'Nádražní 8', '27201', 'Kladno'),
('', '681130/0199', 'Černý Pavel', 'Husova 190', '30100', 'Plzeň'),
('', '790412/3348', 'Kučera Martin', 'Palackého 3', '61300', 'Brno'),
('', '856003/2217', 'Veselá Jana', 'Pražská 77', '25001', 'Brandýs nad Labem'),
('', '620527/018', 'Horák Jiří', 'Žižkova 1402', '39001', 'Tábor'),
('', '100315/1237', 'Němcová Eva', 'Budějovická 15', '14000', 'Praha 4'),
('', '700808/1124', 'Marek Petr', 'Opavská 21', '70800', 'Ostrava'),
('', '745515/1121', 'Marková Lucie', 'Opavská 21', '70800', 'Ostrava'),
('', '160315/1231', 'Pospíšil Josef', 'Hlavní 2', '73801', 'Frýdek-Místek'),
('', '811010/5564', 'Hájek Karel', 'Masarykovo náměstí 7', '58601', 'Jihlava'),
('', '811010/5564', 'hájek karel', 'Brněnská 30', '58601', 'Jihlava'),
('', NULL, 'zast. JUDr. Král Milan, advokát', 'Pražská 1', '46001', 'Liberec'),
('', '640201/0032', 'Jelínek Roman za účasti manželky', 'Ještědská 88', '46008', 'Liberec'),
('', '675605/0048', 'Jelínková Hana', 'Ještědská 88', '46008', 'Liberec'),
('', '550505/555', 'Růžička Zdeněk', 'Gočárova 4', '50002', 'Hradec Králové'),
('', '770707/7774', 'Fiala Ondřej', 'Školní 9', '43001', 'Chomutov'),
('', '880808/8883', 'Sedláček Michal', 'Lesní 11', '66434', 'Kuřim'),
('', NULL, 'Doležal Vojtěch', 'Polní 6', '66451', 'Šlapanice'),
('', '7551011237', 'Zeman Antonín', 'Havířská 13', '73301', 'Karviná'),
('25790668', NULL, 'STAVEBNINY ČECHY s.r.o.', 'Teplická 100', '40502', 'Děčín'),
('63471507', '', 'Obchod "U Lípy" s.r.o.', 'Lipová 1', '78701', 'Šumperk'),
('', '820229/1284', 'D''Amato Luca', 'Ostrožná 5', '74601', 'Opava'),
('', '730303/3034', 'Kolář Aleš', 'Moskevská 9', '43401', 'Most'),
('', '600101/0103', 'Navrátil Jaroslav', 'Pražská 140', '26101', 'Příbram'),
('', '610202/0232', 'Čermák František', 'Masarykova 7', '41501', 'Teplice'),
('', '620303/0306', 'Urban Vladimír', 'Sladkovského 3', '53002', 'Pardubice'),
('', '630404/0402', 'Vaněk Radek', 'Husova 10', '50601', 'Jičín'),
('', '640505/0509', 'Blažek Daniel', 'Kutnohorská 2', '28002', 'Kolín'),
('', '650606/0605', 'Kříž Stanislav', 'Palachova 8', '54701', 'Náchod'),
('', '660707/0701', 'Kovář David', 'Smetanova 4', '75501', 'Vsetín'),
('', '670808/0808', 'Kratochvíl Milan', 'Karlovo náměstí 1', '67401', 'Třebíč'),
('', '680909/0904', 'Bartoš Jakub', 'Pražská 2', '66902', 'Znojmo'),
('', '757101/1239', 'Šťastný Filip', 'Resselovo náměstí 1', '53701', 'Chrudim'),
('', 'ab0101/1234', 'Šťastná Věra', 'Resselovo náměstí 1', '53701', 'Chrudim'),
('', '590923', 'Beneš Ladislav', 'Tyršova 5', '53701', 'Chrudim'),
('', '12.3.1960', 'Holub Miroslav', 'Komenského 20', '51301', 'Semily'),
('', '450704/123', 'Moravec Bohumil {ručitel}', 'Mírové náměstí 10', '40001', 'Ústí nad Labem'),
('', '720412/4323', 'Tichý Vlastimil', 'Horní náměstí 3', '77900', 'Olomouc'),
('', '780101/1119', 'Šimek Oldřich', 'Mikulášská 4', '79401', 'Krnov'),
('', '785101/2224', 'Šimková Alena', 'Mikulášská 4', '79401', 'Krnov');

INSERT INTO "Nepeňažné plnenie" ("Ex", "Popis", "Druh") VALUES
('104/09', 'Vyklizení bytu č. 12 ve 3. podlaží domu Husova 190, Plzeň, a jeho předání oprávněnému vyklizený od věcí povinného do 15 dnů', 'vyklizení');

INSERT INTO "Predbežné trovy" ("Ex", "Úročená suma", "Text", "Od", "Do", "Úroková miera", "HlavaI", "HlavaII", "HlavaIII", "Typ", "Mena", "Promile", "stardurocenia") VALUES
('101/09', 15230.5, 'úrok z prodlení', '2008-11-01', 0, 8.5, 0, 1, 0, 1, 'CZK', 0, 0),
('101/09', 15230.5, 'poplatek z prodlení', '2008-11-01', '2009-01-31', 2.5, 0, 1, 0, 2, 'CZK', 1, 0),
('102/09', 8200, 'úrok z prodlení', '2008-12-15', '1899-12-30', 7, 0, 1, 0, 1, 'CZK', 0, 0),
('102/09', 8200, 'smluvní pokuta', '2008-12-15', '2009-02-15', 0.5, 0, 0, 0, 3, 'CZK', 1, 0),
('107/09', 120000, 'úrok', '2008-06-01', '2009-05-01', 12.9, 0, 1, 0, 1, 'CZK', 0, 0),
('109/09', 31000, 'úrok z prodlení', '2009-01-01', 0, 10.25, 0, 1, 0, 1, 'CZK', 0, 0),
('081/08', 9800, 'úrok z prodlení', '2007-09-01', '2009-05-04', 7.5, 0, 1, 0, 1, 'CZK', 0, 0);

INSERT INTO "Príslušenstvo" ("Ex", "Hodnota", "HlavaI", "HlavaII", "HlavaIII", "Mena", "Názov Príslušenstva") VALUES
('101/09', 1500, 0, 1, 0, 'CZK', 'náklady nalézacího řízení'),
('101/09', 300, 0, 1, 0, 'CZK', '1. náklady předchozí exekuce'),
('102/09', 2675.125, 0, 1, 0, 'CZK', 'náklady právního zastoupení'),
('107/09', 4200, 0, 1, 0, 'CZK', 'smluvní pokuta'),
('107/09', 990, 0, 0, 0, 'CZK', 'náklady oprávněného'),
('109/09', 1250.5, 0, 1, 0, 'CZK', 'náklady řízení');

INSERT INTO "Kniha úkonov" ("Ex", "Dátum", "Úkon") VALUES
('101/09', '2009-03-15', 'výzva k dobrovolnému plnění'),
('081/08', '2009-05-04', 'zastavení exekuce');
)SQL";
    return s.str();
}

// Refuses an existing path, and leaves no file behind if one of the demo rows fails, because both
// come with createCaseDatabase.
void createDemoDatabase(const std::string& path) {
    createCaseDatabase(path, CreateOptions{}, demoSql());
}

// The rows follow from the seed and the count, so a run can be repeated. Every value comes from
// one sequence: a draw added, removed or moved changes all the values after it. Zero or fewer
// cases give a database with tables but no rows.
void createBenchDatabase(const std::string& path, int cases, bool indexes, unsigned seed,
                         bool shuffledOrder) {
    CreateOptions o;
    o.indexes = false; // built after the rows, as an office's database would have them
    // This closes the new file again with its tables committed. They must exist before the
    // statements below are prepared, as preparing looks up the tables and columns.
    createCaseDatabase(path, o);
    Db db(path, false);
    db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;");
    // The lengths of these lists are the ranges of the draws below, so adding or removing an entry
    // changes the generated rows for a given seed.
    static const char* const surnames[] = {
        "Novák",    "Svoboda",  "Novotný", "Dvořák", "Černý",   "Procházka",
        "Kučera",   "Veselý",   "Horák",   "Němec",  "Pokorný", "Marek",
        "Pospíšil", "Hájek",    "Jelínek", "Král",   "Růžička", "Beneš",
        "Fiala",    "Sedláček", "Doležal", "Zeman",  "Kolář",   "Navrátil"};
    static const char* const names[] = {"Jan",   "Petr",  "Josef", "Pavel", "Martin", "Tomáš",
                                        "Jiří",  "Lukáš", "Eva",   "Jana",  "Marie",  "Hana",
                                        "Lucie", "Věra",  "Alena", "Ivana"};
    static const char* const towns[] = {
        "Praha",          "Brno",     "Ostrava",          "Plzeň",
        "Liberec",        "Olomouc",  "České Budějovice", "Hradec Králové",
        "Ústí nad Labem", "Pardubice"};
    static const char* const courts[] = {"Okresní soud v Chebu",      "Krajský soud v Brně",
                                         "Okresní soud Kladno",       "Městský soud v Brně",
                                         "Okresní soud Praha-východ", "Okresní soud Ostrava",
                                         "Okresní soud Plzeň-sever",  "Obvodní soud pro Prahu 4"};
    // Unsigned arithmetic wraps at 64 bits, which the generator counts on. The added constant
    // gives seed 0 a usable start too.
    std::uint64_t state = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // Gives a number from 0 to n - 1; n must not be 0. The low bits of such a generator repeat
    // after short periods, so the upper 31 are used.
    auto rnd = [&](unsigned n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>((state >> 33) % n);
    };
    // The order numbers, shuffled by a generator of their own, so that the rest of the rows are
    // the same either way.
    std::vector<int> order(static_cast<std::size_t>(std::max(cases, 0)));
    // order[i] is the order number of the i-th case, counted from 1. The size is held at zero or
    // above because a negative count, converted to size_t, would ask for an enormous vector.
    std::iota(order.begin(), order.end(), 1);
    if (shuffledOrder) {
        std::uint64_t shuffle = seed * 0x9E3779B97F4A7C15ULL + 1;
        // Swaps the last open slot with a random one at or before it, then shortens the range:
        // with three numbers, first one of slots 0 to 2, then one of 0 to 1. Swapping keeps each
        // number in the list exactly once. Fewer than two entries leave the loop unentered.
        for (std::size_t i = order.size(); i > 1; --i) {
            shuffle = shuffle * 6364136223846793005ULL + 1442695040888963407ULL;
            std::swap(order[i - 1], order[static_cast<std::size_t>((shuffle >> 33) % i)]);
        }
    }
    // The currency and CEEUK are fixed in the text, so the parameter numbers run behind the column
    // positions: parameter 6 is the seventh column, PravMocUsneseni, and parameter 10 is the
    // twelfth, the end date. Turning a fixed value into a parameter renumbers those after it.
    Stmt reg(
        db,
        "INSERT INTO \"Register\" (\"Číslo\", \"Poradie\", \"Poverenie zo dňa\", \"Poverenie "
        "vydal\", "
        "\"Evidencia a štatistika\", \"MENA\", \"PravMocUsneseni\", \"Er\", \"Predmet konania\", "
        "\"CEENAR\", \"CEEUK\", \"Dátum ukončenia\", \"Headline\", \"Zodpovedny\", "
        "\"Archivované\") "
        "VALUES (?, ?, ?, ?, ?, 'CZK', ?, ?, ?, ?, 0, ?, ?, ?, ?)");
    Stmt pov(db,
             "INSERT INTO \"Povinní\" (\"Ex číslo\", \"Názov subjektu\", \"HlavaII\", \"Poradie\") "
             "VALUES (?, ?, 1, ?)");
    Stmt adr(
        db,
        "INSERT INTO \"Adresy\" (\"IČO\", \"Rodné číslo\", \"Názov subjektu\", \"Ulica\", \"PSČ\", "
        "\"Mesto\") VALUES ('', ?, ?, ?, ?, ?)");
    // Columns not named here take what the schema declares: HlavaI and HlavaIII become 0, while
    // Typ, Mena and stardurocenia are NULL.
    Stmt trovy(
        db, "INSERT INTO \"Predbežné trovy\" (\"Ex\", \"Úročená suma\", \"Text\", \"Od\", \"Do\", "
            "\"Úroková miera\", \"HlavaII\", \"Promile\") VALUES (?, ?, 'úrok z prodlení', ?, 0, "
            "8.05, 1, 0)");
    Stmt prisl(db, "INSERT INTO \"Príslušenstvo\" (\"Ex\", \"Hodnota\", \"HlavaII\", \"Mena\", "
                   "\"Názov Príslušenstva\") VALUES (?, ?, 1, 'CZK', 'náklady řízení')");
    // Shared by all the formatted values below. Each is copied into a string or bound before the
    // next one overwrites it.
    char buf[64];
    for (int i = 0; i < cases; ++i) {
        // Numbers run to 100000 within a year and then start again in the next: i = 0 gives 1/10,
        // i = 99999 gives 100000/10 and i = 100000 gives 1/11. So no two cases share a number.
        std::snprintf(buf, sizeof buf, "%d/%02d", i % 100000 + 1, 10 + i / 100000);
        const std::string cislo = buf;
        // Days stop at 28, which every month has, so no date needs checking. The years are 2005 to
        // 2009.
        const int day = 1 + rnd(28), month = 1 + rnd(12), year = 2005 + rnd(5);
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
        const std::string date = buf;
        // Eight days later where that stays within day 28, otherwise the same day: the 3rd becomes
        // the 11th, the 19th the 27th, and the 25th stays. The month therefore never changes.
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day < 20 ? day + 8 : day);
        const std::string final = buf;
        // Most cases are due: new (final, not announced) or finished (announced, ended).
        const unsigned kind = rnd(100);
        // `kind` runs from 0 to 99: 0 to 9 are finished, 97 to 99 archived, and the 87 values
        // between are new. The ranges do not meet, so no generated case is both finished and
        // archived.
        const bool finished = kind < 10;
        const bool archived = kind >= 97;
        std::snprintf(buf, sizeof buf, "%d EXE %d/%04d", 1 + rnd(60), 1 + rnd(5000), year);
        // The amount is drawn in hundredths, so 1234567 becomes 12345.67 and the highest is
        // 49999.99. Parameter 9, the announced mark, is set just for finished cases, which agrees
        // with the end date bound next.
        reg.text(1, cislo)
            .integer(2, order[static_cast<std::size_t>(i)])
            .text(3, date)
            .text(4, courts[rnd(std::size(courts))])
            .text(5, finished ? "vymoženo" : "")
            .text(6, final)
            .text(7, buf)
            .real(8, static_cast<double>(rnd(5000000)) / 100.0)
            .integer(9, finished ? 1 : 0);
        if (finished)
            reg.text(10, final);
        else
            reg.null(10);
        reg.text(11, "pohledávka")
            .text(12, surnames[rnd(std::size(surnames))])
            .integer(13, archived ? 1 : 0)
            .run();
        const int debtors = 1 + static_cast<int>(rnd(3));
        for (int k = 0; k < debtors; ++k) {
            // The suffix makes each name unique in the whole database: case 0 has 0 to 2, case 1
            // has 3 to 5. An address, found by name, thus belongs to one debtor. This holds while
            // a case has at most three debtors; a higher limit needs a larger factor.
            std::snprintf(buf, sizeof buf, " %d", i * 3 + k);
            const std::string name = std::string(surnames[rnd(std::size(surnames))]) + " " +
                                     names[rnd(std::size(names))] + buf;
            pov.text(1, cislo).text(2, name).integer(3, k + 1).run();
            // About one debtor in ten gets no address row.
            if (rnd(10) < 9) {
                // Shaped as a birth number: a year from 40 to 99, a month, a day up to 28. Half of
                // the months get 50 added, as is done for women, so 3 becomes 53; this is not
                // matched to the first name. The four digits after the slash are plain random
                // ones.
                std::snprintf(buf, sizeof buf, "%02u%02u%02u/%04u", 40 + rnd(60),
                              1 + rnd(12) + (rnd(2) ? 50 : 0), 1 + rnd(28), rnd(10000));
                const std::string rc = buf;
                // From 10000 to 99998, so the postcode has five digits without padding.
                std::snprintf(buf, sizeof buf, "%u", 10000 + rnd(89999));
                adr.text(1, rc)
                    .text(2, name)
                    .text(3, std::string("Husova ") + std::to_string(1 + rnd(300)))
                    .text(4, buf)
                    .text(5, towns[rnd(std::size(towns))])
                    .run();
            }
        }
        // Half of the cases get an interest row, with a sum from 1000 to 100999 drawn apart from
        // the case's own amount.
        if (rnd(2))
            trovy.text(1, cislo).real(2, 1000 + rnd(100000)).text(3, date).run();
        // One case in three gets a costs row, from 100 to 10099.
        if (rnd(3) == 0)
            prisl.text(1, cislo).real(2, 100 + rnd(10000)).run();
    }
    db.exec("COMMIT;");
    // Runs after the commit, so each index is built in one go from the finished table instead of
    // being kept up with every insert.
    if (indexes)
        db.exec(indexSql());
    // Has to come last: it gathers the statistics the query planner uses, and indexes made after
    // it would have none.
    db.exec("ANALYZE;");
}

} // namespace vindora::data::casedb
