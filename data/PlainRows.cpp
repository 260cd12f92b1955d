#include "data/PlainRows.h"

#include "data/Catalog.h"
#include "data/Engine.h"
#include "data/Error.h"
#include "data/RowBlob.h"

#include <algorithm>
#include <numeric>

namespace vindora::data {

namespace {

// Every row of the table (the given columns) in rowid order, read by one statement, handed to
// visit(row, rowid).
template <class Visit>
void readTable(Engine& engine, const TableInfo& t, const std::vector<int>& columns,
               const Visit& visit) {
    auto st = engine.prepare("SELECT " + t.selectList(engine, columns) + " FROM " + t.quotedName +
                             " ORDER BY " + t.rowId);
    std::vector<Value> row;
    while (st->step()) {
        // A view has no rowid (SQLite reads it as NULL): its rows could not be posted to.
        const std::int64_t id = t.rowIdOf(st->column(0));
        row.clear();
        row.reserve(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i)
            row.push_back(st->column(static_cast<int>(i) + 1));
        visit(row, id);
    }
}

// Where column c of a row blob starts.
const char* columnOf(std::string_view row, std::size_t c) {
    const char* p = row.data();
    for (std::size_t i = 0; i < c; ++i)
        p = blob::skipColumn(p);
    return p;
}

bool admits(const jet::Expr* where, const std::vector<Value>& row) {
    if (!where)
        return true;
    const std::vector<Value>* ctx[] = {&row};
    return jet::admits(*where, jet::RowContext{ctx});
}

// The order of a stable sort by keys over n rows, value(r, column) giving a row's value of a
// column as the evaluator reads it.
template <class ValueOf>
std::vector<std::size_t> stableOrder(std::size_t n, const std::vector<jet::SortKey>& keys,
                                     const ValueOf& value) {
    for (const auto& k : keys)
        if (k.expr->op != jet::Op::Column)
            throw SqlSyntaxError("a sort can only name columns");
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        for (const auto& k : keys) {
            const auto c = static_cast<std::size_t>(k.expr->column);
            int r = jet::compareColumnValues(value(x, c), value(y, c));
            if (k.descending)
                r = -r;
            if (r)
                return r < 0;
        }
        return false;
    });
    return order;
}

// The order of a stable sort by keys over row blobs of the given kinds.
template <class Rows>
std::vector<std::size_t> sortedOrder(const Rows& rows, const std::vector<jet::SortKey>& keys,
                                     const std::vector<jet::Kind>& kinds) {
    return stableOrder(rows.size(), keys, [&](std::size_t r, std::size_t c) {
        return jet::blobValue(columnOf(rows[r], c), kinds[c]);
    });
}

} // namespace

bool PlainRows::tableRows(const TableRead& read, TableRows& out) {
    // Each admitted row kept as its blob at once: the case table of an office is read whole at
    // every re-read.
    std::vector<std::string> blobs;
    std::vector<std::int64_t> ids;
    readTable(m_engine, read.table, read.columns, [&](std::vector<Value>& row, std::int64_t id) {
        if (admits(read.where, row)) {
            blobs.push_back(blob::encode(row));
            ids.push_back(id);
        }
    });
    std::vector<jet::Kind> kinds;
    for (int c : read.columns)
        kinds.push_back(read.table.kinds[static_cast<std::size_t>(c)]);
    const std::vector<std::size_t> order = sortedOrder(blobs, read.keys, kinds);
    out.blobs.reserve(order.size());
    out.ids.reserve(order.size());
    for (std::size_t r : order) {
        out.blobs.push_back(std::move(blobs[r]));
        out.ids.push_back(ids[r]);
    }
    return true;
}

void PlainRows::scan(const TableInfo& t, const std::vector<int>& columns, const jet::Expr* where,
                     const std::function<void(std::vector<Value>& row, std::int64_t rowid)>& keep,
                     ScanFor) {
    readTable(m_engine, t, columns, [&](std::vector<Value>& row, std::int64_t id) {
        if (admits(where, row))
            keep(row, id);
    });
}

void sortStably(std::vector<std::string_view>& rows, std::vector<std::int64_t>& ids,
                const std::vector<jet::SortKey>& keys, const std::vector<jet::Kind>& kinds) {
    if (keys.empty())
        return;
    const std::vector<std::size_t> order = sortedOrder(rows, keys, kinds);
    std::vector<std::string_view> sortedRows;
    std::vector<std::int64_t> sortedIds;
    for (std::size_t r : order) {
        sortedRows.push_back(rows[r]);
        sortedIds.push_back(ids[r]);
    }
    rows = std::move(sortedRows);
    ids = std::move(sortedIds);
}

} // namespace vindora::data
