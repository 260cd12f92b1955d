#pragma once

#include "data/cache/KeyWindows.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vindora::data {
class Engine;
struct TableInfo;
} // namespace vindora::data

namespace vindora::data::cache {

// The order in which the rows of some tables will be asked for by key: the i-th case of a walk
// names the key whose foldedHash is keyHashes[i], and the walk's cases fall into windows of
// `window` consecutive cases. A column of the walk holds those keys; or, when it names a source,
// it holds values of the source's value column, and a value's windows are those of the source
// rows' keys. The plan only tells a key's windows: the rows read into them are a WindowedTable's.
class WalkPlan {
public:
    struct Column {
        std::string table, column;
        std::string source = {}, sourceKey = {}, sourceValue = {};
    };

    // The plan of a walk; null where it is not followed: fewer than `from` cases, no more than
    // one window, or more windows than a key's entry tells apart. A key is put in at most
    // `spread` windows (KeyWindows::seal).
    static std::unique_ptr<WalkPlan> follow(const std::vector<Column>& columns,
                                            const std::vector<std::uint64_t>& keyHashes,
                                            std::size_t window, std::size_t from,
                                            std::size_t spread);

    // The windows of the keys of a column of a table (folded "table\x1fcolumn"); null when the
    // walk does not cover the column or its source cannot be read so. A source's windows are
    // made at the first call, reading the source (found by its name) on the engine.
    const KeyWindows* windowsOf(const std::string& foldedColumn, Engine& engine,
                                const std::function<const TableInfo*(std::string_view)>& findTable);

private:
    WalkPlan() = default;
    std::unique_ptr<KeyWindows> m_cases;
    std::size_t m_spread = 0;
    struct Walked {
        std::string name; // folded "table\x1fcolumn"
        Column given;
        std::unique_ptr<KeyWindows> derived; // the windows of a source's values, once made
    };
    std::vector<Walked> m_columns;
};

} // namespace vindora::data::cache
