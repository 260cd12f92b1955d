#include "data/cache/WalkPlan.h"

#include "data/CaseFold.h"
#include "data/Engine.h"
#include "data/RowBlob.h"
#include "data/TableInfo.h"
#include "data/cache/LookAhead.h"

#include <algorithm>

namespace vindora::data::cache {

std::unique_ptr<WalkPlan> WalkPlan::follow(const std::vector<Column>& columns,
                                           const std::vector<std::uint64_t>& keyHashes,
                                           std::size_t window, std::size_t from,
                                           std::size_t spread) {
    window = std::max<std::size_t>(window, 1);
    // Windows are told apart by 16 bits.
    if (keyHashes.size() < from || keyHashes.size() <= window ||
        keyHashes.size() / window >= 0xFFFF)
        return nullptr;
    std::unique_ptr<WalkPlan> plan(new WalkPlan);
    plan->m_spread = spread;
    plan->m_cases =
        std::make_unique<KeyWindows>((keyHashes.size() + window - 1) / window, keyHashes.size());
    for (std::size_t i = 0; i < keyHashes.size(); ++i)
        plan->m_cases->add(keyHashes[i], i / window);
    plan->m_cases->seal(spread);
    for (const Column& c : columns)
        plan->m_columns.push_back(Walked{foldCase(c.table) + '\x1f' + foldCase(c.column), c, {}});
    return plan;
}

const KeyWindows* WalkPlan::windowsOf(
    const std::string& foldedColumn, Engine& engine,
    const std::function<const TableInfo*(std::string_view)>& findTable) {
    auto c = std::find_if(m_columns.begin(), m_columns.end(),
                          [&](const Walked& c) { return c.name == foldedColumn; });
    if (c == m_columns.end())
        return nullptr;
    if (c->given.source.empty())
        return m_cases.get();
    if (!c->derived) {
        // Each value of the source's rows in the windows of the row's key; a value of several rows
        // in each of their windows (up to the spread). A source that cannot be read so leaves the
        // column read whole.
        const TableInfo* source = findTable(c->given.source);
        const int key = source ? source->find(c->given.sourceKey) : -1;
        const int value = source ? source->find(c->given.sourceValue) : -1;
        if (key < 0 || value < 0)
            return nullptr;
        auto count = engine.prepare("SELECT count(*) FROM " + source->quotedName);
        if (!count->step() || !count->column(0).isInteger())
            return nullptr;
        // Room for a few case numbers of several windows each.
        const auto rows = static_cast<std::size_t>(count->column(0).integer());
        auto derived = std::make_unique<KeyWindows>(m_cases->windows, rows + rows / 4 + 16);
        auto st = engine.prepare("SELECT " + source->selectList(engine, {key, value}) + " FROM " +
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
            m_cases->windowsOf(p.key, windows);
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
            m_cases->prefetch(p.key);
        }
        while (!pairs.empty())
            add(pairs.oldest());
        derived->seal(m_spread);
        c->derived = std::move(derived);
    }
    return c->derived.get();
}

} // namespace vindora::data::cache
