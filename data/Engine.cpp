/*
 * Packs result columns into a byte string, numbers the writes to each table so that a cache can
 * tell when its rows are out of date, and lists a SQLite table's columns. The write numbers are
 * copied at each savepoint and compared on rollback, so savepoint, release and rollbackTo have to
 * follow the database's own savepoints in order.
 */
#include "data/Engine.h"

#include "data/RowBlob.h"

#include <algorithm>
#include <iterator>

namespace vindora::data {

void Statement::appendColumn(int i, std::string& b) const {
    blob::append(b, column(i));
}

void Statement::appendColumns(int first, int count, std::string& b) const {
    for (int i = first; i < first + count; ++i)
        appendColumn(i, b);
}

std::uint64_t OwnWrites::of(const std::string& table) const {
    auto it = m_counts.find(table);
    // The shift puts m_all above the table's count, so a change of it alters the result even for a
    // table with no entry.
    return (it == m_counts.end() ? 0 : it->second) + (m_all << 40);
}

std::vector<OwnWrites::Savepoint>::iterator OwnWrites::find(const std::string& name) {
    // Names may repeat; searching from the back finds the newest.
    auto it = std::find_if(m_savepoints.rbegin(), m_savepoints.rend(),
                           [&](const Savepoint& s) { return s.name == name; });
    return it == m_savepoints.rend() ? m_savepoints.end() : std::prev(it.base());
}

void OwnWrites::savepoint(const std::string& name) {
    m_savepoints.push_back(Savepoint{name, m_counts, m_all});
}

void OwnWrites::release(const std::string& name) {
    auto it = find(name);
    if (it != m_savepoints.end())
        m_savepoints.erase(it, m_savepoints.end());
}

void OwnWrites::rollbackTo(const std::string& name) {
    auto it = find(name);
    if (it == m_savepoints.end() || it->all != m_all) {
        // Not known where it stood, or a write of no known table since: every table.
        all();
    } else {
        // A count that moved is raised once more, to one no cache was made at.
        for (auto& [table, count] : m_counts) {
            // With 5 at the savepoint and 7 now, the count becomes 8. Back at 5, the next write
            // would give 6 again, matching a cache of undone rows.
            auto was = it->counts.find(table);
            if (was == it->counts.end() || was->second != count)
                ++count;
        }
    }
    if (it != m_savepoints.end()) {
        // The rows stand as at the savepoint again, under the counts of now.
        it->counts = m_counts;
        it->all = m_all;
        // The named savepoint itself stays, so it can be rolled back to again.
        m_savepoints.erase(std::next(it), m_savepoints.end());
    }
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
