#include "data/cache/RowCache.h"

#include "data/CaseFold.h"
#include "data/Error.h"
#include "data/TableInfo.h"
#include "data/ScratchFile.h"
#include "data/cache/FileIo.h"

#include <algorithm>
#include <cstring>

namespace vindora::data::cache {

void RowCache::keep(std::int64_t rowid, std::string_view blob) {
    rows.push_back(append(rowid, blob));
}

std::uint32_t RowCache::append(std::int64_t rowid, std::string_view blob) {
    // Rows one after the other in large chunks: a string per row costs its header and the
    // allocator's, as much as a short row itself. A row longer than a chunk has one of its own.
    if (static_cast<std::uint32_t>(blob.size()) != blob.size())
        throw DatabaseError("a row of the case database is too long to be read");
    char head[kMaxHead];
    const std::size_t headSize = putHead(head, rowid, blob.size());
    const std::size_t need = headSize + blob.size();
    if (need > arenaLeft) {
        if (arenaNext) {
            // The open chunk is full: what it holds is known, and in a cache kept in a file it
            // goes there now. A chunk adopted, filed or written anew is closed already.
            used.resize(arena.size(), 0);
            used.back() = static_cast<std::uint32_t>(arenaNext - arena.back().get());
            if (file)
                fileChunks(false);
        }
        if (arena.size() == kMostChunks)
            throw DatabaseError("table " + table->name + " is too large to be read");
        const std::size_t size = std::max(chunkSize, need);
        arena.push_back(std::make_unique_for_overwrite<char[]>(size));
        arenaNext = arena.back().get();
        arenaLeft = size;
    }
    char* at = arenaNext;
    std::memcpy(at, head, headSize);
    if (!blob.empty())
        std::memcpy(at + headSize, blob.data(), blob.size());
    arenaNext += need;
    arenaLeft -= need;
    return static_cast<std::uint32_t>(((arena.size() - 1) << kChunkBits) |
                                      static_cast<std::size_t>(at - arena.back().get()));
}

void RowCache::adopt(std::unique_ptr<char[]> chunk, std::size_t size) {
    const std::size_t index = arena.size();
    if (index == kMostChunks)
        throw DatabaseError("table " + table->name + " is too large to be read");
    arena.push_back(std::move(chunk));
    const char* const begin = arena.back().get();
    for (const char* p = begin; p < begin + size;) {
        rows.push_back(static_cast<std::uint32_t>((index << kChunkBits) |
                                                  static_cast<std::size_t>(p - begin)));
        blob::readInteger(p);
        p += blob::readLength(p);
    }
    // The next row kept starts a chunk of its own.
    used.resize(arena.size(), 0);
    used.back() = static_cast<std::uint32_t>(size);
    arenaNext = nullptr;
    arenaLeft = 0;
}

bool RowCache::fileChunks(bool all) {
    if (!file) {
        file = std::make_unique<RowFile>();
        file->file.reset(openScratchFile());
        if (!file->file) {
            file.reset();
            return false;
        }
    }
    if (all && arenaNext) {
        // The last chunk takes no more rows.
        used.resize(arena.size(), 0);
        used.back() = static_cast<std::uint32_t>(arenaNext - arena.back().get());
        arenaNext = nullptr;
        arenaLeft = 0;
    }
    const std::size_t end =
        all ? arena.size() : arena.size() - std::min<std::size_t>(1, arena.size());
    file->at.resize(arena.size(), -1);
    file->size.resize(arena.size(), 0);
    for (std::size_t c = 0; c < end; ++c) {
        if (!arena[c])
            continue;
        // A chunk the file does not take stays in memory, as do the ones after it.
        const long long at = file->end;
        if (at < 0 || !writeAt(file->file.get(), file->end, arena[c].get(), used[c])) {
            file->end = -1;
            return true;
        }
        file->at[c] = at;
        file->size[c] = used[c];
        arena[c].reset();
    }
    if (all && file->end >= 0 && std::fflush(file->file.get()) != 0)
        file->end = -1;
    return true;
}

DatabaseError RowCache::fileFailure(const char* how) const {
    return DatabaseError("the rows of table " + table->name + " could not be " + how +
                         " a temporary file");
}

const char* RowCache::filedChunk(std::size_t c) const {
    RowFile& f = *file;
    if (f.loaded == c)
        return f.chunk.get();
    if (f.changed) {
        // Rows posted into the chunk read last go back to the file before another is read.
        f.changed = false;
        const std::size_t was = f.loaded;
        f.loaded = static_cast<std::size_t>(-1);
        long long at = f.at[was];
        if (!writeAt(f.file.get(), at, f.chunk.get(), f.size[was]))
            throw fileFailure("written back to");
    }
    const std::size_t n = f.size[c];
    if (n > f.capacity) {
        f.chunk = std::make_unique_for_overwrite<char[]>(n);
        f.capacity = n;
    }
    f.loaded = static_cast<std::size_t>(-1);
    if (!readFrom(f.file.get(), f.at[c], f.chunk.get(), n))
        throw fileFailure("read back from");
    f.loaded = c;
    return f.chunk.get();
}

std::string_view RowCache::copyRow(std::size_t i, std::string& buffer, std::int64_t& rowid) const {
    const std::size_t c = chunkOf(rows[i]);
    const std::size_t offset = offsetOf(rows[i]);
    // A row of a chunk in memory or of the chunk read last comes from the chunk, and so does one
    // of a walk in the file's order (a few rows in a row from the chunk asked for before or the
    // next one); any other row alone from the file. A walk out of order meets the chunk asked
    // for before now and then, and reading a whole chunk for one row would cost it dearly.
    if (file) {
        const bool near = file->asked == c || file->asked + 1 == c;
        file->inOrder = near ? file->inOrder + 1 : 0;
        file->asked = c;
    }
    if (arena[c] || file->loaded == c || file->inOrder >= RowFile::kInOrder) {
        const std::string_view r = row(i, rowid);
        buffer.assign(r.data(), r.size());
        return buffer;
    }
    RowFile& f = *file;
    char head[kMaxHead];
    const std::size_t headRead = std::min<std::size_t>(sizeof head, f.size[c] - offset);
    if (!readFrom(f.file.get(), f.at[c] + static_cast<long long>(offset), head, headRead))
        throw fileFailure("read back from");
    const char* p = head;
    rowid = blob::readInteger(p);
    const std::uint32_t n = blob::readLength(p);
    // The head read may hold the start of the row, or all of it.
    const std::size_t begun =
        std::min<std::size_t>(n, static_cast<std::size_t>(head + headRead - p));
    buffer.assign(p, begun);
    buffer.resize(n);
    if (n > begun &&
        !readFrom(f.file.get(), f.at[c] + static_cast<long long>(offset + headRead),
                  buffer.data() + begun, n - begun))
        throw fileFailure("read back from");
    return buffer;
}

bool RowCache::layOut(const std::vector<std::uint32_t>& order) {
    const std::size_t n = rows.size();
    if (!file || file->end < 0 || order.size() != n || n == 0)
        return false;
    for (const auto& c : arena)
        if (c)
            return false; // rows that stayed in memory keep their places
    // An order that mostly keeps to the file's chunks (the walk of an office whose order numbers
    // follow the order its cases were entered in) is read well as the rows stand.
    std::size_t leaps = 0;
    for (std::size_t k = 1; k < n; ++k) {
        const std::size_t from = chunkOf(rows[order[k - 1]]), to = chunkOf(rows[order[k]]);
        leaps += to != from && to != from + 1;
    }
    if (leaps < n / 64)
        return false;

    // First every row goes, in the order the file holds them, to one of a few buckets of
    // consecutive positions of the order, each written to a sorting file in pieces as its
    // buffer fills; then each bucket, small enough to be held, is put in order and written out
    // in chunks, as keep writes them. Each record: the row's place and position, its size, then
    // the row as the arena keeps it (its head and blob).
    struct Record {
        std::uint32_t place, position, size;
    };
    const std::size_t bucketBytes = 4 * chunkSize;
    const std::size_t perBucket = std::max<std::size_t>(
        1, static_cast<std::size_t>(static_cast<long double>(n) * bucketBytes /
                                    static_cast<long double>(std::max<long long>(file->end, 1))));
    const std::size_t pieceBytes = std::max<std::size_t>(chunkSize / 32, 4096);
    struct Bucket {
        std::string buffer;
        std::vector<Piece> pieces;
        std::size_t bytes = 0;
    };
    std::vector<Bucket> buckets((n + perBucket - 1) / perBucket);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> sorting(openScratchFile(), &std::fclose);
    if (!sorting)
        return false;
    long long sortingEnd = 0;
    auto flush = [&](Bucket& b) {
        b.bytes += b.buffer.size();
        return spillPiece(sorting.get(), sortingEnd, b.buffer, b.pieces);
    };
    // Each place's position in the order, and later where its row starts anew.
    std::vector<std::uint32_t> position(n);
    for (std::size_t k = 0; k < n; ++k)
        position[order[k]] = static_cast<std::uint32_t>(k);
    for (std::size_t j = 0; j < n; ++j) {
        const std::uint32_t place = placeAt(j);
        const char* const start = filedChunk(chunkOf(rows[place])) + offsetOf(rows[place]);
        const char* p = start;
        blob::readInteger(p);
        p += blob::readLength(p);
        const Record r{place, position[place], static_cast<std::uint32_t>(p - start)};
        Bucket& b = buckets[r.position / perBucket];
        b.buffer.append(reinterpret_cast<const char*>(&r), sizeof r);
        b.buffer.append(start, r.size);
        if (b.buffer.size() >= pieceBytes && !flush(b))
            return false;
    }
    for (Bucket& b : buckets) {
        if (!flush(b))
            return false;
        std::string().swap(b.buffer);
    }
    if (std::fflush(sorting.get()) != 0)
        return false;

    auto fresh = std::make_unique<RowFile>();
    fresh->file.reset(openScratchFile());
    if (!fresh->file)
        return false;
    std::vector<std::uint32_t>& starts = position; // the records hold their positions now
    std::vector<std::uint32_t> sizes;
    std::unique_ptr<char[]> out;
    std::size_t outSize = 0, outUsed = 0;
    auto writeOut = [&] {
        if (outUsed == 0)
            return true;
        const long long at = fresh->end;
        if (!writeAt(fresh->file.get(), fresh->end, out.get(), outUsed))
            return false;
        fresh->at.push_back(at);
        fresh->size.push_back(static_cast<std::uint32_t>(outUsed));
        sizes.push_back(static_cast<std::uint32_t>(outUsed));
        outUsed = 0;
        return true;
    };
    std::size_t most = 0;
    for (const Bucket& b : buckets)
        most = std::max(most, b.bytes);
    std::string held(most, '\0');
    std::vector<const char*> byPosition;
    for (std::size_t b = 0; b < buckets.size(); ++b) {
        held.resize(buckets[b].bytes);
        std::size_t got = 0;
        for (const Piece& piece : buckets[b].pieces) {
            if (!readFrom(sorting.get(), piece.offset, held.data() + got, piece.size))
                return false;
            got += piece.size;
        }
        const std::size_t first = b * perBucket;
        byPosition.assign(std::min(perBucket, n - first), nullptr);
        for (const char* p = held.data(); p < held.data() + held.size();) {
            Record r;
            std::memcpy(&r, p, sizeof r);
            byPosition[r.position - first] = p;
            p += sizeof r + r.size;
        }
        for (const char* p : byPosition) {
            if (!p)
                return false; // not an order of every row
            Record r;
            std::memcpy(&r, p, sizeof r);
            // A chunk takes rows as long as they fit; a row as long as a chunk or longer has one
            // of its own.
            if (outUsed > 0 && outUsed + r.size > chunkSize && !writeOut())
                return false;
            if (outUsed == 0 && sizes.size() == kMostChunks)
                return false;
            if (r.size > outSize) {
                outSize = std::max(chunkSize, std::size_t{r.size});
                out = std::make_unique_for_overwrite<char[]>(outSize);
            }
            std::memcpy(out.get() + outUsed, p + sizeof r, r.size);
            starts[r.place] = static_cast<std::uint32_t>((sizes.size() << kChunkBits) | outUsed);
            outUsed += r.size;
            if (outUsed >= chunkSize && !writeOut())
                return false;
        }
    }
    if (!writeOut() || std::fflush(fresh->file.get()) != 0)
        return false;

    // Written: the rows are read from the new file from now on.
    for (std::size_t place = 0; place < n; ++place)
        rows[place] = starts[place];
    arena.clear();
    arena.resize(sizes.size());
    used = std::move(sizes);
    arenaNext = nullptr;
    arenaLeft = 0;
    fresh->laidOut = &order;
    file = std::move(fresh);
    return true;
}

std::uint64_t RowCache::keyHash(std::size_t i, std::size_t slot) const {
    std::int64_t id;
    std::string_view text;
    blob::columnView(row(i, id), slot, text);
    return foldedHash(text);
}

std::string_view RowCache::row(std::size_t i, std::int64_t& rowid) const {
    const std::size_t c = chunkOf(rows[i]);
    const char* p = (arena[c] ? arena[c].get() : filedChunk(c)) + offsetOf(rows[i]);
    rowid = blob::readInteger(p);
    const std::uint32_t n = blob::readLength(p);
    return {p, n};
}

bool RowCache::replace(std::uint32_t place, std::int64_t rowid, std::string_view blob) {
    const std::size_t c = chunkOf(rows[place]);
    const std::size_t offset = offsetOf(rows[place]);
    // The row as it is kept: only a row of the same length takes the new one where it stands.
    // Any other (a mark set where the row held NULL is a byte longer) is kept anew after the
    // rows, and its place points there: its old bytes stay unread, and the row after it whole.
    RowFile* const f = arena[c] ? nullptr : file.get();
    const char* kept = nullptr;
    char head[kMaxHead];
    if (!f) {
        kept = arena[c].get() + offset;
    } else if (f->loaded == c) {
        kept = f->chunk.get() + offset;
    } else {
        const std::size_t headRead = std::min<std::size_t>(sizeof head, f->size[c] - offset);
        if (!readFrom(f->file.get(), f->at[c] + static_cast<long long>(offset), head, headRead))
            return false;
        kept = head;
    }
    const char* p = kept;
    if (blob::readInteger(p) != rowid)
        return false;
    const std::size_t length = blob::readLength(p);
    if (length != blob.size()) {
        rows[place] = append(rowid, blob);
        return true;
    }
    const std::size_t headSize = static_cast<std::size_t>(p - kept);
    if (!f) {
        std::memcpy(arena[c].get() + offset + headSize, blob.data(), blob.size());
        return true;
    }
    if (f->loaded == c) {
        // The rows are mostly posted in the order they are read: the chunk read last takes them,
        // and goes back to the file once.
        std::memcpy(f->chunk.get() + offset + headSize, blob.data(), blob.size());
        f->changed = true;
        return true;
    }
    long long at = f->at[c] + static_cast<long long>(offset + headSize);
    return writeAt(f->file.get(), at, blob.data(), blob.size());
}

} // namespace vindora::data::cache
