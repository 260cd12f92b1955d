/*
 * Describes the case database's tables to the rest of the program and keeps their rows in memory
 * or in files. findTable joins the engine's declared column types with the hints, and the row
 * caches, orders and key maps build on that description. A cache is judged by two marks: the
 * engine's change stamp for the table's data and m_generation for the descriptions. Callers hold
 * cached rows through a Lease, which keeps replaced rows alive while someone still points at them.
 * Where no cache can serve, the methods return false or null and the caller reads through the
 * engine.
 */
#include "data/Catalog.h"

#include "data/CaseFold.h"
#include "data/Error.h"
#include "data/RowBlob.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>

namespace vindora::data {

namespace {

// The key of a table's row cache of these columns (Catalog::m_rowCaches).
std::string cacheKey(const TableInfo& t, const std::vector<int>& columns) {
    // Each column number becomes two characters after a separator, low part first: column 70 gives
    // '6' (70 % 64) and '1' (70 / 64). The order of the columns counts, so {1, 2} and {2, 1} are
    // separate caches, as their rows are laid out differently.
    std::string key = t.name;
    for (int c : columns) {
        key += '\x1f';
        key += static_cast<char>('0' + c % 64);
        key += static_cast<char>('0' + c / 64);
    }
    return key;
}

// Both names are folded, so a hint is found whatever letter case the database uses. The separator
// keeps "ab" + "c" apart from "a" + "bc".
std::string hintKey(std::string_view table, std::string_view column) {
    return foldCase(table) + '\x1f' + foldCase(column);
}

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Works by substring, and the first group that matches decides: "DATETIME" is Date, "VARCHAR(20)"
// is Text, "INTEGER" is Number. An empty or unknown type gives Any, which findTable lets a hint
// make more precise.
jet::Kind kindOfDeclared(const std::string& declared, bool& boolean) {
    const std::string t = upper(declared);
    auto has = [&](const char* s) { return t.find(s) != std::string::npos; };
    boolean = false;
    if (has("BOOL") || has("BIT") || has("YESNO") || has("LOGICAL")) {
        boolean = true;
        return jet::Kind::Boolean;
    }
    if (has("DATE") || has("TIME"))
        return jet::Kind::Date;
    if (has("CHAR") || has("TEXT") || has("CLOB") || has("MEMO") || has("STRING"))
        return jet::Kind::Text;
    if (has("INT") || has("REAL") || has("FLOA") || has("DOUB") || has("NUM") || has("DEC") ||
        has("CURR") || has("MONEY"))
        return jet::Kind::Number;
    return jet::Kind::Any;
}

} // namespace

// One counter serves all catalogs in the process, so a generation is never repeated, even between
// two catalogs. It is atomic because catalogs may be used on different threads.
std::uint64_t Catalog::nextGeneration() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

namespace {

// glibc serves a block of 128 KiB or more with mmap until such a block is freed: from then on its
// threshold follows the largest block freed (up to 32 MiB), and every block below it comes from
// the heap, where a freed one stays resident while live ones stand after it. The caches take and
// give back chunks of a MiB all through a run, and the log and the vectors of a row per case
// grow to several MiB: at 1,000,000 cases some 12 MiB stayed resident beyond what the run ever
// used at once. A fixed threshold keeps the chunks on the heap, where the next one takes the
// place of the last, and gives a block of 4 MiB or more back to the system when it is freed.
void fixMmapThreshold() {
#if defined(__GLIBC__)
    // The local static makes this process-wide setting once, however many catalogs are built. 4 <<
    // 20 is 4 MiB.
    static const bool fixed = mallopt(M_MMAP_THRESHOLD, 4 << 20) == 1;
    (void)fixed;
#endif
}

} // namespace

// The threshold is set before the catalog allocates any rows. The hints come before the first
// findTable, so tables are described with them from the start.
Catalog::Catalog(Engine& engine) : m_engine(engine) {
    fixMmapThreshold();
    addCaseSchemaHints(*this);
}

// The new generation outdates leases that datasets still hold: their rows stay alive, but the next
// cachedTable call will not accept them. TableInfo references and statements handed out earlier
// end here, so callers must fetch them again. Hints and thresholds are kept and apply to the
// tables when they are next described.
void Catalog::invalidate() {
    m_generation = nextGeneration();
    m_loaded = false;
    m_tableNames.clear();
    m_tables.clear();
    m_rowCaches.clear();
    m_windowed.clear();
    m_byRowId.clear();
}

void Catalog::hintKind(std::string_view table, std::string_view column, FieldType type) {
    const std::string key = hintKey(table, column);
    auto it = m_hints.find(key);
    // Repeating a known hint must cost nothing, since a new generation would make cached rows be
    // looked up again.
    if (it != m_hints.end() && it->second == type)
        return;
    m_hints[key] = type;
    // The description is dropped so that the next findTable works out the kinds with the new hint.
    // A TableInfo pointer for this table taken before the call is no longer valid.
    m_tables.erase(foldCase(table));
    m_generation = nextGeneration();
}

const TableInfo* Catalog::findTable(std::string_view name) {
    // The names are read once and kept until invalidate, so a table created in the meantime is not
    // found before that. When two names fold to the same text, the first one is kept.
    if (!m_loaded) {
        m_tableNames.clear();
        for (auto& t : m_engine.tables())
            m_tableNames.emplace(foldCase(t), t);
        m_loaded = true;
    }
    const std::string f = foldCase(name);
    auto cached = m_tables.find(f);
    if (cached != m_tables.end())
        return cached->second.get();
    auto it = m_tableNames.find(f);
    if (it == m_tableNames.end())
        return nullptr;
    auto info = std::make_unique<TableInfo>();
    info->name = it->second;
    info->quotedName = m_engine.quoteIdentifier(info->name);
    info->rowId = m_engine.rowIdExpression(info->name);
    info->columns = m_engine.columns(info->name);
    for (const auto& c : info->columns) {
        bool boolean = false;
        jet::Kind k = kindOfDeclared(c.declaredType, boolean);
        auto h = m_hints.find(hintKey(info->name, c.name));
        // Boolean and Date hints override the declared type, because these columns may be declared
        // as plain numbers or text. The other hints only fill in for Any: a Text hint on an
        // INTEGER column leaves it Number.
        if (h != m_hints.end()) {
            switch (h->second) {
            case FieldType::Boolean:
                k = jet::Kind::Boolean;
                boolean = true;
                break;
            case FieldType::Date:
                k = jet::Kind::Date;
                break;
            case FieldType::Text:
            case FieldType::Memo:
                if (k == jet::Kind::Any)
                    k = jet::Kind::Text;
                break;
            default:
                if (k == jet::Kind::Any)
                    k = jet::Kind::Number;
                break;
            }
        }
        // The three lists run parallel to info->columns, so a column number indexes them all.
        info->foldedNames.push_back(foldCase(c.name));
        info->kinds.push_back(k);
        info->booleans.push_back(boolean);
    }
    // The pointer is taken before the move; the TableInfo itself stays at its heap address until
    // its entry is erased.
    const TableInfo* result = info.get();
    m_tables.emplace(f, std::move(info));
    return result;
}

// For callers that cannot go on without the table; findTable is the variant that reports a missing
// one with null.
const TableInfo& Catalog::table(std::string_view name) {
    const TableInfo* t = findTable(name);
    if (!t)
        throw DatabaseError("table " + std::string(name) + " is missing from the case database");
    return *t;
}

// The list puts the row id before the wanted columns. That is why the readers below take column 0
// as the row id and wanted column i at i + 1.
std::string Catalog::selectList(const TableInfo& t, const std::vector<int>& columns) const {
    return t.selectList(m_engine, columns);
}

// One vector serves all rows, and keep may move its contents away. It is cleared and reserved
// again before each row for that reason.
void Catalog::scanRows(
    const TableInfo& t, const std::vector<int>& columns,
    const std::function<void(std::vector<Value>& row, std::int64_t rowid)>& keep) {
    auto st = m_engine.prepare("SELECT " + selectList(t, columns) + " FROM " + t.quotedName +
                               " ORDER BY " + t.rowId);
    std::vector<Value> row;
    while (st->step()) {
        row.clear();
        row.reserve(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i)
            row.push_back(st->column(static_cast<int>(i) + 1));
        keep(row, t.rowIdOf(st->column(0)));
    }
}

// Like scanRows, but the wanted columns of a row are packed into one string. The string is reused,
// so keep must copy or move what it wants to hold beyond the call.
void Catalog::scanBlobs(const TableInfo& t, const std::vector<int>& columns,
                        const std::function<void(std::string& blob, std::int64_t rowid)>& keep) {
    auto st = m_engine.prepare("SELECT " + selectList(t, columns) + " FROM " + t.quotedName +
                               " ORDER BY " + t.rowId);
    std::string b;
    while (st->step()) {
        b.clear();
        st->appendColumns(1, static_cast<int>(columns.size()), b);
        keep(b, t.rowIdOf(st->column(0)));
    }
}

// Appends to rows and ids without clearing them; rows added at the same step belong together, so
// the two must have the same length on entry.
void Catalog::scanRows(const TableInfo& t, const std::vector<int>& columns,
                       std::vector<std::vector<Value>>& rows, std::vector<std::int64_t>& ids) {
    auto st = m_engine.prepare("SELECT " + selectList(t, columns) + " FROM " + t.quotedName +
                               " ORDER BY " + t.rowId);
    while (st->step()) {
        ids.push_back(t.rowIdOf(st->column(0)));
        std::vector<Value> row;
        row.reserve(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i)
            row.push_back(st->column(static_cast<int>(i) + 1));
        rows.push_back(std::move(row));
    }
}

// Adds the rows found to the ends of rows and ids. They come in row id order within a batch only,
// and an id that no longer exists gives no row, so callers must pair rows by ids and not by their
// place in rowIds.
void Catalog::readRows(const TableInfo& t, const std::vector<int>& columns,
                       const std::vector<std::int64_t>& rowIds,
                       std::vector<std::vector<Value>>& rows, std::vector<std::int64_t>& ids) {
    // Up to eight rows a statement: the candidates of a key are few, and each statement costs.
    constexpr std::size_t kBatch = 8;
    std::string key = t.name;
    for (int c : columns)
        key += '\x1f' + std::to_string(c);
    for (std::size_t at = 0; at < rowIds.size(); at += kBatch) {
        const std::size_t n = std::min(kBatch, rowIds.size() - at);
        // A statement is kept for each table, column list and batch size. 19 ids run as 8, 8 and 3
        // and need two statements: one with eight placeholders, used twice, and one with three.
        auto& st = m_byRowId[key + '\x1e' + std::to_string(n)];
        if (!st) {
            std::string in;
            for (std::size_t i = 0; i < n; ++i)
                in += i ? ", ?" : "?";
            st = m_engine.prepare("SELECT " + selectList(t, columns) + " FROM " + t.quotedName +
                                  " WHERE " + t.rowId + " IN (" + in + ") ORDER BY " + t.rowId);
        }
        // The statement may have been left part-way by an earlier call that threw, so it is reset
        // before binding as well as after reading.
        st->reset();
        for (std::size_t i = 0; i < n; ++i)
            st->bind(static_cast<int>(i) + 1, Value(rowIds[at + i]));
        while (st->step()) {
            ids.push_back(t.rowIdOf(st->column(0)));
            std::vector<Value> row;
            row.reserve(columns.size());
            for (std::size_t i = 0; i < columns.size(); ++i)
                row.push_back(st->column(static_cast<int>(i) + 1));
            rows.push_back(std::move(row));
        }
        st->reset();
    }
}

// Returns the cache of these columns, reading the table when there is none or its stamp has
// changed. Null means that the engine gives no change stamp, without which old rows could not be
// told from current ones. The pointer is good while keepAlive holds the cache.
Catalog::RowCache* Catalog::cachedTable(const TableInfo& t, const std::vector<int>& columns,
                                        Lease& keepAlive, bool mayFile) {
    const auto stamp = m_engine.changeStamp(t.name);
    if (!stamp)
        return nullptr;
    // The caller's cache of the last call, when it is still the one for these rows.
    RowCache* previous = keepAlive.m_rows.get();
    // A walk window holds just part of the table, so it never counts as the full cache. The
    // generation is compared along with the address because a freed TableInfo's address can be
    // used again by a new one.
    if (previous && !previous->window && previous->generation == m_generation &&
        previous->table == &t && previous->stamp == *stamp && previous->columns == columns &&
        (mayFile || !previous->file))
        return previous;
    std::string key = cacheKey(t, columns);
    // A cache of the same columns kept in a file (a whole-row cache of a large table) cannot serve
    // a caller that points at its rows (keyedRows): that one keeps its rows in memory beside it.
    auto found = m_rowCaches.find(key);
    // The added mark gives the in-memory copy its own slot. Without it, callers that accept a file
    // and callers that do not would keep replacing each other's cache.
    if (!mayFile && found != m_rowCaches.end() && found->second && found->second->file)
        key += '\x1d';
    auto& slot = m_rowCaches[key];
    if (!slot || !(slot->stamp == *stamp)) {
        // A new cache: datasets may still stand on rows of the old one. Rows that no one
        // stands on go first, so that a table is not held twice while it is read again.
        if (slot.use_count() == 1)
            slot.reset();
        auto fresh = std::make_shared<RowCache>();
        fresh->loaded = true;
        fresh->stamp = *stamp;
        fresh->generation = m_generation;
        fresh->table = &t;
        fresh->columns = columns;
        if (mayFile)
            fresh->chunkSize = m_thresholds.fileChunk;
        // Rows are kept in row id order, so a row's place in the cache also tells its rank by row
        // id. visitAll and wholeRowPlaces depend on this.
        auto st = m_engine.prepare("SELECT " + selectList(t, columns) + " FROM " + t.quotedName +
                                   " ORDER BY " + t.rowId);
        std::string b;
        // A large table goes to a file from the chunk that passes the limit on. Where no file can
        // be made, or it takes no more, the rows stay in memory.
        bool filing = false;
        while (st->step()) {
            const std::int64_t id = t.rowIdOf(st->column(0));
            b.clear();
            st->appendColumns(1, static_cast<int>(columns.size()), b);
            fresh->keep(id, b);
            // The size is counted in whole chunks. With chunks of 1 MiB and a limit of 8 MiB,
            // filing starts when the ninth chunk is begun.
            if (mayFile && !filing &&
                fresh->arena.size() * fresh->chunkSize > m_thresholds.fileRowsFrom)
                filing = fresh->fileChunks(false);
        }
        if (filing)
            fresh->fileChunks(true);
        // The slot is filled after the whole table has been read. If the read throws, no
        // half-filled cache is left under the current stamp, and the next call reads again.
        slot = std::move(fresh);
    }
    keepAlive.m_rows = slot;
    return slot.get();
}

bool Catalog::allRows(const TableInfo& t, const std::vector<int>& columns, Lease& keepAlive,
                      const std::function<void(std::string_view row, std::int64_t rowid)>& visit) {
    return visitAll(cachedTable(t, columns, keepAlive), visit);
}

// Returns false before the first visit when there is no cache, so a caller can fall back to the
// engine without seeing a row twice. The view given to visit may lie in the shared buffer and is
// good for that call only.
bool Catalog::visitAll(const RowCache* cache,
                       const std::function<void(std::string_view row, std::int64_t rowid)>& visit) {
    if (!cache)
        return false;
    // Rows written anew in another order are read one by one, in rowid order all the same.
    const bool apart = cache->file && cache->file->laidOut;
    std::string buffer;
    for (std::size_t i = 0; i < cache->size(); ++i) {
        std::int64_t id;
        const std::string_view row = apart ? cache->copyRow(i, buffer, id) : cache->row(i, id);
        visit(row, id);
    }
    return true;
}

// Asks for all columns in table order, so each caller arrives at the same key and shares one
// cache. Tables wider than the threshold are turned down, as their full rows would take too much
// room.
Catalog::RowCache* Catalog::wholeRowCache(const TableInfo& t, Lease& keepAlive) {
    if (t.columns.size() > m_thresholds.wholeRowColumns)
        return nullptr;
    std::vector<int> all(t.columns.size());
    std::iota(all.begin(), all.end(), 0);
    return cachedTable(t, all, keepAlive, true);
}

bool Catalog::wholeRows(
    const TableInfo& t, Lease& keepAlive,
    const std::function<void(std::string_view row, std::int64_t rowid)>& visit) {
    return visitAll(wholeRowCache(t, keepAlive), visit);
}

// Returns the places of the rows in key order, or null when they cannot be ordered by number. The
// result is kept in the cache under a text of its keys: column 3 descending, then column 0
// ascending, is "3d;0a;".
const std::vector<std::uint32_t>* Catalog::orderOf(RowCache& cache, const TableInfo& t,
                                                   const std::vector<OrderKey>& keys) {
    std::string keysText;
    for (const OrderKey& k : keys)
        keysText += std::to_string(k.column) + (k.descending ? "d;" : "a;");
    auto it = cache.orders.find(keysText);
    if (it == cache.orders.end()) {
        // The keys of every row read once, as numbers where they stand; the rows ordered by them,
        // equal ones in the order they were read.
        const std::size_t n = cache.size();
        const std::size_t nk = keys.size();
        std::vector<double> numbers(n * nk);
        std::vector<char> nulls(n * nk);
        // Places are stored as 32-bit numbers, so a larger table is not ordered here.
        bool ordered = n <= std::numeric_limits<std::uint32_t>::max();
        for (std::size_t j = 0; j < n && ordered; ++j) {
            // The rows are read in the order the storage holds them, but the keys are filed under
            // the place r. Key k of row r stands at r * nk + k whatever the reading order.
            const std::size_t r = cache.placeAt(j);
            std::int64_t id;
            const std::string_view row = cache.row(r, id);
            for (std::size_t k = 0; k < nk; ++k) {
                const auto column = static_cast<std::size_t>(keys[k].column);
                const char* p = row.data();
                // A packed row has no index of its columns, so the ones before the key are stepped
                // over.
                for (std::size_t c = 0; c < column; ++c)
                    p = blob::skipColumn(p);
                const jet::JValue v = jet::blobValue(p, t.kinds[column]);
                if (v.t == jet::JValue::T::Number && !std::isnan(v.number)) {
                    numbers[r * nk + k] = v.number;
                } else if (v.t == jet::JValue::T::Null) {
                    nulls[r * nk + k] = 1;
                } else {
                    // A single text or NaN key gives up the whole order: NaN has no place among
                    // numbers, and text needs another comparison.
                    ordered = false;
                    break;
                }
            }
        }
        std::vector<std::uint32_t> order;
        if (ordered) {
            order.resize(n);
            jet::sortByNumberKeys(order, nk, numbers.data(), nulls.data(),
                                  [&](std::size_t k) { return keys[k].descending; });
        }
        // A failed order is stored as an empty list, so the keys are not read again to fail a
        // second time.
        it = cache.orders.emplace(std::move(keysText), std::move(order)).first;
        // Rows kept in a file are written anew in the order made: a walk in it, and its marks,
        // then read the file from start to end.
        if (cache.file)
            cache.layOut(it->second);
    }
    const std::vector<std::uint32_t>& order = it->second;
    // An empty table gives null as well, and its callers then take their other path.
    return order.size() != cache.size() || order.empty() ? nullptr : &order;
}

// All the returns of false come before the first visit, so the caller can start afresh with
// another method.
bool Catalog::wholeRowsInOrder(
    const TableInfo& t, const std::vector<OrderKey>& keys, Lease& keepAlive,
    const std::function<void(std::string_view row, std::int64_t rowid)>& visit) {
    if (keys.empty())
        return false;
    RowCache* cache = wholeRowCache(t, keepAlive);
    const std::vector<std::uint32_t>* order = cache ? orderOf(*cache, t, keys) : nullptr;
    if (!order)
        return false;
    std::string buffer;
    for (const std::uint32_t r : *order) {
        std::int64_t id;
        const std::string_view row =
            cache->file ? cache->copyRow(r, buffer, id) : cache->row(r, id);
        visit(row, id);
    }
    return true;
}

// Goes through setThresholds so that the limits there apply to the chunk size too.
void Catalog::fileRowsFrom(std::size_t bytes, std::size_t chunk) {
    Thresholds t = m_thresholds;
    t.fileRowsFrom = bytes;
    t.fileChunk = chunk;
    setThresholds(t);
}

// Brings the values into range: a chunk may not exceed 1 << kChunkBits, and a zero becomes 1 for
// the sizes and counts that must not be zero. Caches already built keep their own chunk size.
void Catalog::setThresholds(const Thresholds& t) {
    m_thresholds = t;
    m_thresholds.fileChunk =
        std::clamp<std::size_t>(t.fileChunk, 1, std::size_t{1} << RowCache::kChunkBits);
    m_thresholds.walkWindow = std::max<std::size_t>(t.walkWindow, 1);
    m_thresholds.windowPiece = std::max<std::size_t>(t.windowPiece, 1);
    m_thresholds.heldWindows = std::max<std::size_t>(t.heldWindows, 1);
    m_thresholds.keySpread = std::max<std::size_t>(t.keySpread, 1);
}

void Catalog::keepPagesOf(const Lease& keepAlive) {
    m_engine.keepPagesOf(rowBytes(keepAlive), m_thresholds.keepPagesUpTo, m_thresholds.keptPages);
}

// Not a plain query: it builds the whole-row cache when there is none, which reads the table.
bool Catalog::wholeRowsFiled(const TableInfo& t, Lease& keepAlive) {
    const RowCache* cache = wholeRowCache(t, keepAlive);
    return cache && cache->file;
}

// Lists the places of the rows that admit accepts, for reading later with placedRow. True with no
// places means that no row passed; false means that there is no cache. sorted tells whether the
// places follow the keys; otherwise they are in row id order and the caller has to sort.
bool Catalog::wholeRowPlaces(const TableInfo& t, const std::vector<OrderKey>& keys,
                             Lease& keepAlive,
                             const std::function<bool(std::string_view row)>& admit,
                             std::vector<std::uint32_t>& places, bool& sorted) {
    places.clear();
    sorted = false;
    RowCache* cache = wholeRowCache(t, keepAlive);
    if (!cache)
        return false;
    const std::vector<std::uint32_t>* order = keys.empty() ? nullptr : orderOf(*cache, t, keys);
    // The filter tried on each row in the order the file holds them.
    const std::size_t n = cache->size();
    // Without an order and with the rows stored by place, accepted places arrive in rising order
    // and can be listed at once. Otherwise they are marked first, so the rows can be read in
    // storage order and still be listed in the right one.
    const bool byPlace = !order && !(cache->file && cache->file->laidOut);
    std::vector<bool> admitted(byPlace ? 0 : n);
    for (std::size_t j = 0; j < n; ++j) {
        const std::uint32_t i = cache->placeAt(j);
        std::int64_t id;
        if (!admit(cache->row(i, id)))
            continue;
        if (byPlace)
            places.push_back(i);
        else
            admitted[i] = true;
    }
    if (order) {
        // With the order {2, 0, 1} and rows 0 and 2 admitted, the places become {2, 0}.
        for (const std::uint32_t r : *order)
            if (admitted[r])
                places.push_back(r);
        sorted = true;
    } else if (!byPlace) {
        for (std::uint32_t r = 0; r < n; ++r)
            if (admitted[r])
                places.push_back(r);
    }
    return true;
}

// This and the two methods below use the lease without a check: it must hold the cache that the
// place came from. The row may be read into buffer, so the view lasts only until buffer is used
// again.
std::string_view Catalog::placedRow(const Lease& keepAlive, std::uint32_t place,
                                    std::string& buffer, std::int64_t& rowid) {
    return keepAlive.m_rows->copyRow(place, buffer, rowid);
}

std::uint32_t Catalog::keptPosition(const Lease& keepAlive, std::uint32_t place) {
    return keepAlive.m_rows->rows[place];
}

bool Catalog::replacePlacedRow(const Lease& keepAlive, std::uint32_t place, std::int64_t rowid,
                               std::string_view blob) {
    return keepAlive.m_rows->replace(place, rowid, blob);
}

// Writes new bytes over a row in place, so the length must not change: the row after it starts
// where this one ends. False means that nothing was written, either for that reason or because the
// view is not in a chunk in memory.
bool Catalog::overwriteRow(const Lease& keepAlive, std::string_view row, std::string_view bytes) {
    RowCache* cache = keepAlive.m_rows.get();
    if (!cache || bytes.size() != row.size())
        return false;
    // The chunk that holds the view, found by address among the chunks in memory, from the one
    // written last on (the rows are mostly posted in the order the result holds them): written
    // through the arena's own pointer.
    const std::size_t chunks = cache->arena.size();
    // With four chunks and the last write in chunk 2, the search goes 2, 3, 0, 1.
    for (std::size_t k = 0; k < chunks; ++k) {
        const std::size_t c = (cache->overwritten + k) % chunks;
        char* begin = cache->arena[c].get();
        if (!begin)
            continue;
        // A chunk still being filled has no recorded size, so its end is taken from arenaNext.
        const std::size_t size = c < cache->used.size() && cache->used[c]
                                     ? cache->used[c]
                                     : static_cast<std::size_t>(cache->arenaNext - begin);
        // The addresses are compared as integers, since ordering pointers into separate
        // allocations has no defined meaning in C++.
        const auto at = reinterpret_cast<std::uintptr_t>(row.data());
        const auto from = reinterpret_cast<std::uintptr_t>(begin);
        if (at >= from && at + row.size() <= from + size) {
            std::memcpy(begin + (at - from), bytes.data(), bytes.size());
            cache->overwritten = c;
            return true;
        }
    }
    return false;
}

// Tells whether a current whole-row cache is there without building one. Both marks must agree,
// the generation and the table's change stamp.
bool Catalog::hasWholeRows(const TableInfo& t) {
    if (t.columns.size() > m_thresholds.wholeRowColumns)
        return false;
    std::vector<int> all(t.columns.size());
    std::iota(all.begin(), all.end(), 0);
    auto it = m_rowCaches.find(cacheKey(t, all));
    if (it == m_rowCaches.end() || !it->second || it->second->generation != m_generation)
        return false;
    const auto stamp = m_engine.changeStamp(t.name);
    return stamp && it->second->stamp == *stamp;
}

// Gives keep the rows that pass where, from the whole-row cache when allowed and otherwise from
// the engine. Without makeCache a current cache is used but none is built, so a single scan does
// not pay for reading all columns. wholeRows fails before its first visit, so the fallback repeats
// no row.
void Catalog::scanCachedRows(
    const TableInfo& t, const std::vector<int>& columns, const jet::Expr* where,
    const std::function<void(std::vector<Value>& row, std::int64_t rowid)>& keep, bool makeCache) {
    Lease keepAlive;
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint32_t> slotOffsets(columns.size());
    std::vector<Value> row;
    // For the columns {5, 2} this becomes 6: the offsets of columns 0 to 5 are worked out and the
    // rest of the row is left unread.
    std::size_t read = 0; // the columns up to the last one wanted
    for (int c : columns)
        read = std::max(read, static_cast<std::size_t>(c) + 1);
    // From the table's whole-row cache, the condition tried on each row where it stands.
    const bool cached = (makeCache || hasWholeRows(t)) &&
                        wholeRows(t, keepAlive, [&](std::string_view blob, std::int64_t id) {
                            blob::offsets(blob, offsets, read);
                            // The offsets are put in the order of the requested columns. The
                            // condition then sees the same slots here as in the fallback, where it
                            // is tried on a row of just those columns.
                            for (std::size_t i = 0; i < columns.size(); ++i)
                                slotOffsets[i] = offsets[static_cast<std::size_t>(columns[i])];
                            if (where) {
                                const std::string_view* blobs[] = {&blob};
                                const std::uint32_t* offs[] = {slotOffsets.data()};
                                if (!jet::admits(*where, jet::RowContext{nullptr, blobs, offs}))
                                    return;
                            }
                            row.clear(); // keep may have moved it away
                            row.reserve(columns.size());
                            for (const std::uint32_t at : slotOffsets) {
                                const char* p = blob.data() + at;
                                row.push_back(blob::read(p));
                            }
                            keep(row, id);
                        });
    if (!cached)
        scanRows(t, columns, [&](std::vector<Value>& row, std::int64_t id) {
            if (where) {
                const std::vector<Value>* ctx[] = {&row};
                if (!jet::admits(*where, jet::RowContext{ctx}))
                    return;
            }
            keep(row, id);
        });
}

Catalog::~Catalog() = default;

void Catalog::followWalk(const std::vector<WalkColumn>& columns,
                         const std::vector<std::uint64_t>& keyHashes, std::size_t window,
                         std::size_t from) {
    // The windowed tables hold pointers to windows obtained from the plan, so they go before it.
    m_windowed.clear();
    m_walk.reset();
    m_walk = cache::WalkPlan::follow(columns, keyHashes, window, from, m_thresholds.keySpread);
}

// Finds the part of a table's rows that the announced walk needs around this key. Null means that
// there is no walk for it, no change stamp or a failed read, and keyedRows then takes the full
// cache.
Catalog::RowCache* Catalog::walkWindow(const TableInfo& t, const std::vector<int>& columns,
                                       int keySlot, std::uint64_t keyHash, Lease& keepAlive,
                                       KeyMap::Found& found, std::uint32_t& one) {
    if (!m_walk)
        return nullptr;
    cache::WindowedTable* table = nullptr;
    for (const auto& w : m_windowed)
        if (w->isFor(t, columns, keySlot)) {
            table = w.get();
            break;
        }
    if (!table) {
        // Windows are sought for Text and Any keys only. For other kinds the pointer stays null,
        // and the entry is stored all the same, so the question is settled once for each table,
        // column list and key.
        const KeyWindows* windows = nullptr;
        const auto column = static_cast<std::size_t>(columns[static_cast<std::size_t>(keySlot)]);
        if (t.kinds[column] == jet::Kind::Text || t.kinds[column] == jet::Kind::Any)
            windows = m_walk->windowsOf(foldCase(t.name) + '\x1f' + t.foldedNames[column],
                                        m_engine,
                                        [&](std::string_view name) { return findTable(name); });
        m_windowed.push_back(std::make_unique<cache::WindowedTable>(t, columns, keySlot, windows));
        table = m_windowed.back().get();
    }
    if (!table->walked())
        return nullptr;
    const auto stamp = m_engine.changeStamp(t.name);
    if (!stamp)
        return nullptr;
    // The table is read again only when its data or the descriptions have changed since the
    // windows were made.
    if (!table->holds(*stamp, m_generation) &&
        !table->read(m_engine,
                     "SELECT " + selectList(t, columns) + " FROM " + t.quotedName + " ORDER BY " +
                         t.rowId,
                     *stamp, m_generation, m_thresholds.windowPiece))
        return nullptr;
    keepAlive.m_rows = table->window(keyHash, m_thresholds.heldWindows, found, one);
    return keepAlive.m_rows.get();
}

// Collects the rows whose key may equal foldedKey, in place order. They are candidates: they are
// chosen by hash, and the rows in other were not compared at all, so the caller must still test
// each one. The views point into the cache and hold while keepAlive does.
bool Catalog::keyedRows(const TableInfo& t, const std::vector<int>& columns, int keySlot,
                        const std::string& foldedKey, std::vector<std::string_view>& rows,
                        std::vector<std::int64_t>& ids, Lease& keepAlive) {
    const std::uint64_t keyHash = foldedHash(foldedKey);
    // A key found in a window held already is not looked up a second time.
    KeyMap::Found found;
    std::uint32_t one = 0;
    if (!walkWindow(t, columns, keySlot, keyHash, keepAlive, found, one)) {
        // walkWindow may have touched found before giving up, and what it found would belong to
        // other rows.
        found = {};
        if (!cachedTable(t, columns, keepAlive))
            return false;
    }
    RowCache& cache = *keepAlive.m_rows;
    if (cache.file)
        return false; // its rows are not kept in memory for the caller to point at
    // The key map is made at the first lookup by this column and stays with the cache, so later
    // keys cost a search and not a pass over the rows.
    auto km = cache.keys.find(keySlot);
    if (km == cache.keys.end()) {
        KeyMap m;
        std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed;
        keyed.reserve(cache.size());
        const jet::Kind kind =
            t.kinds[static_cast<std::size_t>(columns[static_cast<std::size_t>(keySlot)])];
        for (std::size_t i = 0; i < cache.size(); ++i) {
            std::string_view text;
            std::int64_t id;
            const char tag =
                blob::columnView(cache.row(i, id), static_cast<std::size_t>(keySlot), text);
            // A null Boolean is not skipped, because a flag that was never set reads False and can
            // equal a key.
            if (tag == blob::Null && kind != jet::Kind::Boolean)
                continue; // equals nothing
            // The hash is of folded text, so it can stand for equality only where both sides
            // compare as text. Numbers, and whatever a Boolean or Date column holds, go to other
            // and are offered for each key.
            if (tag == blob::Text && kind != jet::Kind::Boolean && kind != jet::Kind::Date)
                keyed.emplace_back(foldedHash(text), static_cast<std::uint32_t>(i));
            else
                m.other.push_back(static_cast<std::uint32_t>(i));
        }
        m.build(keyed);
        km = cache.keys.emplace(keySlot, std::move(m)).first;
    }
    rows.clear();
    ids.clear();
    const auto keySlotIndex = static_cast<std::size_t>(keySlot);
    if (!found.begin)
        found = km->second.find(
            keyHash, one, [&](std::uint32_t r) { return cache.keyHash(r, keySlotIndex); });
    const auto [a, aEnd] = found;
    const std::vector<std::uint32_t>& b = km->second.other;
    const std::uint32_t* ai = a;
    std::size_t j = 0;
    // Merges two rising lists so that the rows keep their order in the table: {2, 7} and {4} give
    // 2, 4, 7.
    while (ai != aEnd || j < b.size()) {
        const std::uint32_t r = j >= b.size() || (ai != aEnd && *ai < b[j]) ? *ai++ : b[j++];
        std::int64_t id;
        rows.push_back(cache.row(r, id));
        ids.push_back(id);
    }
    return true;
}

// Adds up the recorded sizes of the chunks. With three chunks and two recorded sizes, the last one
// is still being filled and is measured up to arenaNext. A lease without rows counts as 0.
std::size_t Catalog::rowBytes(const Lease& keepAlive) {
    const RowCache* cache = keepAlive.m_rows.get();
    if (!cache)
        return 0;
    std::size_t bytes = 0;
    for (const std::uint32_t u : cache->used)
        bytes += u;
    if (cache->arenaNext && cache->used.size() < cache->arena.size())
        bytes += static_cast<std::size_t>(cache->arenaNext - cache->arena.back().get());
    return bytes;
}

// True when the table has changed since these rows were read and no other lease stands on them.
// The catalog's own slot is taken off the count first: a use count of 2 with one slot leaves one
// holder, the caller.
bool Catalog::rowsOnlyHeldBy(const TableInfo& t, const Lease& keepAlive) {
    const RowCache* cache = keepAlive.m_rows.get();
    if (!cache || cache->window || cache->table != &t || cache->generation != m_generation)
        return false;
    long holders = keepAlive.m_rows.use_count();
    for (const auto& [key, held] : m_rowCaches)
        if (held.get() == cache)
            --holders;
    const auto stamp = m_engine.changeStamp(t.name);
    return holders == 1 && stamp && !(*stamp == cache->stamp);
}

// Prepares a statement at its first use and hands out the same one for the same SQL text later. It
// comes back as its last user left it, so the caller must reset it, and the reference ends with
// invalidate.
Statement& Catalog::statement(const std::string& sql) {
    auto& st = m_byRowId[sql];
    if (!st)
        st = m_engine.prepare(sql);
    return *st;
}

// Names the flag and date columns whose declared types cannot be relied on. As Boolean, a flag can
// be compared with False even where it was never set, which the case filters need. Names are
// matched without regard to letter case but with their diacritics, so these spellings must be
// those of the database.
void addCaseSchemaHints(Catalog& c) {
    static const struct {
        const char* table;
        const char* column;
        FieldType type;
    } hints[] = {
        {"Register", "CEENAR", FieldType::Boolean},
        {"Register", "CEEUK", FieldType::Boolean},
        {"Register", "Archivované", FieldType::Boolean},
        {"Register", "Poverenie zo dňa", FieldType::Date},
        {"Register", "PravMocUsneseni", FieldType::Date},
        {"Register", "Dátum ukončenia", FieldType::Date},
        {"Povinní", "HlavaII", FieldType::Boolean},
        {"Predbežné trovy", "HlavaI", FieldType::Boolean},
        {"Predbežné trovy", "HlavaII", FieldType::Boolean},
        {"Predbežné trovy", "HlavaIII", FieldType::Boolean},
        {"Predbežné trovy", "Promile", FieldType::Boolean},
        {"Predbežné trovy", "Od", FieldType::Date},
        {"Predbežné trovy", "Do", FieldType::Date},
        {"Príslušenstvo", "HlavaI", FieldType::Boolean},
        {"Príslušenstvo", "HlavaII", FieldType::Boolean},
        {"Príslušenstvo", "HlavaIII", FieldType::Boolean},
        {"Kniha úkonov", "CEEODKLAD", FieldType::Boolean},
    };
    for (const auto& h : hints)
        c.hintKind(h.table, h.column, h.type);
}

} // namespace vindora::data
