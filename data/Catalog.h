#pragma once

#include "data/Engine.h"
#include "data/Error.h"
#include "data/JetSql.h"
#include "data/RowBlob.h"
#include "data/TableInfo.h"
#include "data/Value.h"
#include "data/cache/KeyMap.h"
#include "data/cache/KeyWindows.h"
#include "data/cache/RowCache.h"
#include "data/cache/WalkPlan.h"
#include "data/cache/WindowedTable.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vindora::data {

// Table definitions and the key caches of one connection. Names are found without regard to
// letter case, as Jet finds them.
class Catalog {
public:
    // A hold on the rows of one of the catalog's caches: while a caller keeps it, the rows it was
    // handed stay where they are. Only the catalog reads or writes through it; passed in again, it
    // spares the search for the cache.
    class Lease {
    public:
        explicit operator bool() const { return static_cast<bool>(m_rows); }
        void reset() { m_rows.reset(); }

    private:
        friend class Catalog;
        std::shared_ptr<cache::RowCache> m_rows;
    };

    explicit Catalog(Engine& engine);
    ~Catalog();

    Engine& engine() { return m_engine; }
    const TableInfo& table(std::string_view name); // DatabaseError when absent
    const TableInfo* findTable(std::string_view name);
    void invalidate();
    // Raised whenever a TableInfo may have been replaced; never the same for two catalogs, so
    // that what was kept for one catalog is never taken for another's.
    std::uint64_t generation() const { return m_generation; }

    // The rows of a table (the given columns) whose column at keySlot may equal a text: those
    // whose folded text equals the folded key, and every row that holds no text there (the
    // caller evaluates its condition on them). The rows are kept between calls only while the
    // engine's change stamp of the table stays the same, so they are always what the database
    // holds. Returns false when the engine cannot tell (the caller then reads the table).
    // keepAlive holds the rows for as long as the caller points at them; passed in again, it
    // spares the search for the cache.
    bool keyedRows(const TableInfo& t, const std::vector<int>& columns, int keySlot,
                   const std::string& foldedKey, std::vector<std::string_view>& rows,
                   std::vector<std::int64_t>& ids, Lease& keepAlive);

    // The order in which the rows of some tables will be asked for by key (keyedRows), as a
    // WalkPlan takes it: the i-th case of a walk names the key whose foldedHash is keyHashes[i].
    // A keyed read of a table the walk covers (by that column) then reads it once into windows
    // of `window` consecutive cases of the walk (WindowedTable), and only the window of the key
    // asked for is held; the windows are written to a temporary file. A key is found in its
    // window whenever it is asked for, the walk's keys in or out of order and any other key in a
    // window of its own: the rows are always those keyedRows gives without a walk. A walk of
    // fewer than `from` cases, or of no more than one window, is not followed: an office of
    // fewer cases keeps its detail tables whole, which is faster and takes little memory.
    // A walk that runs apart from the order of the case table is followed from kWalkApartFrom
    // (TDM::followCaseWalk): its marks keep the case table's pages in the engine's cache
    // (keepPagesOf), and the detail tables whole would take as much again, where their windows
    // cost a walk in that order little more time than the whole tables hit at random.
    using WalkColumn = cache::WalkPlan::Column;
    static constexpr std::size_t kWalkWindow = 16384;
    static constexpr std::size_t kWalkFrom = 262144;
    static constexpr std::size_t kWalkApartFrom = 65536;
    void followWalk(const std::vector<WalkColumn>& columns,
                    const std::vector<std::uint64_t>& keyHashes, std::size_t window = kWalkWindow,
                    std::size_t from = kWalkFrom);

    // Reads rows by rowid: out[i] holds the given columns (indexes into t.columns).
    void readRows(const TableInfo& t, const std::vector<int>& columns,
                  const std::vector<std::int64_t>& rowIds, std::vector<std::vector<Value>>& rows,
                  std::vector<std::int64_t>& ids);
    // Every row of the table (the given columns) in rowid order, from the same cache, handed to
    // visit (keepAlive holds the cache from the first one on); false, visiting nothing, when the
    // engine cannot tell whether a cache is still valid.
    bool allRows(const TableInfo& t, const std::vector<int>& columns, Lease& keepAlive,
                 const std::function<void(std::string_view row, std::int64_t rowid)>& visit);
    // A table of at most this many columns is cached whole, every column, so that the
    // datasets, queries and updates that read it share one read whatever columns each needs.
    static constexpr std::size_t kWholeRowColumns = 24;
    // allRows of every column of a table; false also when it has more than that many
    // (Thresholds::wholeRowColumns).
    // Where the cache keeps its rows in a file (kFileRowsFrom), a row lasts only for its visit.
    bool wholeRows(const TableInfo& t, Lease& keepAlive,
                   const std::function<void(std::string_view row, std::int64_t rowid)>& visit);
    // A key of wholeRowsInOrder: a column of the table, ascending or descending.
    struct OrderKey {
        int column;
        bool descending;
    };
    // As wholeRows, in the order a stable sort by the keys gives the rows (ties in rowid order),
    // when every row holds a number (not NaN) or NULL in each key column; false, visiting
    // nothing, when some row does not. The order is kept with the cache, so that the case table
    // read again and again under new filters is sorted once.
    bool
    wholeRowsInOrder(const TableInfo& t, const std::vector<OrderKey>& keys, Lease& keepAlive,
                     const std::function<void(std::string_view row, std::int64_t rowid)>& visit);
    // A whole-row cache of more than this many bytes of rows keeps them in a temporary file: the
    // case table of a large office would otherwise take memory that grows with the database.
    // Its rows are then read one at a time: a row handed to visit (wholeRows) lasts only for its
    // visit, and a dataset keeps its rows by place (wholeRowPlaces, placedRow).
    static constexpr std::size_t kFileRowsFrom = std::size_t{8} << 20;
    // Whole-row caches made from now on keep their rows in a file from this many bytes on, in
    // chunks of `chunk` bytes (at most 1 MiB).
    void fileRowsFrom(std::size_t bytes, std::size_t chunk = std::size_t{1} << 20);
    // Every size at which the caches change their way, so that tests can set each small and
    // cross it on a small database; the defaults are the program's. They hold for caches,
    // walks and marks made from the time they are set.
    struct Thresholds {
        std::size_t fileRowsFrom = kFileRowsFrom;        // a whole-row cache kept in a file
        std::size_t fileChunk = std::size_t{1} << 20;    // its chunks (at most 1 MiB)
        std::size_t wholeRowColumns = kWholeRowColumns;  // a table of more is not cached whole
        std::size_t walkWindow = kWalkWindow;            // followWalk's window and from, as the
        std::size_t walkFrom = kWalkFrom;                // case walk (TDM::followCaseWalk) takes
        std::size_t walkApartFrom = kWalkApartFrom;      // its from where it runs apart
        std::size_t windowPiece = std::size_t{64} << 10; // a window's rows go to its file so
        std::size_t heldWindows = 2;                     // windows of a table held at once
        std::size_t keySpread = 16; // windows a key of a walk is put in, at most (KeyWindows)
        // The engine's page cache for a table whose rows are marked one by one in an order
        // apart from its own (Engine::keepPagesOf).
        std::size_t keepPagesUpTo = Engine::kKeepPagesUpTo;
        std::size_t keptPages = Engine::kKeptPages;
    };
    const Thresholds& thresholds() const { return m_thresholds; }
    void setThresholds(const Thresholds& t);
    // Room in the engine's page cache for the rows a caller holds through keepAlive, as
    // Engine::keepPagesOf under the thresholds.
    void keepPagesOf(const Lease& keepAlive);
    // Whether the table's whole-row cache (made or found as wholeRows makes it) keeps its rows in
    // a file; false also when there is none to be had.
    bool wholeRowsFiled(const TableInfo& t, Lease& keepAlive);
    // The places (0 on, in rowid order) of the rows of the table's whole-row cache that admit
    // accepts: in rowid order, or in the order wholeRowsInOrder gives by keys (sorted then set).
    // Every row is visited once, in the order the file holds the rows (rowid order, or the order
    // by keys the rows were last written anew in: a walk in that order reads the file from start
    // to end); false, admitting nothing, when there is no cache.
    bool wholeRowPlaces(const TableInfo& t, const std::vector<OrderKey>& keys, Lease& keepAlive,
                        const std::function<bool(std::string_view row)>& admit,
                        std::vector<std::uint32_t>& places, bool& sorted);
    // The row at a place of the cache that keepAlive holds (from wholeRowPlaces), copied into
    // buffer; DatabaseError when the file cannot give it back.
    static std::string_view placedRow(const Lease& keepAlive, std::uint32_t place,
                                      std::string& buffer, std::int64_t& rowid);
    // Where the row at a place stands among the rows as the cache keeps them: rows read in the
    // order of these numbers are read from the file from start to end.
    static std::uint32_t keptPosition(const Lease& keepAlive, std::uint32_t place);
    // Puts a row (of that rowid) in place of the row at a place of a cache kept in a file, which
    // only the caller may read any more (rowsOnlyHeldBy): where it is as long, in the same bytes,
    // else kept anew after the rows, the place then reading it there; false when the file does
    // not take it.
    static bool replacePlacedRow(const Lease& keepAlive, std::uint32_t place, std::int64_t rowid,
                                 std::string_view blob);
    // Writes bytes over a row of the cache keepAlive holds, of the same length, which only the
    // caller may read any more (rowsOnlyHeldBy): `row` is the view the catalog handed out (its
    // rows in memory); false, writing nothing, when the view is not one of them.
    static bool overwriteRow(const Lease& keepAlive, std::string_view row, std::string_view bytes);
    // As scanRows below, from the table's whole-row cache (wholeRows) where there is one to be
    // had, else from the engine; with a condition (its columns bound to the places in
    // `columns`), only the rows it admits, tried on each cached row where it stands. Without
    // makeCache only a cache that is there already serves: an action query about to change the
    // rows it reads would leave one that the next reader reads again.
    void
    scanCachedRows(const TableInfo& t, const std::vector<int>& columns, const jet::Expr* where,
                   const std::function<void(std::vector<Value>& row, std::int64_t rowid)>& keep,
                   bool makeCache = true);
    // Whether the table's whole-row cache is there and holds what the database holds.
    bool hasWholeRows(const TableInfo& t);
    // Every row in rowid order as a blob (RowBlob.h), handed to keep(blob, rowid), which may
    // move it away.
    void scanBlobs(const TableInfo& t, const std::vector<int>& columns,
                   const std::function<void(std::string& blob, std::int64_t rowid)>& keep);
    // Every row in rowid order, handed to keep(row, rowid), which may move the row away.
    void scanRows(const TableInfo& t, const std::vector<int>& columns,
                  const std::function<void(std::vector<Value>& row, std::int64_t rowid)>& keep);
    void scanRows(const TableInfo& t, const std::vector<int>& columns,
                  std::vector<std::vector<Value>>& rows, std::vector<std::int64_t>& ids);
    // The bytes of rows that the cache a caller holds through keepAlive keeps; 0 for none.
    static std::size_t rowBytes(const Lease& keepAlive);

    // Whether the rows a caller holds through keepAlive (from keyedRows or allRows) may be
    // changed in place: no one else holds them and the table has changed since they were read,
    // so that no reading will find them again.
    bool rowsOnlyHeldBy(const TableInfo& t, const Lease& keepAlive);

    // The select list of a table's rowid and then the given columns (indexes into t.columns).
    std::string selectList(const TableInfo& t, const std::vector<int>& columns) const;

    // A prepared statement kept for the connection's lifetime (reset it before and after use).
    Statement& statement(const std::string& sql);

    // Column kinds the schema cannot tell (a Boolean is an INTEGER column in SQLite).
    void hintKind(std::string_view table, std::string_view column, FieldType type);

private:
    using KeyMap = cache::KeyMap;
    using KeyWindows = cache::KeyWindows;
    using RowCache = cache::RowCache;
    RowCache* cachedTable(const TableInfo& t, const std::vector<int>& columns, Lease& keepAlive,
                          bool mayFile = false);
    RowCache* wholeRowCache(const TableInfo& t, Lease& keepAlive);
    // Every row of the cache in rowid order (false when there is none).
    static bool
    visitAll(const RowCache* cache,
             const std::function<void(std::string_view row, std::int64_t rowid)>& visit);
    // The cache's order by keys (wholeRowsInOrder); null when its rows cannot be so ordered.
    const std::vector<std::uint32_t>* orderOf(RowCache& cache, const TableInfo& t,
                                              const std::vector<OrderKey>& keys);
    Thresholds m_thresholds;

    // The window of the walk (followWalk) a key is read in; null where the walk does not
    // cover the table's key column, and the table is then read as without a walk. `found` as
    // WindowedTable::window gives it.
    RowCache* walkWindow(const TableInfo& t, const std::vector<int>& columns, int keySlot,
                         std::uint64_t keyHash, Lease& keepAlive, KeyMap::Found& found,
                         std::uint32_t& one);

    Engine& m_engine;
    static std::uint64_t nextGeneration();
    std::uint64_t m_generation = nextGeneration();
    bool m_loaded = false;
    std::map<std::string, std::string> m_tableNames;              // folded -> as spelled
    std::map<std::string, std::unique_ptr<TableInfo>> m_tables;   // by folded name
    std::map<std::string, FieldType> m_hints;                     // folded "table\x1fcolumn"
    std::map<std::string, std::shared_ptr<RowCache>> m_rowCaches; // by table and columns
    std::unique_ptr<cache::WalkPlan> m_walk;
    std::vector<std::unique_ptr<cache::WindowedTable>> m_windowed; // tables read into its windows
    std::map<std::string, std::unique_ptr<Statement>> m_byRowId;
};

// Kinds of the columns of the case database that their SQLite types do not show.
void addCaseSchemaHints(Catalog& c);

} // namespace vindora::data
