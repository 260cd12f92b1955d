#include "data/cache/WindowedTable.h"

#include "data/CaseFold.h"
#include "data/Error.h"
#include "data/TableInfo.h"
#include "data/RowBlob.h"
#include "data/ScratchFile.h"
#include "data/cache/LookAhead.h"

#include <algorithm>

namespace vindora::data::cache {

WindowedTable::WindowedTable(const TableInfo& t, std::vector<int> columns, int keySlot,
                             const KeyWindows* windows)
    : m_table(&t), m_columns(std::move(columns)), m_keySlot(keySlot), m_windows(windows) {}

void WindowedTable::drop() {
    m_windows = nullptr; // read as without a walk from now on
    m_file.reset();
}

bool WindowedTable::read(Engine& engine, const std::string& select, const ChangeStamp& stamp,
                         std::uint64_t generation, std::size_t piece) {
    const std::size_t windows = m_windows->windows + 1;
    m_read = false;
    m_held.clear();
    m_pieces.assign(windows, {});
    m_inMemory.assign(windows, {});
    m_file.reset(openScratchFile());
    long long fileEnd = 0;
    // A window's rows gather in memory and go to the file a piece at a time. Where the file
    // cannot take them, the table is read as it is without a walk.
    auto spill = [&](std::size_t w) {
        return !m_file || spillPiece(m_file.get(), fileEnd, m_inMemory[w], m_pieces[w]);
    };
    auto st = engine.prepare(select);
    std::string b;
    const auto key = static_cast<std::size_t>(m_keySlot);
    std::uint64_t lastHash = 0;
    std::vector<std::size_t> lastWindows;
    m_windows->windowsOf(lastHash, lastWindows);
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
            m_windows->windowsOf(row.hash, lastWindows);
        }
        char head[RowCache::kMaxHead];
        const std::size_t headSize = RowCache::putHead(head, row.id, row.blob.size());
        for (const std::size_t w : lastWindows) {
            std::string& rows = m_inMemory[w];
            rows.append(head, headSize);
            rows += row.blob;
            if (rows.size() >= piece && !spill(w))
                return false;
        }
        return true;
    };
    auto readAll = [&] {
        while (st->step()) {
            const std::int64_t id = m_table->rowIdOf(st->column(0));
            b.clear();
            st->appendColumns(1, static_cast<int>(m_columns.size()), b);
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
            m_windows->prefetch(row.hash);
        }
        while (!pending.empty())
            if (!place(pending.oldest()))
                return false;
        for (std::size_t w = 0; w < windows; ++w) {
            if (!spill(w))
                return false;
            if (m_file)
                std::string().swap(m_inMemory[w]);
        }
        return !m_file || std::fflush(m_file.get()) == 0;
    };
    if (!readAll()) {
        drop();
        return false;
    }
    m_read = true;
    m_stamp = stamp;
    m_generation = generation;
    return true;
}

std::shared_ptr<RowCache> WindowedTable::window(std::uint64_t keyHash, std::size_t most,
                                                KeyMap::Found& found, std::uint32_t& one) {
    found = {};
    // A key whose rows stand in a window held is there, all of them (a key of several windows
    // has all its rows in each); only a key that is not needs its window looked up.
    for (auto h = m_held.begin(); h != m_held.end(); ++h) {
        const RowCache& rows = *h->rows;
        auto km = rows.keys.find(m_keySlot);
        if (km == rows.keys.end())
            continue;
        found = km->second.find(keyHash, one, [&](std::uint32_t r) {
            return rows.keyHash(r, static_cast<std::size_t>(m_keySlot));
        });
        if (found.begin) {
            if (h != m_held.begin())
                std::rotate(m_held.begin(), h, h + 1);
            return m_held.front().rows;
        }
    }
    const std::size_t w = m_windows->windowOf(keyHash);
    auto held =
        std::find_if(m_held.begin(), m_held.end(), [&](const Held& h) { return h.window == w; });
    if (held == m_held.end()) {
        // A window no one stands on goes before the next is read: the one used longest ago, but
        // the window of the keys outside the walk (asked for at every case whose debtors' names
        // stand in many cases) only where no other is held.
        if (m_held.size() >= most) {
            auto last = std::find_if(m_held.rbegin(), m_held.rend(),
                                     [&](const Held& h) { return h.window != m_windows->windows; });
            m_held.erase(last == m_held.rend() ? std::prev(m_held.end()) : std::prev(last.base()));
        }
        auto rows = std::make_shared<RowCache>();
        rows->loaded = true;
        rows->window = true;
        rows->stamp = m_stamp;
        rows->generation = m_generation;
        rows->table = m_table;
        rows->columns = m_columns;
        // Each piece of the file holds whole rows as the arena keeps them: read, it is a chunk.
        auto keepAll = [&](const char* p, std::size_t size) {
            for (const char* end = p + size; p < end;) {
                const std::int64_t id = blob::readInteger(p);
                const std::uint32_t n = blob::readLength(p);
                rows->keep(id, std::string_view(p, n));
                p += n;
            }
        };
        if (!m_file)
            keepAll(m_inMemory[w].data(), m_inMemory[w].size());
        for (const Piece& piece : m_file ? m_pieces[w] : std::vector<Piece>{}) {
            auto chunk = std::make_unique_for_overwrite<char[]>(piece.size);
            if (!readFrom(m_file.get(), piece.offset, chunk.get(), piece.size)) {
                drop();
                return nullptr;
            }
            if (piece.size <= (std::size_t{1} << RowCache::kChunkBits))
                rows->adopt(std::move(chunk), piece.size);
            else
                keepAll(chunk.get(), piece.size);
        }
        m_held.insert(m_held.begin(), Held{w, std::move(rows)});
    } else if (held != m_held.begin()) {
        std::rotate(m_held.begin(), held, held + 1);
    }
    return m_held.front().rows;
}

} // namespace vindora::data::cache
