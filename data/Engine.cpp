/*
 * Supplies what engines share: copying result columns into a row blob by way of a Value, running a
 * statement to its end, and listing a SQLite table's columns.
 */
#include "data/Engine.h"

#include "data/RowBlob.h"

namespace vindora::data {

void Statement::appendColumn(int i, std::string& b) const {
    blob::append(b, column(i));
}

void Statement::appendColumns(int first, int count, std::string& b) const {
    for (int i = first; i < first + count; ++i)
        appendColumn(i, b);
}

void Engine::exec(const std::string& sql) {
    auto st = prepare(sql);
    while (st->step()) {
    }
}

std::vector<ColumnInfo> sqliteTableColumns(Engine& engine, const std::string& table) {
    std::vector<ColumnInfo> out;
    auto st = engine.prepare("SELECT name, type, \"notnull\" FROM pragma_table_info(?)");
    st->bind(1, Value(table));
    while (st->step()) {
        ColumnInfo c;
        c.name = st->column(0).text();
        const Value t = st->column(1);
        c.declaredType = t.isText() ? t.text() : std::string();
        c.notNull = st->column(2).isInteger() && st->column(2).integer() != 0;
        out.push_back(std::move(c));
    }
    return out;
}

} // namespace vindora::data
