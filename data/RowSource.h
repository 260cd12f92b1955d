#pragma once

#include "data/Catalog.h"
#include "data/JetSql.h"
#include "data/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vindora::data {

// What an open or re-read of a table dataset asks for: the columns of the table it reads (one a
// slot), its filter and its sort keys, both bound to those slots.
struct TableRead {
    const TableInfo& table;
    const std::vector<int>& columns;
    const jet::Expr* where;                // null: every row
    const std::vector<jet::SortKey>& keys; // each names a slot
};

// The rows a source gives for a TableRead, in the dataset's order: each a row blob (RowBlob.h) of
// the read's columns in slot order, and its rowid.
struct TableRows {
    std::vector<std::string> blobs;
    std::vector<std::int64_t> ids;
};

// Where the datasets, queries and updates of a connection take their rows from. Every source
// gives what a dataset means: the rows its filter admits (as the Jet evaluator decides them), in
// the order of a stable sort by its sort keys (Jet's order: NULLs first, texts without regard to
// letter case, diacritics significant), rows the sort leaves tied in rowid order.
class RowSource {
public:
    enum class Kind { Cached, Plain };

    virtual ~RowSource() = default;
    virtual Kind kind() const = 0;

    // The rows of a table dataset's read into out (empty), true; false when the source leaves the
    // read to the dataset's own views of its caches (the cached source: the dataset holds the rows
    // where the caches keep them, by place or as candidates it admits as they are asked for).
    virtual bool tableRows(const TableRead& read, TableRows& out) = 0;
    // Every row of a table (the given columns) that where admits (its columns bound to the places
    // in `columns`), in rowid order, handed to keep(row, rowid), which may move the row away: the
    // rows of a query's table, and of an update (which is about to change the rows it reads, so
    // that a cache made for it would only be read again).
    enum class ScanFor { Query, Update };
    virtual void scan(const TableInfo& t, const std::vector<int>& columns, const jet::Expr* where,
                      const std::function<void(std::vector<Value>& row, std::int64_t rowid)>& keep,
                      ScanFor purpose) = 0;

    // The order in which a walk over the cases will ask for detail rows by key (see
    // Catalog::followWalk); a source that keeps nothing between reads has no use for it.
    using WalkColumn = Catalog::WalkColumn;
    virtual void followWalk(const std::vector<WalkColumn>& columns,
                            const std::vector<std::uint64_t>& keyHashes, std::size_t window,
                            std::size_t from) = 0;
};

// The source that a connection opened now takes: the plain one where VINDORA_ROWS is "plain" (as
// `--rows=plain` sets it for a run without a window), else the cached one.
inline constexpr const char* kRowsVariable = "VINDORA_ROWS";
// A value of VINDORA_ROWS: "plain", or empty for the cached source; nullopt for any other.
std::optional<RowSource::Kind> rowSourceNamed(std::string_view value);
// DatabaseError naming the variable when it holds another value.
RowSource::Kind rowSourceOfEnvironment();

} // namespace vindora::data
