#pragma once

#include "data/Engine.h"
#include "data/cache/FileIo.h"
#include "data/cache/KeyWindows.h"
#include "data/cache/RowCache.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vindora::data {
struct TableInfo;
} // namespace vindora::data

namespace vindora::data::cache {

// A table (some of its columns, one of them the key) read once into the windows of a walk
// (WalkPlan), the windows written to a temporary file; only the few windows read last are held
// in memory, each as a RowCache of its own.
class WindowedTable {
public:
    // windows: the walk's windows of the key column; null where the walk does not cover it,
    // and the table is then read as without a walk.
    WindowedTable(const TableInfo& t, std::vector<int> columns, int keySlot,
                  const KeyWindows* windows);
    bool isFor(const TableInfo& t, const std::vector<int>& columns, int keySlot) const {
        return m_table == &t && m_keySlot == keySlot && m_columns == columns;
    }
    // Whether the walk covers the table still: false once it could not be read into windows.
    bool walked() const { return m_windows != nullptr; }
    // Whether the windows read are what the database holds at that stamp and generation.
    bool holds(const ChangeStamp& stamp, std::uint64_t generation) const {
        return m_read && m_generation == generation && m_stamp == stamp;
    }
    // Reads the table by `select` (rowid, then the columns) into the windows, in pieces of
    // `piece` bytes; false where it cannot (a key held as a number, a file that does not take
    // them), the table then read as without a walk from now on.
    bool read(Engine& engine, const std::string& select, const ChangeStamp& stamp,
              std::uint64_t generation, std::size_t piece);
    // The rows of the window a key is found in, holding at most `most` windows at once; null
    // where the file cannot give them back (as read's false). Where a window held already maps
    // the key, `found` is the key's rows there (as KeyMap::find gives them, through `one`), so
    // that the caller need not look the key up again; otherwise it is left empty.
    std::shared_ptr<RowCache> window(std::uint64_t keyHash, std::size_t most,
                                     KeyMap::Found& found, std::uint32_t& one);

private:
    void drop();

    // What the table is read for: a table, the columns read, the key column's slot among them.
    const TableInfo* m_table;
    std::vector<int> m_columns;
    int m_keySlot;
    const KeyWindows* m_windows; // of the walk, for the key column; none: read whole
    // What was read, while it is what the database holds.
    bool m_read = false;
    ChangeStamp m_stamp;
    std::uint64_t m_generation = 0;
    // Each window's rows as RowCache::keep writes them (rowid, length, blob), in rowid order: in
    // pieces of the temporary file (offset, length), or in memory where no file could be made.
    std::vector<std::vector<Piece>> m_pieces;
    std::vector<std::string> m_inMemory;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_file{nullptr, &std::fclose};
    // The windows read last, the latest first: a walk goes from a case's window to the window
    // of keys outside the walk and back (an empty key at the end of a case's debtors).
    struct Held {
        std::size_t window;
        std::shared_ptr<RowCache> rows;
    };
    std::vector<Held> m_held;
};

} // namespace vindora::data::cache
