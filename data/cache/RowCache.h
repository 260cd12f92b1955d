#pragma once

#include "data/Engine.h"
#include "data/Error.h"
#include "data/RowBlob.h"
#include "data/cache/KeyMap.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vindora::data {
struct TableInfo;
} // namespace vindora::data

namespace vindora::data::cache {

// The rows of a table (some of its columns) as a catalog keeps them, in memory or in a temporary
// file, with the key maps made for them and the orders they were sorted in.
struct RowCache {
    bool loaded = false;
    ChangeStamp stamp;
    std::uint64_t generation = 0;
    const TableInfo* table = nullptr;
    std::vector<int> columns;
    // The rows one after the other in an arena of chunks that never move, each as its rowid
    // and its length (7-bit groups) before the blob (RowBlob.h); 'rows' holds where each
    // starts: the chunk, shifted by kChunkBits, and the offset in it, in 32 bits. A table of
    // hundreds of thousands of rows costs a few bytes a row beyond its blobs; one of more
    // than kMostChunks chunks (4 GiB) cannot be read so.
    static constexpr int kChunkBits = 20;
    static constexpr std::size_t kMostChunks = std::size_t{1} << (32 - kChunkBits);
    std::size_t chunkSize = std::size_t{1} << kChunkBits;
    std::deque<std::uint32_t> rows;
    static std::size_t chunkOf(std::uint32_t start) { return start >> kChunkBits; }
    static std::size_t offsetOf(std::uint32_t start) {
        return start & ((std::uint32_t{1} << kChunkBits) - 1);
    }
    // A row's head as the arena keeps it (its rowid and its length), written at head;
    // returns its length.
    static constexpr std::size_t kMaxHead = 2 * blob::kMaxGroups;
    static std::size_t putHead(char* head, std::int64_t rowid, std::size_t length) {
        return static_cast<std::size_t>(
            blob::putGroups(blob::putGroups(head, blob::zigzag(rowid)), length) - head);
    }
    std::vector<std::unique_ptr<char[]>> arena;
    std::vector<std::uint32_t> used; // the bytes each chunk holds, once full
    char* arenaNext = nullptr;
    std::size_t arenaLeft = 0;
    void keep(std::int64_t rowid, std::string_view blob);
    std::size_t overwritten = 0; // the chunk overwriteRow wrote into last
    // A row written after the rows kept so far (as keep writes it); returns where it starts.
    std::uint32_t append(std::int64_t rowid, std::string_view blob);
    // Puts a row in place of the one at a place (replacePlacedRow), whatever its length.
    bool replace(std::uint32_t place, std::int64_t rowid, std::string_view blob);
    // Rows written as keep writes them (its rowid and length before each blob), taken as a
    // chunk of the arena; size at most 1 << kChunkBits.
    void adopt(std::unique_ptr<char[]> chunk, std::size_t size);
    // Row i; in a cache kept in a file, the view lasts until another chunk is read.
    std::string_view row(std::size_t i, std::int64_t& rowid) const;
    // Row i copied into buffer: of a cache kept in a file, only that row is read, unless the
    // rows are being read in order.
    std::string_view copyRow(std::size_t i, std::string& buffer, std::int64_t& rowid) const;
    // The hash of the folded text row i holds at slot (what a key map confirms a key on).
    std::uint64_t keyHash(std::size_t i, std::size_t slot) const;
    std::size_t size() const { return rows.size(); }
    // The rows kept in a temporary file instead, a chunk at a time as each fills: each
    // chunk's place and length in the file, and the chunk read back last.
    struct RowFile {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, &std::fclose};
        std::vector<long long> at;
        std::vector<std::uint32_t> size;
        long long end = 0;
        std::size_t loaded = static_cast<std::size_t>(-1);
        bool changed = false;                             // rows were posted into the loaded chunk
        std::size_t asked = static_cast<std::size_t>(-1); // of the row copied last
        // How many rows copied one after the other came from the chunk asked for before or
        // the next one: a walk in the file's order, whose chunks are worth reading whole.
        unsigned inOrder = 0;
        static constexpr unsigned kInOrder = 4;
        std::unique_ptr<char[]> chunk;
        std::size_t capacity = 0;
        // The places of the rows in the order the file holds them, once they were written
        // anew in the order of a walk (layOut); null while the file holds them by place.
        const std::vector<std::uint32_t>* laidOut = nullptr;
    };
    std::unique_ptr<RowFile> file;
    // The place of the j-th row in the order the rows are kept: a pass over every row that
    // takes them so reads the file from start to end.
    std::uint32_t placeAt(std::size_t j) const {
        return file && file->laidOut ? (*file->laidOut)[j] : static_cast<std::uint32_t>(j);
    }
    // Writes the rows of a cache kept in a file anew into a file of their own, in `order`
    // (places; one that stays alive as long as the cache, of orders), so that a walk in that
    // order reads the file from start to end, and so do its marks: in the order of the
    // places, the rows of an office's case table stand far apart. False, changing nothing,
    // where the rows are not all in the file, the order keeps to the file's chunks anyway, or
    // the new file cannot be written.
    bool layOut(const std::vector<std::uint32_t>& order);
    // Writes the chunks kept so far to the file (made first, if none yet), all but the last
    // when it may still take rows; false when a write fails.
    bool fileChunks(bool all);
    const char* filedChunk(std::size_t c) const; // DatabaseError when it cannot be read
    DatabaseError fileFailure(const char* how) const;
    bool window = false;        // the rows of one window of a walk (WindowedTable), not the table
    std::map<int, KeyMap> keys; // by slot
    // Orders of wholeRowsInOrder by their keys' text; an empty one: the keys cannot be
    // ordered as numbers.
    std::map<std::string, std::vector<std::uint32_t>> orders;
};

} // namespace vindora::data::cache
