/*
 * Gives a start-up test an empty office on disk and a program that has not started yet. SetUp lays
 * out the folders and points the environment variables at them before it builds the program state.
 * The test then writes registry text and a case database, calls start(), and reads the outcome
 * from the recording host or from the database file. query opens that file read-only on a
 * connection of its own, and the schema helpers are built on it.
 */
#include "tests/app/StartupFixture.h"

#include "data/casedb/CaseSchema.h"

#include <sqlite3.h>

#include <stdexcept>

namespace vindora::test {

void StartupFixture::SetUp() {
    freshOffice();
    newProgram();
}

void StartupFixture::TearDown() {
    dm = nullptr;
    state.reset();
}

void StartupFixture::newProgram() {
    // dm points into state, so it is cleared before the object it points to goes away.
    dm = nullptr;
    state.reset();
    host = RecordingStartupHost();
    state = std::make_unique<app::ProgramState>();
    dm = &state->dm;
}

void StartupFixture::freshOffice() {
    // Only the removal ignores errors, as a folder may not exist yet; create_directories throws
    // when it fails.
    std::error_code ec;
    for (const char* sub : {"registry", "drives", "tavrex"}) {
        std::filesystem::remove_all(dir / sub, ec);
        std::filesystem::create_directories(dir / sub);
    }
    env.set("VINDORA_REGISTRY", (dir / "registry").string());
    env.set("VINDORA_DRIVES", (dir / "drives").string());
}

std::filesystem::path StartupFixture::registryFile(app::RootKey root) const {
    return dir / "registry" / (std::string(app::rootKeyName(root)) + ".reg");
}

void StartupFixture::writeRegistry(app::RootKey root, const std::string& valueLines) {
    // Nothing is added after valueLines, so the caller supplies the line ends between values.
    writeFile(registryFile(root), "Windows Registry Editor Version 5.00\r\n\r\n[" +
                                      std::string(app::rootKeyName(root)) +
                                      "\\SOFTWARE\\Tavrex98]\r\n" + valueLines);
}

std::string StartupFixture::dataValue(const std::string& text) const {
    std::string out = "\"";
    for (char c : text) {
        // C:\a becomes "C:\\a", quotes included.
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::vector<std::string> StartupFixture::query(const std::string& sql) const {
    sqlite3* db = nullptr;
    const auto file = (tavrexFolder() / "data.mdb").string();
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, and that handle must be closed
        // too.
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file);
    }
    std::vector<std::string> rows;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        // The message belongs to the connection, so it is copied before the close.
        const std::string msg = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(msg);
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            if (i)
                row += "|";
            // A NULL column comes back as a null pointer: the values 1 and NULL give "1|NULL".
            const auto* t = sqlite3_column_text(st, i);
            row += t ? reinterpret_cast<const char*>(t) : "NULL";
        }
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    // one column: the values themselves; several: joined by "|"
    return rows;
}

std::filesystem::path StartupFixture::createCaseDb(const std::string& fixtureSql,
                                                   bool markColumns) {
    const auto file = tavrexFolder() / "data.mdb";
    std::filesystem::remove(file);
    data::casedb::CreateOptions options;
    options.indexes = false;
    options.markColumns = markColumns;
    data::casedb::createCaseDatabase(file.string(), options, fixtureSql);
    return file;
}

std::vector<std::string> StartupFixture::columnsOf(const std::string& table) const {
    return query("SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid");
}

std::string StartupFixture::schemaText() const {
    std::string text;
    // An automatic index has no SQL of its own and adds a line "NULL".
    for (const auto& s : query("SELECT sql FROM sqlite_master ORDER BY name"))
        text += s + "\n";
    return text;
}

} // namespace vindora::test
