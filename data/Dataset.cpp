#include "data/Dataset.h"

#include "data/CaseFold.h"
#include "data/Catalog.h"
#include "data/Database.h"
#include "data/Engine.h"
#include "data/Error.h"
#include "data/JetSql.h"
#include "data/PlainRows.h"
#include "data/RowBlob.h"
#include "data/RowSource.h"
#include "data/Select.h"
#include "data/StoredValue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <numeric>
#include <optional>
#include <unordered_map>

namespace vindora::data {

struct Dataset::Impl {
    Impl(Database& d, std::string n) : db(d), name(std::move(n)) {}

    Database& db;
    std::string name;
    // Buffers kept from one read to the next: a re-read per case should not allocate.
    struct Scratch {
        std::vector<std::uint32_t> offsets;
        std::vector<std::uint32_t> slotOffsets;
        std::vector<std::string_view> keyed;
        std::vector<std::int64_t> keyedIds;
        std::vector<std::pair<std::size_t, const Value*>> replaced;
        std::vector<int> postColumns;
        std::vector<std::size_t> postSlots;
        std::string posted;
    };
    mutable Scratch scratch;
    std::string filter;
    std::string sort;
    bool filtered = true;
    bool active = false;
    AfterScroll afterScroll;
    std::vector<std::unique_ptr<Field>> fields;
    bool declared = false; // the fields were declared, not taken from the table at open
    std::vector<int> fieldSlot;

    bool isQuery = false;
    std::string table;
    std::string sql;
    std::deque<Parameter> params;

    // The current result: rows of the slots read as blobs (RowBlob.h), their rowids (tables
    // only). The blobs live in a row cache of the catalog (kept alive by 'shared') or in
    // 'owned'. The current row is decoded when a field is read.
    std::vector<std::string_view> rows;
    std::vector<std::int64_t> ids;
    std::deque<std::string> owned; // strings in a deque never move
    std::string_view own(std::string blob) {
        owned.push_back(std::move(blob));
        return owned.back();
    }
    void dropOwned() { owned.clear(); }
    Catalog::Lease shared;
    // The copy in 'owned' that a row of the result views, among the last few made (a row posted
    // again soon after), so that a post of the same length goes into it; null when there is none.
    std::string* ownedCopy(std::string_view row) {
        std::size_t looked = 0;
        for (auto it = owned.rbegin(); it != owned.rend() && looked < 8; ++it, ++looked)
            if (it->data() == row.data() && it->size() == row.size())
                return &*it;
        return nullptr;
    }
    // A result over a table whose row cache keeps its rows in a file (Catalog::wholeRowsFiled):
    // the places of its rows in that cache instead of 'rows' and 'ids', a row read into 'placed'
    // when it is asked for. A row posted and not written back in place is kept in 'owned'.
    bool byPlace = false;
    std::vector<std::uint32_t> places;
    std::unordered_map<std::size_t, std::string_view> postedRows; // by position
    mutable std::string placed;
    mutable std::size_t placedAt = static_cast<std::size_t>(-1);
    mutable std::int64_t placedId = 0;
    std::size_t size() const { return byPlace ? places.size() : rows.size(); }
    // Row i of the result; of a result by place, the view lasts until another row is read.
    std::string_view row(std::size_t i) const {
        if (!byPlace)
            return rows[i];
        if (const std::string_view* posted = postedRow(i))
            return *posted;
        place(i);
        return placed;
    }
    const std::string_view* postedRow(std::size_t i) const {
        if (postedRows.empty())
            return nullptr;
        auto it = postedRows.find(i);
        return it == postedRows.end() ? nullptr : &it->second;
    }
    std::int64_t id(std::size_t i) const {
        if (!byPlace)
            return ids[i];
        place(i);
        return placedId;
    }
    void place(std::size_t i) const {
        if (placedAt == i)
            return;
        placedAt = static_cast<std::size_t>(-1);
        currentBlob = nullptr; // the buffer holds another row: its values are read again
        Catalog::placedRow(shared, places[i], placed, placedId);
        placedAt = i;
    }
    // Whether the rows of the result stand in the table's own order (Dataset::inTableOrder),
    // once asked.
    std::optional<bool> inTableOrder;
    void dropPlaces() {
        inTableOrder.reset();
        byPlace = false;
        places.clear();
        postedRows.clear();
        placedAt = static_cast<std::size_t>(-1);
    }
    void clearResult() {
        rows.clear();
        ids.clear();
        dropPlaces();
        dropOwned();
        shared.reset();
        currentBlob = nullptr;
        blobIndex.clear();
    }
    mutable std::vector<Value> current; // by slot
    mutable std::vector<bool> decoded;
    mutable const char* currentBlob = nullptr; // the row decoded in current
    // Where each slot stands in the row blobs of the result (all rows share one layout); empty:
    // slot i is column i.
    std::vector<std::uint32_t> blobIndex;
    std::size_t at(std::size_t slot) const { return blobIndex.empty() ? slot : blobIndex[slot]; }
    std::vector<int> slotColumn; // table column of each slot (tables only)
    std::vector<std::string> slotNames;
    std::vector<jet::Kind> slotKinds;
    std::vector<bool> slotBoolean;
    int pos = -1;
    bool eof = true;

    bool editing = false;
    std::vector<std::optional<Value>> pending;
    // The statement of the last one-column post, while the catalog that keeps it is the same.
    struct {
        std::uint64_t generation = 0;
        int column = -1;
        Statement* update = nullptr;
    } lastPost;
    Value null;

    // The filter and sort as last read, kept for the next re-read.
    jet::CachedCondition filterTree;
    bool treeIsFilter = false;
    std::vector<jet::SortKey> sortKeys;
    std::string sortKeysFor;
    std::uint64_t sortParses = 0;
    // What the slots and the trees were last bound for; a re-read with the same skips binding.
    std::uint64_t boundCatalog = 0;
    const TableInfo* table_ = nullptr; // valid while boundCatalog is the catalog's generation
    std::uint64_t boundFilter = 0;
    std::uint64_t boundSort = 0;
    const jet::Expr* boundWhere = nullptr;
    // The term "column = 'text'" of the bound filter that finds rows by key, if any.
    const jet::Expr* keyColumn = nullptr;
    const jet::Expr* keyLiteral = nullptr;
    // Whether the bound filter gives every row the same answer whenever it is asked (no term
    // of it can fail), and the slots below which are all that it reads.
    bool filterCannotFail = false;
    std::size_t filterSlots = 0;

    // The candidates of a keyed re-read of an unsorted result are admitted as the rows are
    // asked for: those from lazyAt on are not yet looked at. They stand in the same row cache
    // as the admitted ones, so that admitting them later gives what admitting them now would.
    std::vector<std::string_view> lazyRows;
    std::vector<std::int64_t> lazyIds;
    std::size_t lazyAt = 0;
    const jet::Expr* lazyWhere = nullptr;
    bool lazyPending() const { return lazyAt < lazyRows.size(); }

    int slotOfField(const Field& f) const {
        // Where the field was found the last time, then every field.
        std::size_t i = f.m_position;
        if (i >= fields.size() || fields[i].get() != &f) {
            for (i = 0; i < fields.size() && fields[i].get() != &f; ++i) {
            }
            if (i == fields.size())
                return -1;
            f.m_position = i;
        }
        return i < fieldSlot.size() ? fieldSlot[i] : -1;
    }
};

namespace {

FieldType typeOfColumn(jet::Kind k, bool boolean, const std::string& declared) {
    if (boolean)
        return FieldType::Boolean;
    std::string t;
    for (char c : declared)
        t += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (k == jet::Kind::Date)
        return FieldType::Date;
    if (t.find("CURR") != std::string::npos || t.find("MONEY") != std::string::npos)
        return FieldType::Currency;
    if (t.find("INT") != std::string::npos)
        return FieldType::Integer;
    if (k == jet::Kind::Number)
        return FieldType::Float;
    return FieldType::Text;
}

} // namespace

Dataset::Dataset(Database& db, std::string name)
    : m_d(std::make_unique<Impl>(db, std::move(name))) {}
Dataset::~Dataset() = default;

const std::string& Dataset::name() const {
    return m_d->name;
}
Database& Dataset::database() const {
    return m_d->db;
}

Field& Dataset::declareField(std::string name, FieldType type, int size) {
    if (m_d->active)
        throw DatabaseError("fields of " + m_d->name + " can only be declared while it is closed");
    if (!m_d->declared)
        m_d->fields.clear();
    m_d->declared = true;
    m_d->fields.push_back(std::make_unique<Field>(*this, std::move(name), type, size));
    return *m_d->fields.back();
}

const std::vector<std::unique_ptr<Field>>& Dataset::fields() const {
    return m_d->fields;
}

Field* Dataset::findField(std::string_view name) const {
    const std::string f = foldCase(name);
    for (const auto& fld : m_d->fields)
        if (foldCase(fld->fieldName()) == f)
            return fld.get();
    return nullptr;
}

Field& Dataset::fieldByName(std::string_view name) const {
    Field* f = findField(name);
    if (!f)
        throw DatabaseError(m_d->name + ": field '" + std::string(name) + "' not found");
    return *f;
}

void Dataset::setAfterScroll(AfterScroll handler) {
    m_d->afterScroll = std::move(handler);
}

const std::string& Dataset::filter() const {
    return m_d->filter;
}
bool Dataset::filtered() const {
    return m_d->filtered;
}
const std::string& Dataset::sort() const {
    return m_d->sort;
}
bool Dataset::active() const {
    return m_d->active;
}
bool Dataset::editing() const {
    return m_d->editing;
}
bool Dataset::eof() const {
    return !m_d->active || m_d->eof;
}
int Dataset::recNo() const {
    return m_d->active && !m_d->eof ? m_d->pos : -1;
}
static void admitUpTo(Dataset::Impl& d, std::size_t n);

int Dataset::recordCount() const {
    if (!m_d->active)
        return 0;
    admitUpTo(*m_d, static_cast<std::size_t>(-1));
    return static_cast<int>(m_d->size());
}

namespace {

struct Reader {
    Dataset::Impl& d;
    Catalog& cat;
    const TableInfo* table = nullptr; // tables only

    // Binds a column of a filter or sort text to a slot, reading one more column if needed.
    void bindTable(jet::Expr* e) {
        jet::forEachColumn(e, [&](jet::Expr& c) {
            if (!c.qualifier.empty() && foldCase(c.qualifier) != foldCase(table->name))
                throw DatabaseError("table " + c.qualifier + " in the filter of " + d.name +
                                    " is not " + table->name);
            const int col = table->find(c.name);
            if (col < 0)
                throw DatabaseError("column " + c.name + " of table " + table->name +
                                    " is missing");
            auto it = std::find(d.slotColumn.begin(), d.slotColumn.end(), col);
            int slot;
            if (it == d.slotColumn.end()) {
                slot = static_cast<int>(d.slotColumn.size());
                d.slotColumn.push_back(col);
                d.slotNames.push_back(table->columns[static_cast<std::size_t>(col)].name);
                d.slotKinds.push_back(table->kinds[static_cast<std::size_t>(col)]);
                d.slotBoolean.push_back(table->booleans[static_cast<std::size_t>(col)]);
            } else {
                slot = static_cast<int>(it - d.slotColumn.begin());
            }
            c.source = 0;
            c.column = slot;
            c.kind = d.slotKinds[static_cast<std::size_t>(slot)];
        });
    }

    void bindResult(jet::Expr* e) {
        jet::forEachColumn(e, [&](jet::Expr& c) {
            const std::string f = foldCase(c.name);
            for (std::size_t i = 0; i < d.slotNames.size(); ++i)
                if (foldCase(d.slotNames[i]) == f) {
                    c.source = 0;
                    c.column = static_cast<int>(i);
                    c.kind = d.slotKinds[i];
                    return;
                }
            throw DatabaseError("column " + c.name + " is not in the result of " + d.name);
        });
    }
};

} // namespace

// Where column slot of a row blob starts.
static const char* columnAt(std::string_view row, std::size_t slot) {
    const char* p = row.data();
    for (std::size_t i = 0; i < slot; ++i) {
        p = blob::skipColumn(p);
    }
    return p;
}

// Whether a row of the result's blobs passes the filter.
static bool admitRow(const Dataset::Impl& d, const jet::Expr& where, std::string_view row) {
    std::vector<std::uint32_t>& offsets = d.scratch.offsets;
    std::vector<std::uint32_t>& slotOffsets = d.scratch.slotOffsets;
    if (d.blobIndex.empty()) {
        blob::offsets(row, offsets, d.filterSlots);
    } else {
        std::size_t limit = 0;
        for (std::size_t i = 0; i < d.filterSlots && i < d.blobIndex.size(); ++i)
            limit = std::max<std::size_t>(limit, d.blobIndex[i] + 1);
        blob::offsets(row, offsets, limit);
        slotOffsets.assign(d.blobIndex.size(), 0);
        for (std::size_t i = 0; i < d.filterSlots && i < d.blobIndex.size(); ++i)
            slotOffsets[i] = offsets[d.blobIndex[i]];
    }
    const std::string_view* blobs[] = {&row};
    const std::uint32_t* offs[] = {d.blobIndex.empty() ? offsets.data() : slotOffsets.data()};
    return jet::admits(where, jet::RowContext{nullptr, blobs, offs});
}

// Admits candidates of a keyed re-read until the result holds n rows or none is left.
static void admitUpTo(Dataset::Impl& d, std::size_t n) {
    while (d.rows.size() < n && d.lazyPending()) {
        const std::size_t i = d.lazyAt++;
        if (admitRow(d, *d.lazyWhere, d.lazyRows[i])) {
            d.rows.push_back(d.lazyRows[i]);
            d.ids.push_back(d.lazyIds[i]);
        }
    }
}

static void dropLazy(Dataset::Impl& d) {
    d.lazyRows.clear();
    d.lazyIds.clear();
    d.lazyAt = 0;
    d.lazyWhere = nullptr;
}

// Whether evaluating a condition can fail on some row (a sign on a text that is no number).
static bool canFail(const jet::Expr* e) {
    std::vector<const jet::Expr*> pending;
    if (e)
        pending.push_back(e);
    while (!pending.empty()) {
        const jet::Expr* x = pending.back();
        pending.pop_back();
        if (x->op == jet::Op::Neg)
            return true;
        if (x->a)
            pending.push_back(x->a.get());
        if (x->b)
            pending.push_back(x->b.get());
    }
    return false;
}

static void checkSortNamesColumns(const Dataset::Impl& d, const std::vector<jet::SortKey>& keys) {
    for (const auto& k : keys)
        if (k.expr->op != jet::Op::Column)
            throw SqlSyntaxError("the sort of " + d.name + " can only name columns: " + d.sort);
}

// A table's rows from a source that hands them over in the dataset's order (PlainRows); false
// when the source leaves the read to the row caches below.
static bool readFromSource(Dataset::Impl& d, const TableInfo& t, const jet::Expr* where,
                           const std::vector<jet::SortKey>& keys) {
    RowSource& source = d.db.rows();
    if (source.kind() == RowSource::Kind::Cached)
        return false;
    checkSortNamesColumns(d, keys);
    TableRows read;
    source.tableRows(TableRead{t, d.slotColumn, where, keys}, read);
    d.clearResult();
    d.rows.reserve(read.blobs.size());
    for (std::string& row : read.blobs)
        d.rows.push_back(d.own(std::move(row)));
    d.ids = std::move(read.ids);
    d.pos = d.size() == 0 ? -1 : 0;
    d.eof = d.size() == 0;
    return true;
}

static void readRows(Dataset::Impl& d, jet::Expr* where, std::vector<jet::SortKey>& keys) {
    d.inTableOrder.reset();
    dropLazy(d);
    bool sorted = false; // the rows were admitted in the order of the sort
    Catalog& cat = d.db.catalog();
    if (!d.isQuery) {
        const TableInfo& t =
            d.boundCatalog == cat.generation() && d.table_ ? *d.table_ : cat.table(d.table);
        d.table_ = &t;
        const bool bound = d.boundCatalog == cat.generation() && d.boundWhere == where &&
                           d.boundFilter == d.filterTree.parses && d.boundSort == d.sortParses;
        if (!bound && d.boundCatalog != cat.generation()) {
            // Slots: the fields first, then the columns the filters and sorts read. Columns
            // once read stay in the slots, so that the next filter likely finds its rows in
            // the same row cache.
            d.slotColumn.clear();
            d.slotNames.clear();
            d.slotKinds.clear();
            d.slotBoolean.clear();
            d.fieldSlot.clear();
            for (const auto& f : d.fields) {
                const int col = t.require(f->fieldName());
                d.fieldSlot.push_back(static_cast<int>(d.slotColumn.size()));
                d.slotColumn.push_back(col);
                d.slotNames.push_back(t.columns[static_cast<std::size_t>(col)].name);
                d.slotKinds.push_back(t.kinds[static_cast<std::size_t>(col)]);
                d.slotBoolean.push_back(t.booleans[static_cast<std::size_t>(col)]);
            }
        }
        if (!bound) {
            Reader r{d, cat, &t};
            r.bindTable(where);
            for (auto& k : keys) {
                r.bindTable(k.expr.get());
            }
            // A condition "column = 'text'" among the top-level AND terms lets the rows be found by
            // key instead of reading the whole table.
            d.keyColumn = d.keyLiteral = nullptr;
            std::vector<jet::Expr*> terms;
            jet::conjuncts(where, terms);
            for (jet::Expr* term : terms) {
                if (term->op != jet::Op::Eq)
                    continue;
                jet::Expr* col = term->a->op == jet::Op::Column ? term->a.get() : term->b.get();
                jet::Expr* lit = term->a->op == jet::Op::Column ? term->b.get() : term->a.get();
                if (col->op != jet::Op::Column || lit->op != jet::Op::Literal ||
                    !lit->literal.isText() || lit->booleanLiteral)
                    continue;
                if (col->kind != jet::Kind::Text && col->kind != jet::Kind::Any)
                    continue;
                d.keyColumn = col;
                d.keyLiteral = lit;
                break;
            }
            d.filterCannotFail = !canFail(where);
            d.filterSlots = 0;
            jet::forEachColumn(where, [&](jet::Expr& c) {
                d.filterSlots = std::max(d.filterSlots, static_cast<std::size_t>(c.column) + 1);
            });
            d.boundCatalog = cat.generation();
            d.boundWhere = where;
            d.boundFilter = d.filterTree.parses;
            d.boundSort = d.sortParses;
        }

        if (readFromSource(d, t, where, keys))
            return;
        std::vector<std::string_view>& keyed = d.scratch.keyed;
        std::vector<std::int64_t>& keyedIds = d.scratch.keyedIds;
        keyed.clear();
        keyedIds.clear();
        Catalog::Lease keepAlive = std::move(d.shared);
        const bool byKey =
            d.keyColumn && cat.keyedRows(t, d.slotColumn, d.keyColumn->column,
                                         d.keyLiteral->foldedText, keyed, keyedIds, keepAlive);
        d.clearResult();
        auto admit = [&](std::string_view row) { return !where || admitRow(d, *where, row); };
        // Every row of the table, straight from its row cache; false when there is none.
        auto visit = [&](std::string_view row, std::int64_t id) {
            if (!d.shared)
                d.shared = keepAlive; // the rows admitted so far stay readable
            if (admit(row)) {
                d.rows.push_back(row);
                d.ids.push_back(id);
            }
        };
        auto admitAll = [&](const std::vector<int>& columns) {
            return cat.allRows(t, columns, keepAlive, visit);
        };
        bool admitted = false;
        if (!byKey && t.columns.size() <= cat.thresholds().wholeRowColumns) {
            // A narrow table is read whole: its filters and sorts share one row cache, and a sort
            // by numbers is made once for the cache, the rows admitted in its order.
            for (int c : d.slotColumn)
                d.blobIndex.push_back(static_cast<std::uint32_t>(c));
            std::vector<Catalog::OrderKey> order;
            for (const auto& k : keys) {
                if (k.expr->op != jet::Op::Column) {
                    order.clear();
                    break;
                }
                order.push_back(Catalog::OrderKey{
                    d.slotColumn[static_cast<std::size_t>(k.expr->column)], k.descending});
            }
            if (cat.wholeRowsFiled(t, keepAlive)) {
                // Rows kept in a file are read through once, and held by their places.
                d.byPlace = admitted =
                    cat.wholeRowPlaces(t, order, keepAlive, admit, d.places, sorted);
                d.shared = keepAlive;
            } else {
                sorted = !order.empty() && cat.wholeRowsInOrder(t, order, keepAlive, visit);
                admitted = sorted || cat.wholeRows(t, keepAlive, visit);
            }
            if (!admitted)
                d.blobIndex.clear();
        }
        if (admitted) {
            // the whole table, read from its row cache
        } else if (byKey && where && keys.empty() && d.filterCannotFail) {
            d.shared = std::move(keepAlive);
            d.lazyRows.assign(keyed.begin(), keyed.end());
            d.lazyIds.assign(keyedIds.begin(), keyedIds.end());
            d.lazyWhere = where;
            admitUpTo(d, 1);
        } else if (byKey) {
            d.shared = std::move(keepAlive);
            for (std::size_t i = 0; i < keyed.size(); ++i)
                if (admit(keyed[i])) {
                    d.rows.push_back(keyed[i]);
                    d.ids.push_back(keyedIds[i]);
                }
        } else if (!admitAll(d.slotColumn)) {
            cat.scanBlobs(t, d.slotColumn, [&](std::string& row, std::int64_t id) {
                if (admit(row)) {
                    d.rows.push_back(d.own(row)); // a copy as long as the row; the buffer is reused
                    d.ids.push_back(id);
                }
            });
        }
    } else {
        jet::Statement st = jet::parseStatement(d.sql);
        auto* sel = std::get_if<jet::SelectStatement>(&st);
        if (!sel)
            throw DatabaseError("query " + d.name + " is an action query and returns no rows");
        std::vector<std::pair<std::string, Value>> params;
        for (const auto& p : d.params)
            params.emplace_back(p.name(), p.value());
        ResultSet rs = runSelect(cat, d.db.rows(), *sel, params);
        d.slotNames = std::move(rs.names);
        d.slotKinds = std::move(rs.kinds);
        d.slotBoolean = std::move(rs.booleans);
        d.slotColumn.clear();
        d.fieldSlot.clear();
        if (!d.declared) {
            d.fields.clear();
        }
        Reader r{d, cat, nullptr};
        r.bindResult(where);
        for (auto& k : keys)
            r.bindResult(k.expr.get());
        d.rows.clear();
        d.ids.clear();
        d.dropPlaces();
        d.dropOwned();
        d.shared.reset();
        d.blobIndex.clear();
        for (auto& row : rs.rows) {
            if (where) {
                const std::vector<Value>* ctx[] = {&row};
                if (!jet::admits(*where, jet::RowContext{ctx}))
                    continue;
            }
            d.rows.push_back(d.own(blob::encode(row)));
        }
        d.currentBlob = nullptr;
        d.ids.assign(d.rows.size(), -1);
    }

    checkSortNamesColumns(d, keys);
    if (!sorted && !keys.empty() && d.db.rows().kind() == RowSource::Kind::Plain) {
        // A query's rows on the plain source: its own sort, no shortcut.
        sortStably(d.rows, d.ids, keys, d.slotKinds);
    } else if (!sorted && !keys.empty() && !d.byPlace && d.rows.size() > 1 && d.rows.size() <= 8) {
        // The few rows of a detail table: an insertion sort, stable, without allocating.
        auto less = [&](std::size_t x, std::size_t y) {
            for (const auto& k : keys) {
                const auto slot = static_cast<std::size_t>(k.expr->column);
                int c = jet::compareColumnValues(
                    jet::blobValue(columnAt(d.rows[x], d.at(slot)), d.slotKinds[slot]),
                    jet::blobValue(columnAt(d.rows[y], d.at(slot)), d.slotKinds[slot]));
                if (k.descending)
                    c = -c;
                if (c)
                    return c < 0;
            }
            return false;
        };
        for (std::size_t i = 1; i < d.rows.size(); ++i)
            for (std::size_t j = i; j > 0 && less(j, j - 1); --j) {
                std::swap(d.rows[j], d.rows[j - 1]);
                std::swap(d.ids[j], d.ids[j - 1]);
            }
    } else if (!sorted && !keys.empty() && d.size() > 1) {
        for (const auto& k : keys)
            if (k.expr->op != jet::Op::Column)
                throw SqlSyntaxError("the sort of " + d.name + " can only name columns: " + d.sort);
        // The keys read once per row, not once per comparison. Keys that are all numbers or
        // NULL (the case table's order number) are kept as numbers alone: a read value is large,
        // and an office's case table has hundreds of thousands of rows.
        const std::size_t nk = keys.size();
        const std::size_t n = d.size();
        auto keyValue = [&](std::size_t r, std::size_t k) {
            const auto slot = static_cast<std::size_t>(keys[k].expr->column);
            return jet::blobValue(columnAt(d.row(r), d.at(slot)), d.slotKinds[slot]);
        };
        // Rows kept by place are read in the order their file holds them: in the order of the
        // places, the rows of a file written in the order of a walk stand far apart.
        // Each row as where the file keeps it (high half) and its index (low half), sorted.
        std::vector<std::uint64_t> byFile;
        if (d.byPlace) {
            byFile.resize(n);
            for (std::size_t r = 0; r < n; ++r)
                byFile[r] = std::uint64_t{Catalog::keptPosition(d.shared, d.places[r])} << 32 | r;
            std::sort(byFile.begin(), byFile.end());
        }
        auto nth = [&](std::size_t i) -> std::size_t {
            return d.byPlace ? static_cast<std::uint32_t>(byFile[i]) : i;
        };
        std::vector<double> numbers(n * nk);
        std::vector<char> nulls(n * nk);
        std::vector<jet::JValue>
            sortValues; // when some key is neither NULL nor a number (NaN aside)
        for (std::size_t i = 0; i < n && sortValues.empty(); ++i)
            for (std::size_t k = 0, r = nth(i); k < nk; ++k) {
                const jet::JValue v = keyValue(r, k);
                if (v.t == jet::JValue::T::Number && !std::isnan(v.number)) {
                    numbers[r * nk + k] = v.number;
                } else if (v.t == jet::JValue::T::Null) {
                    nulls[r * nk + k] = 1;
                } else {
                    sortValues.resize(n * nk);
                    break;
                }
            }
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        if (sortValues.empty()) {
            // Numbers compared where they stand, rows of equal keys in the order they were read:
            // the order of the stable sort below, without reading the values back.
            jet::sortByNumberKeys(order, nk, numbers.data(), nulls.data(),
                                  [&](std::size_t k) { return keys[k].descending; });
        } else {
            numbers = {};
            nulls = {};
            // The texts of rows read by place are kept: the buffer they are read into is reused.
            std::deque<std::string> texts;
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t k = 0, r = nth(i); k < nk; ++k) {
                    jet::JValue& v = sortValues[r * nk + k];
                    v = keyValue(r, k);
                    if (d.byPlace && v.t == jet::JValue::T::Text)
                        v.text = texts.emplace_back(v.text);
                }
            std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
                for (std::size_t k = 0; k < nk; ++k) {
                    int c =
                        jet::compareColumnValues(sortValues[x * nk + k], sortValues[y * nk + k]);
                    if (keys[k].descending)
                        c = -c;
                    if (c)
                        return c < 0;
                }
                return false;
            });
        }
        if (d.byPlace) {
            std::vector<std::uint32_t> places(n);
            for (std::size_t k = 0; k < n; ++k)
                places[k] = d.places[order[k]];
            d.places = std::move(places);
            d.placedAt = static_cast<std::size_t>(-1);
            order.clear();
        }
        // The rows put in that order in place (row k becomes row order[k]), one cycle of the
        // permutation at a time: a second array of every row would cost as much again.
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (order[k] == k)
                continue;
            const std::string_view row = d.rows[k];
            const std::int64_t id = d.ids[k];
            for (std::size_t j = k;;) {
                const std::size_t from = order[j];
                order[j] = j;
                if (from == k) {
                    d.rows[j] = row;
                    d.ids[j] = id;
                    break;
                }
                d.rows[j] = d.rows[from];
                d.ids[j] = d.ids[from];
                j = from;
            }
        }
    }
    d.pos = d.size() == 0 ? -1 : 0;
    d.eof = d.size() == 0;
}

namespace {

// Groups the reads of one operation (with the re-reads its after-scroll handlers set off).
struct ReadGroup {
    Engine* engine = nullptr;
    explicit ReadGroup(Database& db) {
        if (db.connected()) {
            engine = &db.engine();
            engine->beginReads();
        }
    }
    ~ReadGroup() {
        if (engine)
            engine->endReads();
    }
    ReadGroup(const ReadGroup&) = delete;
    ReadGroup& operator=(const ReadGroup&) = delete;
};

// Reads the rows anew under the current filter and sort texts.
void reread(Dataset::Impl& d) {
    jet::Expr* where = nullptr;
    if (d.filtered && !d.filter.empty())
        where = d.treeIsFilter ? d.filterTree.root.get()
                               : jet::parseConditionCached(d.filterTree, d.filter);
    d.treeIsFilter = false;
    if (d.sortKeysFor != d.sort || (d.sortKeys.empty() && !d.sort.empty())) {
        d.sortKeys = jet::parseOrderBy(d.sort);
        d.sortKeysFor = d.sort;
        ++d.sortParses;
    }
    readRows(d, where, d.sortKeys);
}

} // namespace

void Dataset::open() {
    if (m_d->active)
        return;
    Database& db = m_d->db;
    if (!db.connected())
        db.open();
    if (!m_d->isQuery) {
        for (const auto& f : m_d->fields)
            if (f->dataType() == FieldType::Boolean || f->dataType() == FieldType::Date)
                db.catalog().hintKind(m_d->table, f->fieldName(), f->dataType());
        const TableInfo& t = db.catalog().table(m_d->table);
        if (!m_d->declared) {
            m_d->fields.clear();
            for (std::size_t i = 0; i < t.columns.size(); ++i)
                m_d->fields.push_back(std::make_unique<Field>(
                    *this, t.columns[i].name,
                    typeOfColumn(t.kinds[i], t.booleans[i], t.columns[i].declaredType), 0));
        }
        for (const auto& f : m_d->fields)
            t.require(f->fieldName());
    }
    m_d->boundCatalog = 0;
    ReadGroup group(db);
    reread(*m_d);
    if (m_d->isQuery) {
        if (!m_d->declared) {
            m_d->fields.clear();
            for (std::size_t i = 0; i < m_d->slotNames.size(); ++i)
                m_d->fields.push_back(std::make_unique<Field>(
                    *this, m_d->slotNames[i],
                    typeOfColumn(m_d->slotKinds[i], m_d->slotBoolean[i], {}), 0));
        }
        m_d->fieldSlot.clear();
        for (const auto& f : m_d->fields) {
            int slot = -1;
            const std::string n = foldCase(f->fieldName());
            for (std::size_t i = 0; i < m_d->slotNames.size(); ++i)
                if (foldCase(m_d->slotNames[i]) == n) {
                    slot = static_cast<int>(i);
                    break;
                }
            if (slot < 0)
                throw DatabaseError("column " + f->fieldName() +
                                    " is missing from the result of query " + m_d->name);
            m_d->fieldSlot.push_back(slot);
        }
    }
    m_d->active = true;
    m_d->editing = false;
    if (m_d->size() != 0 && m_d->afterScroll)
        m_d->afterScroll(*this);
}

void Dataset::close() {
    dropLazy(*m_d);
    m_d->editing = false;
    m_d->pending.clear();
    m_d->active = false;
    m_d->rows.clear();
    m_d->ids.clear();
    m_d->dropPlaces();
    m_d->dropOwned();
    m_d->shared.reset();
    m_d->currentBlob = nullptr;
    m_d->blobIndex.clear();
    m_d->pos = -1;
    m_d->eof = true;
}

static void requery(Dataset& ds, Dataset::Impl& d) {
    ReadGroup group(d.db);
    reread(d);
    if (d.afterScroll)
        d.afterScroll(ds);
}

void Dataset::setFilter(const std::string& jetWhere) {
    // A text the reader cannot understand is refused before anything changes.
    if (!jetWhere.empty())
        jet::parseConditionCached(m_d->filterTree, jetWhere);
    if (m_d->active && m_d->editing)
        post();
    m_d->filter = jetWhere;
    m_d->treeIsFilter = !jetWhere.empty(); // the tree just read is this text: no second reading
    if (m_d->active)
        requery(*this, *m_d);
}

void Dataset::setFiltered(bool on) {
    if (m_d->active && m_d->editing)
        post();
    const bool changed = m_d->filtered != on;
    m_d->filtered = on;
    if (m_d->active && changed)
        requery(*this, *m_d);
}

void Dataset::setSort(const std::string& jetOrderBy) {
    std::vector<jet::SortKey> keys;
    if (!jetOrderBy.empty())
        keys = jet::parseOrderBy(jetOrderBy);
    if (m_d->active && m_d->editing)
        post();
    m_d->sort = jetOrderBy;
    m_d->sortKeys = std::move(keys);
    m_d->sortKeysFor = jetOrderBy;
    ++m_d->sortParses;
    // The same text too: setting the sort always reads the rows again.
    if (m_d->active)
        requery(*this, *m_d);
}

void Dataset::first() {
    if (!m_d->active)
        throw DatabaseError(m_d->name +
                            ": túto operáciu nemožno vykonať na zatvorenej množine údajov");
    if (m_d->editing)
        post();
    m_d->pos = m_d->size() == 0 ? -1 : 0;
    m_d->eof = m_d->size() == 0;
    ReadGroup group(m_d->db);
    if (m_d->afterScroll)
        m_d->afterScroll(*this);
}

void Dataset::next() {
    if (!m_d->active)
        throw DatabaseError(m_d->name +
                            ": túto operáciu nemožno vykonať na zatvorenej množine údajov");
    if (m_d->editing)
        post();
    // A Next at the end moves nothing but still fires the event, as every Next does.
    if (!m_d->eof) {
        ++m_d->pos;
        admitUpTo(*m_d, static_cast<std::size_t>(m_d->pos) + 1);
        if (m_d->pos >= static_cast<int>(m_d->size())) {
            m_d->pos = static_cast<int>(m_d->size());
            m_d->eof = true;
        }
    }
    ReadGroup group(m_d->db);
    if (m_d->afterScroll)
        m_d->afterScroll(*this);
}

void Dataset::edit() {
    if (!m_d->active || m_d->eof)
        throw DatabaseError(m_d->name + ": no current record to edit");
    if (m_d->isQuery)
        throw DatabaseError(m_d->name + ": výsledok dotazu nemožno upraviť");
    if (m_d->editing)
        return;
    m_d->editing = true;
    m_d->pending.assign(m_d->slotNames.size(), std::nullopt);
}

void Dataset::cancel() {
    m_d->editing = false;
    m_d->pending.clear();
}

bool Dataset::inTableOrder() const {
    Impl& d = *m_d;
    if (d.inTableOrder)
        return *d.inTableOrder;
    if (d.byPlace)
        return *(d.inTableOrder = std::is_sorted(d.places.begin(), d.places.end()));
    if (!std::is_sorted(d.ids.begin(), d.ids.end()))
        return *(d.inTableOrder = false);
    // Candidates not yet admitted follow in their own order (rowid order), after the rows
    // admitted: the answer holds once they are all looked at.
    if (!d.lazyPending())
        return *(d.inTableOrder = true);
    const auto rest = d.lazyIds.begin() + static_cast<std::ptrdiff_t>(d.lazyAt);
    return (d.ids.empty() || d.ids.back() < *rest) && std::is_sorted(rest, d.lazyIds.end());
}

void Dataset::post() {
    Impl& d = *m_d;
    if (!d.editing)
        return;
    Catalog& cat = d.db.catalog();
    const TableInfo& t =
        d.boundCatalog == cat.generation() && d.table_ ? *d.table_ : cat.table(d.table);
    std::vector<int>& cols = d.scratch.postColumns;
    std::vector<std::size_t>& slots = d.scratch.postSlots;
    cols.clear();
    slots.clear();
    for (std::size_t s = 0; s < d.pending.size(); ++s)
        if (d.pending[s]) {
            cols.push_back(d.slotColumn[s]);
            slots.push_back(s);
        }
    if (!cols.empty()) {
        const std::int64_t id = d.id(static_cast<std::size_t>(d.pos));
        Engine& engine = cat.engine();
        if (cols.size() == 1 && engine.comparesStoredValues()) {
            // One column (a mark): one statement writes it where the stored value differs, and
            // only when it writes nothing does a look tell an unchanged row from a deleted one.
            const auto col = static_cast<std::size_t>(cols[0]);
            if (d.lastPost.generation != cat.generation() || d.lastPost.column != cols[0]) {
                const std::string column = engine.quoteIdentifier(t.columns[col].name);
                d.lastPost.update =
                    &cat.statement("UPDATE " + t.quotedName + " SET " + column + " = ?1 WHERE " +
                                   t.rowId + " = ?2 AND NOT vindora_same_stored(" + column +
                                   ", ?1, " + std::to_string(static_cast<int>(t.kinds[col])) + ")");
                d.lastPost.generation = cat.generation();
                d.lastPost.column = cols[0];
                // Marks that go to the rows in the order of a walk apart from the table's come
                // back to the same pages again and again: the pages of a table that fits stay
                // in the engine's cache for the run. Marks in the table's own order write each
                // page once, and the engine's own cache does.
                if (!inTableOrder())
                    cat.keepPagesOf(d.shared);
            }
            Statement& st = *d.lastPost.update;
            st.reset();
            st.bind(1, *d.pending[slots[0]]);
            st.bind(2, Value(id));
            long long changed = 0;
            try {
                st.step();
                changed = st.changes();
            } catch (...) {
                st.reset();
                // The statement asks for the write lock even where it would write nothing: a
                // value that is already stored is no failure, whoever holds the lock.
                std::vector<std::vector<Value>> now;
                std::vector<std::int64_t> ids;
                cat.readRows(t, cols, {id}, now, ids);
                if (now.empty() || !sameStoredValue(now[0][0], *d.pending[slots[0]], t.kinds[col]))
                    throw;
                changed = 1;
            }
            st.reset();
            if (changed == 0) {
                // Nothing written: the row holds the value already, is gone, or the database
                // ignored the update (a trigger's RAISE(IGNORE)); a mark that did not take must
                // not count as done.
                std::vector<std::vector<Value>> now;
                std::vector<std::int64_t> ids;
                cat.readRows(t, cols, {id}, now, ids);
                if (now.empty())
                    throw DatabaseError("the record of table " + t.name +
                                        " was deleted by another user");
                if (!sameStoredValue(now[0][0], *d.pending[slots[0]], t.kinds[col]))
                    throw DatabaseError("the record of table " + t.name +
                                        " was not changed: the database ignored the update");
            }
        } else {
            std::vector<std::vector<Value>> now;
            std::vector<std::int64_t> ids;
            cat.readRows(t, cols, {id}, now, ids);
            if (now.empty())
                throw DatabaseError("the record of table " + t.name +
                                    " was deleted by another user");
            // Only the columns whose value differs from what the engine holds are written.
            std::string set;
            std::vector<Value> values;
            for (std::size_t i = 0; i < cols.size(); ++i) {
                const Value& v = *d.pending[slots[i]];
                if (sameStoredValue(now[0][i], v, t.kinds[static_cast<std::size_t>(cols[i])]))
                    continue;
                set += (set.empty() ? "" : ", ") +
                       engine.quoteIdentifier(t.columns[static_cast<std::size_t>(cols[i])].name) +
                       " = ?";
                values.push_back(v);
            }
            if (!values.empty()) {
                // The same statement comes again and again: it is prepared once.
                Statement& st = cat.statement("UPDATE " + t.quotedName + " SET " + set + " WHERE " +
                                              t.rowId + " = ?");
                st.reset();
                for (std::size_t i = 0; i < values.size(); ++i)
                    st.bind(static_cast<int>(i) + 1, values[i]);
                st.bind(static_cast<int>(values.size()) + 1, Value(id));
                long long changed = 0;
                try {
                    st.step();
                    changed = st.changes();
                } catch (...) {
                    st.reset();
                    throw;
                }
                st.reset();
                // Only values that differ are written: a row unchanged is gone, or the
                // database ignored the update.
                if (changed == 0)
                    throw DatabaseError("the record of table " + t.name +
                                        " was not changed: the database ignored the update");
            }
        }
        // The posted row keeps its place in the open result until the rows are read again.
        const auto at = static_cast<std::size_t>(d.pos);
        auto& replaced = d.scratch.replaced;
        replaced.clear();
        for (std::size_t s : slots)
            replaced.emplace_back(d.at(s), &*d.pending[s]);
        std::string& posted = d.scratch.posted;
        blob::replaced(d.row(at), replaced, posted);
        if (d.byPlace) {
            // Into the file, where no one else reads the rows any more; else a copy.
            if (cat.rowsOnlyHeldBy(t, d.shared) &&
                Catalog::replacePlacedRow(d.shared, d.places[at], id, posted)) {
                d.postedRows.erase(at);
                d.placedAt = static_cast<std::size_t>(-1);
            } else {
                d.postedRows[at] = d.own(posted);
            }
            d.currentBlob = nullptr;
            d.editing = false;
            d.pending.clear();
            return;
        }
        auto& row = d.rows[at];
        std::string* copy = nullptr;
        if (posted.size() == row.size() && d.shared && cat.rowsOnlyHeldBy(t, d.shared) &&
            Catalog::overwriteRow(d.shared, row, posted)) {
            // Rows no one else can read any more (a mark on a row of the case table): the
            // posted values go into the row itself, so that a run over every case does not
            // keep a copy of each.
        } else if ((copy = d.ownedCopy(row)) && copy->size() == posted.size()) {
            // The result's own copy of a row posted before takes the values where it stands.
            std::memcpy(copy->data(), posted.data(), posted.size());
        } else {
            // A cached row stays as the database held it: the posted one is a copy.
            row = d.own(posted);
        }
        d.currentBlob = nullptr;
    }
    d.editing = false;
    d.pending.clear();
}

const Value& Dataset::currentValue(const Field& f) const {
    const Impl& d = *m_d;
    if (!d.active || d.eof || d.pos < 0)
        return d.null;
    const int slot = d.slotOfField(f);
    if (slot < 0)
        return d.null;
    if (d.editing && d.pending[static_cast<std::size_t>(slot)])
        return *d.pending[static_cast<std::size_t>(slot)];
    // Only the columns read are decoded, once per row.
    const std::string_view row = d.row(static_cast<std::size_t>(d.pos));
    const auto sl = static_cast<std::size_t>(slot);
    if (d.currentBlob != row.data()) {
        // A slot's value is read only once decoded: the values of the row before stay until
        // they are overwritten.
        d.current.resize(d.slotKinds.size());
        d.decoded.assign(d.slotKinds.size(), false);
        d.currentBlob = row.data();
    }
    if (!d.decoded[sl]) {
        const char* p = columnAt(row, d.at(sl));
        d.current[sl] = blob::read(p);
        d.decoded[sl] = true;
    }
    return d.current[sl];
}

void Dataset::forEachText(const Field& f,
                          const std::function<void(std::string_view)>& visit) const {
    Impl& d = *m_d;
    if (!d.active)
        return;
    const int slot = d.slotOfField(f);
    if (slot < 0)
        return;
    admitUpTo(d, static_cast<std::size_t>(-1));
    // Rows by place are read into a buffer of their own: the current row's stays as it is.
    std::string buffer;
    for (std::size_t i = 0; i < d.size(); ++i) {
        std::string_view row;
        std::int64_t id;
        if (!d.byPlace)
            row = d.rows[i];
        else if (const std::string_view* posted = d.postedRow(i))
            row = *posted;
        else
            row = Catalog::placedRow(d.shared, d.places[i], buffer, id);
        std::string_view text;
        if (blob::columnView(row, d.at(static_cast<std::size_t>(slot)), text) != blob::Text)
            text = {};
        visit(text);
    }
}

bool Dataset::currentText(const Field& f, std::string_view& text) const {
    const Impl& d = *m_d;
    if (!d.active || d.eof || d.pos < 0)
        return false;
    const int slot = d.slotOfField(f);
    if (slot < 0)
        return false;
    const auto sl = static_cast<std::size_t>(slot);
    if (d.editing && d.pending[sl])
        return false;
    const char* p = columnAt(d.row(static_cast<std::size_t>(d.pos)), d.at(sl));
    if (*p != blob::Text)
        return false;
    ++p;
    const std::uint32_t n = blob::readLength(p);
    text = std::string_view(p, n);
    return true;
}

void Dataset::setCurrentValue(const Field& f, Value v) {
    Impl& d = *m_d;
    if (!d.editing)
        throw DatabaseError(d.name + ": dataset not in edit or insert mode");
    const int slot = d.slotOfField(f);
    if (slot < 0)
        throw DatabaseError(d.name + ": field " + f.fieldName() + " is not part of the dataset");
    d.pending[static_cast<std::size_t>(slot)] = std::move(v);
}

TableDataset::TableDataset(Database& db, std::string name, std::string tableName)
    : Dataset(db, std::move(name)) {
    impl().table = std::move(tableName);
}

const std::string& TableDataset::tableName() const {
    return impl().table;
}

QueryDataset::QueryDataset(Database& db, std::string name) : Dataset(db, std::move(name)) {
    impl().isQuery = true;
}

void QueryDataset::setSql(std::string jetSql) {
    if (active())
        throw DatabaseError(name() + ": the SQL can only be set while the query is closed");
    impl().sql = std::move(jetSql);
}

const std::string& QueryDataset::sql() const {
    return impl().sql;
}

Parameter& QueryDataset::declareParameter(std::string name) {
    impl().params.emplace_back(std::move(name));
    return impl().params.back();
}

Parameter& QueryDataset::paramByName(std::string_view name) {
    auto strip = [](std::string_view n) {
        if (n.size() >= 2 && n.front() == '[' && n.back() == ']')
            n = n.substr(1, n.size() - 2);
        return foldCase(n);
    };
    const std::string wanted = strip(name);
    for (auto& p : impl().params)
        if (strip(p.name()) == wanted)
            return p;
    throw DatabaseError(this->name() + ": parameter " + std::string(name) + " not found");
}

long long QueryDataset::execSql() {
    std::vector<std::pair<std::string, Value>> params;
    for (const auto& p : impl().params)
        params.emplace_back(p.name(), p.value());
    return database().execute(impl().sql, params);
}

} // namespace vindora::data
