/*
 * Runs a parsed SELECT in memory and returns its rows as a ResultSet. runSelect has a Runner
 * number the tables of the FROM tree, then binds every expression, which settles the columns to
 * read, and only then loads rows. The joins work on combinations of pointers into those rows,
 * which filtering, grouping, DISTINCT and sorting then thin out or reorder; values are copied only
 * at the end. So the loaded rows must stay in place until the result is built. Binding changes the
 * statement itself: columns get their places, and names that match parameters become literals.
 */
#include "data/Select.h"

#include "data/CaseFold.h"
#include "data/Error.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace vindora::data {

namespace {

// One table of the FROM tree and the part of it that is read. columns lists table column indexes
// in the order binding first met them, and slotOf is the reverse, -1 for a column not read. If a
// query uses column 3 and then column 1, columns is {3, 1}, slotOf[3] is 0 and slotOf[1] is 1, and
// each row holds two values in that order.
struct Source {
    const TableInfo* table = nullptr;
    std::string qualifier; // folded alias or table name
    std::vector<int> columns;
    std::vector<int> slotOf;
    std::vector<std::vector<Value>> rows;
};

using Combo = std::vector<const std::vector<Value>*>;

// Holds the sources of one query and evaluates expressions over them. The order of calls matters:
// collect, bind for every expression, load or loadOne, then evalFrom. A bind after loading could
// add a slot that the loaded rows do not have.
class Runner {
public:
    Runner(Catalog& c, RowSource& rows, const std::vector<std::pair<std::string, Value>>& params)
        : m_cat(c), m_rows(rows), m_params(params) {}

    // Goes left before right, so sources are numbered in the order the tables stand in the query.
    // Leaves are remembered by their address, so the FROM tree must not be moved or rebuilt before
    // evalFrom has run.
    void collect(jet::FromNode& n) {
        if (n.type == jet::FromNode::Type::Table) {
            Source s;
            s.table = &m_cat.table(n.table);
            s.qualifier = foldCase(n.alias.empty() ? n.table : n.alias);
            s.slotOf.assign(s.table->columns.size(), -1);
            m_sources.push_back(std::move(s));
            m_leafSource[&n] = static_cast<int>(m_sources.size()) - 1;
            return;
        }
        collect(*n.left);
        collect(*n.right);
    }

    // Gives each column its source, its slot in that source's rows and its kind. A qualified name
    // must match a source and one of its columns. An unqualified one is looked for in every
    // source, because a second match is an error, and is tried as a parameter only when no table
    // has it; a column thus hides a parameter of the same name.
    void bind(jet::Expr* e) {
        jet::forEachColumn(e, [&](jet::Expr& c) {
            int src = -1, col = -1;
            if (!c.qualifier.empty()) {
                const std::string q = foldCase(c.qualifier);
                for (std::size_t i = 0; i < m_sources.size(); ++i)
                    if (m_sources[i].qualifier == q) {
                        src = static_cast<int>(i);
                        break;
                    }
                if (src < 0)
                    throw DatabaseError("table " + c.qualifier + " of column " + c.name +
                                        " is not in the query");
                col = m_sources[static_cast<std::size_t>(src)].table->find(c.name);
                if (col < 0)
                    throw DatabaseError("column " + c.name + " of table " +
                                        m_sources[static_cast<std::size_t>(src)].table->name +
                                        " is missing");
            } else {
                for (std::size_t i = 0; i < m_sources.size(); ++i) {
                    const int k = m_sources[i].table->find(c.name);
                    if (k >= 0) {
                        if (src >= 0)
                            throw DatabaseError("column " + c.name + " is ambiguous in the query");
                        src = static_cast<int>(i);
                        col = k;
                    }
                }
                if (src < 0) {
                    // The expression is a literal now, so it needs no source and no slot.
                    if (bindParameter(c, m_params))
                        return;
                    throw DatabaseError("column " + c.name +
                                        " is missing from the tables of the query");
                }
            }
            Source& s = m_sources[static_cast<std::size_t>(src)];
            // A column used several times shares one slot and is read once.
            if (s.slotOf[static_cast<std::size_t>(col)] < 0) {
                s.slotOf[static_cast<std::size_t>(col)] = static_cast<int>(s.columns.size());
                s.columns.push_back(col);
            }
            c.source = src;
            c.column = s.slotOf[static_cast<std::size_t>(col)];
            c.kind = s.table->kinds[static_cast<std::size_t>(col)];
        });
    }

    void load() {
        for (auto& s : m_sources) {
            std::vector<std::int64_t> ids;
            m_cat.scanRows(*s.table, s.columns, s.rows, ids);
        }
    }

    // A query over one table keeps only the rows its WHERE admits and, where it groups or drops
    // duplicates, only the first row of each group: the table is not held whole. The rows kept
    // are those the whole reading would keep, in the same order.
    void loadOne(const jet::Expr* where, const std::vector<const jet::Expr*>& groupExprs);

    void sourcesOf(const jet::FromNode& n, std::vector<bool>& in) const {
        if (n.type == jet::FromNode::Type::Table) {
            in[static_cast<std::size_t>(m_leafSource.at(&n))] = true;
            return;
        }
        sourcesOf(*n.left, in);
        sourcesOf(*n.right, in);
    }

    // A source without a row in the combination, as after an unmatched LEFT JOIN, reads as null in
    // every column.
    const Value& cell(const Combo& c, const jet::Expr& col) const {
        static const Value null;
        const auto* row = c[static_cast<std::size_t>(col.source)];
        return row ? (*row)[static_cast<std::size_t>(col.column)] : null;
    }

    // Returns the combinations of a subtree. Each is as wide as the list of all sources, with null
    // for those outside the subtree, so that one index works at every level of the join. The order
    // follows the left side, and within one left row the right side.
    std::vector<Combo> evalFrom(const jet::FromNode& n) {
        std::vector<Combo> out;
        if (n.type == jet::FromNode::Type::Table) {
            const int s = m_leafSource.at(&n);
            for (const auto& row : m_sources[static_cast<std::size_t>(s)].rows) {
                Combo c(m_sources.size(), nullptr);
                c[static_cast<std::size_t>(s)] = &row;
                out.push_back(std::move(c));
            }
            return out;
        }
        std::vector<Combo> left = evalFrom(*n.left);
        std::vector<Combo> right = evalFrom(*n.right);
        std::vector<bool> inRight(m_sources.size(), false);
        sourcesOf(*n.right, inRight);

        // An equality of a left and a right column lets the join use a hash of the right side.
        const jet::Expr* lkey = nullptr;
        const jet::Expr* rkey = nullptr;
        std::vector<jet::Expr*> terms;
        jet::conjuncts(n.on.get(), terms);
        // Takes the first equality that has one column on each side of the join and turns it so
        // that lkey belongs to the left. Terms comparing with a literal, or two columns of the
        // same side, cannot serve; without a usable term every pair is tried.
        for (jet::Expr* t : terms) {
            if (t->op != jet::Op::Eq || t->a->op != jet::Op::Column || t->b->op != jet::Op::Column)
                continue;
            const bool aRight = inRight[static_cast<std::size_t>(t->a->source)];
            const bool bRight = inRight[static_cast<std::size_t>(t->b->source)];
            if (aRight != bRight) {
                lkey = aRight ? t->b.get() : t->a.get();
                rkey = aRight ? t->a.get() : t->b.get();
                break;
            }
        }
        auto merge = [&](const Combo& l, const Combo& r) {
            Combo c = l;
            for (std::size_t i = 0; i < c.size(); ++i)
                if (inRight[i])
                    c[i] = r[i];
            return c;
        };
        auto onHolds = [&](const Combo& c) {
            return jet::admits(*n.on, jet::RowContext{c.data()});
        };
        std::unordered_map<std::string, std::vector<std::size_t>> hash;
        std::string key;
        // Right rows whose value yields no key are left out of the hash, so they match nothing.
        // The indexes under a key stay in the order of the right side.
        if (lkey) {
            for (std::size_t i = 0; i < right.size(); ++i)
                if (jet::keyOf(cell(right[i], *rkey), rkey->kind, key))
                    hash[key].push_back(i);
        }
        for (const Combo& l : left) {
            bool matched = false;
            auto tryRight = [&](const Combo& r) {
                // The whole ON condition is tested even after a hash hit, since the key covers
                // just one of its terms.
                Combo c = merge(l, r);
                if (onHolds(c)) {
                    out.push_back(std::move(c));
                    matched = true;
                }
            };
            if (lkey) {
                if (jet::keyOf(cell(l, *lkey), lkey->kind, key)) {
                    auto it = hash.find(key);
                    if (it != hash.end())
                        for (std::size_t i : it->second)
                            tryRight(right[i]);
                }
            } else {
                for (const Combo& r : right)
                    tryRight(r);
            }
            // The left combination goes out as it is: its pointers for the right side are already
            // null. A row counts as matched only if the full ON condition held, not merely because
            // the hash had its key.
            if (!matched && n.type == jet::FromNode::Type::LeftJoin)
                out.push_back(l);
        }
        return out;
    }

    // A condition used as a value gives -1 for true, 0 for false and null for unknown.
    Value valueOf(const Combo& c, const jet::Expr& e) const {
        if (e.op == jet::Op::Column)
            return cell(c, e);
        if (e.op == jet::Op::Literal)
            return e.literal;
        const jet::Truth t = jet::evaluate(e, jet::RowContext{c.data()});
        return t == jet::Truth::Unknown ? Value() : Value(t == jet::Truth::True ? -1 : 0);
    }

    int compareBy(const Combo& x, const Combo& y, const std::vector<jet::SortKey>& keys) const {
        for (const auto& k : keys) {
            int c = jet::compareValues(valueOf(x, *k.expr), k.expr->kind, valueOf(y, *k.expr),
                                       k.expr->kind);
            // Turning the sign reverses the whole order of this key, nulls included, while later
            // keys keep their own direction.
            if (k.descending)
                c = -c;
            if (c)
                return c;
        }
        return 0;
    }

    std::vector<Source>& sources() { return m_sources; }

private:
    Catalog& m_cat;
    RowSource& m_rows;
    const std::vector<std::pair<std::string, Value>>& m_params;
    std::vector<Source> m_sources;
    std::unordered_map<const jet::FromNode*, int> m_leafSource;
};

// The key of a combination's group into k; part is a buffer of the caller's.
void groupKey(const Runner& r, const Combo& c, const std::vector<const jet::Expr*>& exprs,
              std::string& k, std::string& part) {
    k.clear();
    // The separator after each part keeps the values ("ab", "c") apart from ("a", "bc"), and the
    // mark for a value without a key puts all such values of a column into one group.
    for (const auto* e : exprs) {
        if (jet::keyOf(r.valueOf(c, *e), e->kind, part))
            k += part;
        else
            k += '\x02';
        k += '\x1f';
    }
}

std::string groupKey(const Runner& r, const Combo& c, const std::vector<const jet::Expr*>& exprs) {
    std::string k, part;
    groupKey(r, c, exprs, k, part);
    return k;
}

// The scan gets no filter, so it hands over the rows in rowid order and the WHERE is tested here.
// The row kept for a group is therefore its first admitted one.
void Runner::loadOne(const jet::Expr* where, const std::vector<const jet::Expr*>& groupExprs) {
    Source& s = m_sources[0];
    std::unordered_set<std::string> seen;
    std::string key, part; // kept from row to row: most rows' groups are already seen
    Combo c(1, nullptr);
    m_rows.scan(
        *s.table, s.columns, nullptr,
        [&](std::vector<Value>& row, std::int64_t) {
            // The pointer is good only during this call. The filter and the group key are worked
            // out through it before the row is moved away.
            c[0] = &row;
            if (where && !jet::admits(*where, jet::RowContext{c.data()}))
                return;
            if (!groupExprs.empty()) {
                groupKey(*this, c, groupExprs, key, part);
                if (!seen.insert(key).second)
                    return;
            }
            s.rows.push_back(std::move(row));
        },
        RowSource::ScanFor::Query);
}

} // namespace

// Replaces a column expression by the value of the first parameter with its name, letter case
// aside; false leaves it unchanged. Square brackets around a parameter's name are dropped, so
// "[Start]" serves a column written as start. A qualified name is compared as qualifier, dot and
// name.
bool bindParameter(jet::Expr& c, const std::vector<std::pair<std::string, Value>>& params) {
    const std::string wanted = foldCase(c.qualifier.empty() ? c.name : c.qualifier + "." + c.name);
    for (const auto& [name, value] : params) {
        std::string n = name;
        if (n.size() >= 2 && n.front() == '[' && n.back() == ']')
            n = n.substr(1, n.size() - 2);
        if (foldCase(n) == wanted) {
            c.op = jet::Op::Literal;
            c.literal = value;
            c.foldedText = value.isText() ? foldCase(value.text()) : std::string();
            return true;
        }
    }
    return false;
}

ResultSet runSelect(Catalog& catalog, RowSource& rows, jet::SelectStatement& s,
                    const std::vector<std::pair<std::string, Value>>& params) {
    Runner r(catalog, rows, params);
    r.collect(*s.from);
    // The star becomes ordinary items before binding, table by table in FROM order. Each carries
    // its source's qualifier, so that a column name found in two tables is not ambiguous.
    if (s.star) {
        for (auto& src : r.sources())
            for (const auto& col : src.table->columns) {
                jet::SelectItem item;
                item.expr = std::make_unique<jet::Expr>();
                item.expr->op = jet::Op::Column;
                item.expr->qualifier = src.qualifier;
                item.expr->name = col.name;
                s.items.push_back(std::move(item));
            }
        s.star = false;
    }
    for (auto& item : s.items)
        r.bind(item.expr.get());
    std::vector<jet::FromNode*> joins;
    std::vector<jet::FromNode*> stack{s.from.get()};
    // Binds the ON condition of every join in the tree; leaves have none. Their columns must have
    // slots before the rows are read.
    while (!stack.empty()) {
        auto* n = stack.back();
        stack.pop_back();
        if (n->type != jet::FromNode::Type::Table) {
            r.bind(n->on.get());
            stack.push_back(n->left.get());
            stack.push_back(n->right.get());
        }
    }
    r.bind(s.where.get());
    for (auto& g : s.groupBy)
        r.bind(g.get());
    for (auto& k : s.orderBy)
        r.bind(k.expr.get());
    const bool oneTable = s.from->type == jet::FromNode::Type::Table;
    if (oneTable) {
        std::vector<const jet::Expr*> groupExprs;
        for (auto& g : s.groupBy)
            groupExprs.push_back(g.get());
        // With GROUP BY the rows are thinned by group only, as DISTINCT applies to what grouping
        // leaves and follows further down.
        if (groupExprs.empty() && s.distinct)
            for (auto& i : s.items)
                groupExprs.push_back(i.expr.get());
        r.loadOne(s.where.get(), groupExprs);
    } else {
        r.load();
    }

    std::vector<Combo> combos = r.evalFrom(*s.from);
    // The WHERE of a join is tested on finished combinations, so it also sees the nulls of
    // unmatched LEFT JOIN rows. For one table loadOne has already applied it.
    if (s.where && !oneTable) {
        std::erase_if(combos, [&](const Combo& c) {
            return !jet::admits(*s.where, jet::RowContext{c.data()});
        });
    }
    // Keeps the first combination of each key. Items or sort keys outside the GROUP BY list thus
    // take their values from that first row. For a single table loadOne has already dropped the
    // repeats for the same expressions, which leaves the sorting of the groups.
    auto dedupe = [&](const std::vector<const jet::Expr*>& exprs, bool sortGroups) {
        std::unordered_map<std::string, std::size_t> seen;
        std::vector<Combo> kept;
        for (auto& c : combos)
            if (seen.emplace(groupKey(r, c, exprs), kept.size()).second)
                kept.push_back(std::move(c));
        combos = std::move(kept);
        if (sortGroups) {
            // Jet groups by sorting, so its groups come in the order of their values.
            std::stable_sort(combos.begin(), combos.end(), [&](const Combo& x, const Combo& y) {
                for (const auto* e : exprs) {
                    const int c =
                        jet::compareValues(r.valueOf(x, *e), e->kind, r.valueOf(y, *e), e->kind);
                    if (c)
                        return c < 0;
                }
                return false;
            });
        }
    };
    if (!s.groupBy.empty()) {
        std::vector<const jet::Expr*> exprs;
        for (auto& g : s.groupBy)
            exprs.push_back(g.get());
        dedupe(exprs, true);
    }
    if (s.distinct) {
        std::vector<const jet::Expr*> exprs;
        for (auto& i : s.items)
            exprs.push_back(i.expr.get());
        dedupe(exprs, false);
    }
    // Being stable, the sort leaves ties in the order of the groups, or of the FROM rows when
    // there are none.
    if (!s.orderBy.empty())
        std::stable_sort(combos.begin(), combos.end(), [&](const Combo& x, const Combo& y) {
            return r.compareBy(x, y, s.orderBy) < 0;
        });

    ResultSet out;
    for (auto& item : s.items) {
        // An alias comes first, then the column's own name. Anything else is numbered by its
        // position from 1000: an unnamed third item is Expr1002.
        out.names.push_back(!item.alias.empty() ? item.alias
                            : item.expr->op == jet::Op::Column
                                ? item.expr->name
                                : "Expr" + std::to_string(out.names.size() + 1000));
        out.kinds.push_back(item.expr->kind);
        bool boolean = false;
        // The item's column is a slot by now, so it goes back through the source's columns to the
        // table's own index. With columns {3, 1}, slot 0 asks for booleans[3].
        if (item.expr->op == jet::Op::Column) {
            const Source& src = r.sources()[static_cast<std::size_t>(item.expr->source)];
            boolean = src.table->booleans[static_cast<std::size_t>(
                src.columns[static_cast<std::size_t>(item.expr->column)])];
        }
        out.booleans.push_back(boolean);
    }
    out.rows.reserve(combos.size());
    for (const auto& c : combos) {
        std::vector<Value> row;
        row.reserve(s.items.size());
        for (auto& item : s.items)
            row.push_back(r.valueOf(c, *item.expr));
        out.rows.push_back(std::move(row));
    }
    return out;
}

} // namespace vindora::data
