#include "data/Catalog.h"
#include "data/cache/FileIo.h"

#include "data/CaseFold.h"
#include "data/Error.h"
#include "data/RowBlob.h"
#include "data/ScratchFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>

namespace vindora::data {

using cache::Piece;
using cache::readFrom;
using cache::spillPiece;
using cache::writeAt;

namespace {

// Keys whose windows are looked up a few keys after they are read (KeyWindows::prefetch), so
// that each look-up finds its entry already on its way from memory.
template <class Item> struct LookAhead {
    static constexpr std::size_t kAhead = 16;
    std::array<Item, kAhead> items;
    std::size_t read = 0, done = 0;
    bool full() const { return read - done == kAhead; }
    bool empty() const { return read == done; }
    Item& next() { return items[read++ % kAhead]; }   // the place of a key just read
    Item& oldest() { return items[done++ % kAhead]; } // the key read longest ago, taken out
};

// The key of a table's row cache of these columns (Catalog::m_rowCaches).
std::string cacheKey(const TableInfo& t, const std::vector<int>& columns) {
    std::string key = t.name;
    for (int c : columns) {
        key += '\x1f';
        key += static_cast<char>('0' + c % 64);
        key += static_cast<char>('0' + c / 64);
    }
    return key;
}

std::string hintKey(std::string_view table, std::string_view column) {
    return foldCase(table) + '\x1f' + foldCase(column);
}

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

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

// A row's id as the engine reads it. A view has none (SQLite reads its rowid as NULL): its rows
// cannot be found again, so it cannot stand where the program needs a table.
std::int64_t rowIdOf(const Value& id, const TableInfo& t) {
    if (!id.isInteger())
        throw DatabaseError("table " + t.name +
                            " of the case database has rows without a row id (is it a view?); "
                            "the program needs a real table");
    return id.integer();
}

} // namespace

int TableInfo::find(std::string_view column) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == column)
            return static_cast<int>(i);
    const std::string f = foldCase(column);
    for (std::size_t i = 0; i < foldedNames.size(); ++i)
        if (foldedNames[i] == f)
            return static_cast<int>(i);
    return -1;
}

int TableInfo::require(std::string_view column) const {
    const int i = find(column);
    if (i < 0)
        throw DatabaseError("column " + std::string(column) + " of table " + name + " is missing");
    return i;
}

std::uint64_t Catalog::nextGeneration() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

Catalog::Catalog(Engine& engine) : m_engine(engine) {
    addCaseSchemaHints(*this);
}

void Catalog::invalidate() {
    m_generation = nextGeneration();
    m_loaded = false;
    m_tableNames.clear();
    m_tables.clear();
    m_rowCaches.clear();
    m_walkPlans.clear();
    m_byRowId.clear();
}

void Catalog::hintKind(std::string_view table, std::string_view column, FieldType type) {
    const std::string key = hintKey(table, column);
    auto it = m_hints.find(key);
    if (it != m_hints.end() && it->second == type)
        return;
    m_hints[key] = type;
    m_tables.erase(foldCase(table));
    m_generation = nextGeneration();
}

const TableInfo* Catalog::findTable(std::string_view name) {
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
        info->foldedNames.push_back(foldCase(c.name));
        info->kinds.push_back(k);
        info->booleans.push_back(boolean);
    }
    const TableInfo* result = info.get();
    m_tables.emplace(f, std::move(info));
    return result;
}

const TableInfo& Catalog::table(std::string_view name) {
    const TableInfo* t = findTable(name);
    if (!t)
        throw DatabaseError("table " + std::string(name) + " is missing from the case database");
    return *t;
}

std::string Catalog::selectList(const TableInfo& t, const std::vector<int>& columns) const {
    std::string s = t.rowId;
    for (int c : columns)
        s += ", " + m_engine.quoteIdentifier(t.columns[static_cast<std::size_t>(c)].name);
    return s;
}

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
        keep(row, rowIdOf(st->column(0), t));
    }
}

void Catalog::scanBlobs(const TableInfo& t, const std::vector<int>& columns,
                        const std::function<void(std::string& blob, std::int64_t rowid)>& keep) {
    auto st = m_engine.prepare("SELECT " + selectList(t, columns) + " FROM " + t.quotedName +
                               " ORDER BY " + t.rowId);
    std::string b;
    while (st->step()) {
        b.clear();
        st->appendColumns(1, static_cast<int>(columns.size()), b);
        keep(b, rowIdOf(st->column(0), t));
    }
}

void Catalog::scanRows(const TableInfo& t, const std::vector<int>& columns,
                       std::vector<std::vector<Value>>& rows, std::vector<std::int64_t>& ids) {
    auto st = m_engine.prepare("SELECT " + selectList(t, columns) + " FROM " + t.quotedName +
                               " ORDER BY " + t.rowId);
    while (st->step()) {
        ids.push_back(rowIdOf(st->column(0), t));
        std::vector<Value> row;
        row.reserve(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i)
            row.push_back(st->column(static_cast<int>(i) + 1));
        rows.push_back(std::move(row));
    }
}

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
        auto& st = m_byRowId[key + '\x1e' + std::to_string(n)];
        if (!st) {
            std::string in;
            for (std::size_t i = 0; i < n; ++i)
                in += i ? ", ?" : "?";
            st = m_engine.prepare("SELECT " + selectList(t, columns) + " FROM " + t.quotedName +
                                  " WHERE " + t.rowId + " IN (" + in + ") ORDER BY " + t.rowId);
        }
        st->reset();
        for (std::size_t i = 0; i < n; ++i)
            st->bind(static_cast<int>(i) + 1, Value(rowIds[at + i]));
        while (st->step()) {
            ids.push_back(rowIdOf(st->column(0), t));
            std::vector<Value> row;
            row.reserve(columns.size());
            for (std::size_t i = 0; i < columns.size(); ++i)
                row.push_back(st->column(static_cast<int>(i) + 1));
            rows.push_back(std::move(row));
        }
        st->reset();
    }
}

Catalog::RowCache* Catalog::cachedTable(const TableInfo& t, const std::vector<int>& columns,
                                        Lease& keepAlive, bool mayFile) {
    const auto stamp = m_engine.changeStamp(t.name);
    if (!stamp)
        return nullptr;
    // The caller's cache of the last call, when it is still the one for these rows.
    RowCache* previous = keepAlive.m_rows.get();
    if (previous && !previous->window && previous->generation == m_generation &&
        previous->table == &t && previous->stamp == *stamp && previous->columns == columns &&
        (mayFile || !previous->file))
        return previous;
    std::string key = cacheKey(t, columns);
    // A cache of the same columns kept in a file (a whole-row cache of a large table) cannot serve
    // a caller that points at its rows (keyedRows): that one keeps its rows in memory beside it.
    auto found = m_rowCaches.find(key);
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
        auto st = m_engine.prepare("SELECT " + selectList(t, columns) + " FROM " + t.quotedName +
                                   " ORDER BY " + t.rowId);
        std::string b;
        // A large table goes to a file from the chunk that passes the limit on. Where no file can
        // be made, or it takes no more, the rows stay in memory.
        bool filing = false;
        while (st->step()) {
            const std::int64_t id = rowIdOf(st->column(0), t);
            b.clear();
            st->appendColumns(1, static_cast<int>(columns.size()), b);
            fresh->keep(id, b);
            if (mayFile && !filing &&
                fresh->arena.size() * fresh->chunkSize > m_thresholds.fileRowsFrom)
                filing = fresh->fileChunks(false);
        }
        if (filing)
            fresh->fileChunks(true);
        slot = std::move(fresh);
    }
    keepAlive.m_rows = slot;
    return slot.get();
}

bool Catalog::allRows(const TableInfo& t, const std::vector<int>& columns, Lease& keepAlive,
                      const std::function<void(std::string_view row, std::int64_t rowid)>& visit) {
    return visitAll(cachedTable(t, columns, keepAlive), visit);
}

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
        bool ordered = n <= std::numeric_limits<std::uint32_t>::max();
        for (std::size_t j = 0; j < n && ordered; ++j) {
            const std::size_t r = cache.placeAt(j);
            std::int64_t id;
            const std::string_view row = cache.row(r, id);
            for (std::size_t k = 0; k < nk; ++k) {
                const auto column = static_cast<std::size_t>(keys[k].column);
                const char* p = row.data();
                for (std::size_t c = 0; c < column; ++c)
                    p = blob::skipColumn(p);
                const jet::JValue v = jet::blobValue(p, t.kinds[column]);
                if (v.t == jet::JValue::T::Number && !std::isnan(v.number)) {
                    numbers[r * nk + k] = v.number;
                } else if (v.t == jet::JValue::T::Null) {
                    nulls[r * nk + k] = 1;
                } else {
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
        it = cache.orders.emplace(std::move(keysText), std::move(order)).first;
        // Rows kept in a file are written anew in the order made: a walk in it, and its marks,
        // then read the file from start to end.
        if (cache.file)
            cache.layOut(it->second);
    }
    const std::vector<std::uint32_t>& order = it->second;
    return order.size() != cache.size() || order.empty() ? nullptr : &order;
}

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

void Catalog::fileRowsFrom(std::size_t bytes, std::size_t chunk) {
    Thresholds t = m_thresholds;
    t.fileRowsFrom = bytes;
    t.fileChunk = chunk;
    setThresholds(t);
}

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

bool Catalog::wholeRowsFiled(const TableInfo& t, Lease& keepAlive) {
    const RowCache* cache = wholeRowCache(t, keepAlive);
    return cache && cache->file;
}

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

bool Catalog::overwriteRow(const Lease& keepAlive, std::string_view row, std::string_view bytes) {
    RowCache* cache = keepAlive.m_rows.get();
    if (!cache || bytes.size() != row.size())
        return false;
    // The chunk that holds the view, found by address among the chunks in memory, from the one
    // written last on (the rows are mostly posted in the order the result holds them): written
    // through the arena's own pointer.
    const std::size_t chunks = cache->arena.size();
    for (std::size_t k = 0; k < chunks; ++k) {
        const std::size_t c = (cache->overwritten + k) % chunks;
        char* begin = cache->arena[c].get();
        if (!begin)
            continue;
        const std::size_t size = c < cache->used.size() && cache->used[c]
                                     ? cache->used[c]
                                     : static_cast<std::size_t>(cache->arenaNext - begin);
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

void Catalog::scanCachedRows(
    const TableInfo& t, const std::vector<int>& columns, const jet::Expr* where,
    const std::function<void(std::vector<Value>& row, std::int64_t rowid)>& keep, bool makeCache) {
    Lease keepAlive;
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint32_t> slotOffsets(columns.size());
    std::vector<Value> row;
    std::size_t read = 0; // the columns up to the last one wanted
    for (int c : columns)
        read = std::max(read, static_cast<std::size_t>(c) + 1);
    // From the table's whole-row cache, the condition tried on each row where it stands.
    const bool cached = (makeCache || hasWholeRows(t)) &&
                        wholeRows(t, keepAlive, [&](std::string_view blob, std::int64_t id) {
                            blob::offsets(blob, offsets, read);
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

struct Catalog::WalkPlan {
    // What the plan is for: a table, the columns read, the key column's slot among them; whether
    // the walk covers that column.
    const TableInfo* table = nullptr;
    std::vector<int> columns;
    int keySlot = -1;
    const KeyWindows* windows = nullptr; // of the walk, for the key column; none: read whole
    // What was read, while it is what the database holds.
    bool read = false;
    ChangeStamp stamp;
    std::uint64_t generation = 0;
    // Each window's rows as RowCache::keep writes them (rowid, length, blob), in rowid order: in
    // pieces of the temporary file (offset, length), or in memory where no file could be made.
    std::vector<std::vector<Piece>> pieces;
    std::vector<std::string> inMemory;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, &std::fclose};
    // The windows read last, the latest first: a walk goes from a case's window to the window
    // of keys outside the walk and back (an empty key at the end of a case's debtors).
    struct Held {
        std::size_t window;
        std::shared_ptr<RowCache> rows;
    };
    std::vector<Held> held;
};

Catalog::~Catalog() = default;

void Catalog::followWalk(const std::vector<WalkColumn>& columns,
                         const std::vector<std::uint64_t>& keyHashes, std::size_t window,
                         std::size_t from) {
    m_walkPlans.clear();
    m_walk.reset();
    window = std::max<std::size_t>(window, 1);
    // Windows are told apart by 16 bits.
    if (keyHashes.size() < from || keyHashes.size() <= window ||
        keyHashes.size() / window >= 0xFFFF)
        return;
    auto walk = std::make_unique<Walk>();
    walk->cases =
        std::make_unique<KeyWindows>((keyHashes.size() + window - 1) / window, keyHashes.size());
    for (std::size_t i = 0; i < keyHashes.size(); ++i)
        walk->cases->add(keyHashes[i], i / window);
    walk->cases->seal(m_thresholds.keySpread);
    for (const WalkColumn& c : columns)
        walk->columns.push_back(
            Walk::Column{foldCase(c.table) + '\x1f' + foldCase(c.column), c, {}});
    m_walk = std::move(walk);
}

const Catalog::KeyWindows* Catalog::walkWindows(const std::string& foldedColumn) {
    auto c = std::find_if(m_walk->columns.begin(), m_walk->columns.end(),
                          [&](const Walk::Column& c) { return c.name == foldedColumn; });
    if (c == m_walk->columns.end())
        return nullptr;
    if (c->given.source.empty())
        return m_walk->cases.get();
    if (!c->derived) {
        // Each value of the source's rows in the windows of the row's key; a value of several rows
        // in each of their windows (Thresholds::keySpread). A source that cannot be read so leaves
        // the column read whole.
        const TableInfo* source = findTable(c->given.source);
        const int key = source ? source->find(c->given.sourceKey) : -1;
        const int value = source ? source->find(c->given.sourceValue) : -1;
        if (key < 0 || value < 0)
            return nullptr;
        auto count = m_engine.prepare("SELECT count(*) FROM " + source->quotedName);
        if (!count->step() || !count->column(0).isInteger())
            return nullptr;
        // Room for a few case numbers of several windows each.
        const auto rows = static_cast<std::size_t>(count->column(0).integer());
        auto derived = std::make_unique<KeyWindows>(m_walk->cases->windows, rows + rows / 4 + 16);
        auto st = m_engine.prepare("SELECT " + selectList(*source, {key, value}) + " FROM " +
                                   source->quotedName + " ORDER BY " + source->rowId);
        std::string b;
        struct Pair {
            std::uint64_t key = 0, value = 0;
        };
        LookAhead<Pair> pairs;
        bool room = true;
        std::vector<std::size_t> windows;
        auto add = [&](const Pair& p) {
            // More than there is room for: the rest are found in the first window they were put
            // in, or in the window of every other key.
            m_walk->cases->windowsOf(p.key, windows);
            for (const std::size_t w : windows)
                room = room && derived->add(p.value, w);
        };
        while (room && st->step()) {
            b.clear();
            st->appendColumns(1, 2, b);
            std::string_view k, v;
            if (blob::columnView(b, 0, k) != blob::Text || blob::columnView(b, 1, v) != blob::Text)
                continue;
            if (pairs.full())
                add(pairs.oldest());
            Pair& p = pairs.next();
            p.key = foldedHash(k);
            p.value = foldedHash(v);
            m_walk->cases->prefetch(p.key);
        }
        while (!pairs.empty())
            add(pairs.oldest());
        derived->seal(m_thresholds.keySpread);
        c->derived = std::move(derived);
    }
    return c->derived.get();
}

bool Catalog::readIntoWindows(WalkPlan& plan, const TableInfo& t, int keySlot,
                              const ChangeStamp& stamp) {
    const std::size_t windows = plan.windows->windows + 1;
    plan.read = false;
    plan.held.clear();
    plan.pieces.assign(windows, {});
    plan.inMemory.assign(windows, {});
    plan.file.reset(openScratchFile());
    long long fileEnd = 0;
    // A window's rows gather in memory and go to the file a piece at a time. Where the file
    // cannot take them, the table is read as it is without a walk.
    const std::size_t piece = m_thresholds.windowPiece;
    auto spill = [&](std::size_t w) {
        return !plan.file || spillPiece(plan.file.get(), fileEnd, plan.inMemory[w], plan.pieces[w]);
    };
    auto st = m_engine.prepare("SELECT " + selectList(t, plan.columns) + " FROM " + t.quotedName +
                               " ORDER BY " + t.rowId);
    std::string b;
    const auto key = static_cast<std::size_t>(keySlot);
    std::uint64_t lastHash = 0;
    std::vector<std::size_t> lastWindows;
    plan.windows->windowsOf(lastHash, lastWindows);
    // A row is placed a few rows after it is read.
    struct Pending {
        std::int64_t id = 0;
        std::uint64_t hash = 0;
        std::string blob;
    };
    LookAhead<Pending> pending;
    auto place = [&](Pending& row) {
        // The rows of a case mostly stand together: the windows of the last key are asked for
        // once. A row goes to each window of its key.
        if (row.hash != lastHash) {
            lastHash = row.hash;
            plan.windows->windowsOf(row.hash, lastWindows);
        }
        char head[RowCache::kMaxHead];
        const std::size_t headSize = RowCache::putHead(head, row.id, row.blob.size());
        for (const std::size_t w : lastWindows) {
            std::string& rows = plan.inMemory[w];
            rows.append(head, headSize);
            rows += row.blob;
            if (rows.size() >= piece && !spill(w))
                return false;
        }
        return true;
    };
    while (st->step()) {
        const std::int64_t id = rowIdOf(st->column(0), t);
        b.clear();
        st->appendColumns(1, static_cast<int>(plan.columns.size()), b);
        std::string_view text;
        const char tag = blob::columnView(b, key, text);
        if (tag == blob::Null)
            continue; // equals no key
        // A key held as a number may equal a text of any window: such a table is read whole.
        if (tag != blob::Text)
            return false;
        if (pending.full() && !place(pending.oldest()))
            return false;
        Pending& row = pending.next();
        row.id = id;
        row.hash = foldedHash(text);
        row.blob.swap(b);
        plan.windows->prefetch(row.hash);
    }
    while (!pending.empty())
        if (!place(pending.oldest()))
            return false;
    for (std::size_t w = 0; w < windows; ++w) {
        if (!spill(w))
            return false;
        if (plan.file)
            std::string().swap(plan.inMemory[w]);
    }
    if (plan.file && std::fflush(plan.file.get()) != 0)
        return false;
    plan.read = true;
    plan.stamp = stamp;
    plan.generation = m_generation;
    return true;
}

Catalog::RowCache* Catalog::walkWindow(const TableInfo& t, const std::vector<int>& columns,
                                       int keySlot, std::uint64_t keyHash, Lease& keepAlive) {
    if (!m_walk)
        return nullptr;
    WalkPlan* plan = nullptr;
    for (const auto& p : m_walkPlans)
        if (p->table == &t && p->keySlot == keySlot && p->columns == columns) {
            plan = p.get();
            break;
        }
    if (!plan) {
        auto fresh = std::make_unique<WalkPlan>();
        fresh->table = &t;
        fresh->columns = columns;
        fresh->keySlot = keySlot;
        const auto column = static_cast<std::size_t>(columns[static_cast<std::size_t>(keySlot)]);
        if (t.kinds[column] == jet::Kind::Text || t.kinds[column] == jet::Kind::Any)
            fresh->windows = walkWindows(foldCase(t.name) + '\x1f' + t.foldedNames[column]);
        m_walkPlans.push_back(std::move(fresh));
        plan = m_walkPlans.back().get();
    }
    if (!plan->windows)
        return nullptr;
    const auto stamp = m_engine.changeStamp(t.name);
    if (!stamp)
        return nullptr;
    if (!plan->read || plan->generation != m_generation || !(plan->stamp == *stamp))
        if (!readIntoWindows(*plan, t, keySlot, *stamp)) {
            plan->windows = nullptr; // read as without a walk from now on
            plan->file.reset();
            return nullptr;
        }
    // A key whose rows stand in a window held is there, all of them (a key of several windows
    // has all its rows in each); only a key that is not needs its window looked up.
    for (auto h = plan->held.begin(); h != plan->held.end(); ++h) {
        const RowCache& rows = *h->rows;
        auto km = rows.keys.find(keySlot);
        std::uint32_t one = 0;
        if (km != rows.keys.end() &&
            km->second
                .find(keyHash, one,
                      [&](std::uint32_t r) {
                          return rows.keyHash(r, static_cast<std::size_t>(keySlot));
                      })
                .begin) {
            if (h != plan->held.begin())
                std::rotate(plan->held.begin(), h, h + 1);
            keepAlive.m_rows = plan->held.front().rows;
            return plan->held.front().rows.get();
        }
    }
    const std::size_t w = plan->windows->windowOf(keyHash);
    auto held = std::find_if(plan->held.begin(), plan->held.end(),
                             [&](const WalkPlan::Held& h) { return h.window == w; });
    if (held == plan->held.end()) {
        // A window no one stands on goes before the next is read: the one used longest ago, but
        // the window of the keys outside the walk (asked for at every case whose debtors' names
        // stand in many cases) only where no other is held.
        if (plan->held.size() >= m_thresholds.heldWindows) {
            auto last =
                std::find_if(plan->held.rbegin(), plan->held.rend(), [&](const WalkPlan::Held& h) {
                    return h.window != plan->windows->windows;
                });
            plan->held.erase(last == plan->held.rend() ? std::prev(plan->held.end())
                                                       : std::prev(last.base()));
        }
        auto rows = std::make_shared<RowCache>();
        rows->loaded = true;
        rows->window = true;
        rows->stamp = *stamp;
        rows->generation = m_generation;
        rows->table = &t;
        rows->columns = columns;
        // Each piece of the file holds whole rows as the arena keeps them: read, it is a chunk.
        auto keepAll = [&](const char* p, std::size_t size) {
            for (const char* end = p + size; p < end;) {
                const std::int64_t id = blob::readInteger(p);
                const std::uint32_t n = blob::readLength(p);
                rows->keep(id, std::string_view(p, n));
                p += n;
            }
        };
        if (!plan->file)
            keepAll(plan->inMemory[w].data(), plan->inMemory[w].size());
        for (const Piece& piece : plan->file ? plan->pieces[w] : std::vector<Piece>{}) {
            auto chunk = std::make_unique_for_overwrite<char[]>(piece.size);
            if (!readFrom(plan->file.get(), piece.offset, chunk.get(), piece.size)) {
                plan->windows = nullptr;
                plan->file.reset();
                return nullptr;
            }
            if (piece.size <= (std::size_t{1} << RowCache::kChunkBits))
                rows->adopt(std::move(chunk), piece.size);
            else
                keepAll(chunk.get(), piece.size);
        }
        plan->held.insert(plan->held.begin(), WalkPlan::Held{w, std::move(rows)});
    } else if (held != plan->held.begin()) {
        std::rotate(plan->held.begin(), held, held + 1);
    }
    keepAlive.m_rows = plan->held.front().rows;
    return plan->held.front().rows.get();
}

bool Catalog::keyedRows(const TableInfo& t, const std::vector<int>& columns, int keySlot,
                        const std::string& foldedKey, std::vector<std::string_view>& rows,
                        std::vector<std::int64_t>& ids, Lease& keepAlive) {
    const std::uint64_t keyHash = foldedHash(foldedKey);
    if (!walkWindow(t, columns, keySlot, keyHash, keepAlive) && !cachedTable(t, columns, keepAlive))
        return false;
    RowCache& cache = *keepAlive.m_rows;
    if (cache.file)
        return false; // its rows are not kept in memory for the caller to point at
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
            if (tag == blob::Null && kind != jet::Kind::Boolean)
                continue; // equals nothing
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
    std::uint32_t one = 0;
    const auto [a, aEnd] = km->second.find(
        keyHash, one, [&](std::uint32_t r) { return cache.keyHash(r, keySlotIndex); });
    const std::vector<std::uint32_t>& b = km->second.other;
    const std::uint32_t* ai = a;
    std::size_t j = 0;
    while (ai != aEnd || j < b.size()) {
        const std::uint32_t r = j >= b.size() || (ai != aEnd && *ai < b[j]) ? *ai++ : b[j++];
        std::int64_t id;
        rows.push_back(cache.row(r, id));
        ids.push_back(id);
    }
    return true;
}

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

Statement& Catalog::statement(const std::string& sql) {
    auto& st = m_byRowId[sql];
    if (!st)
        st = m_engine.prepare(sql);
    return *st;
}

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
