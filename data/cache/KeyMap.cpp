#include "data/cache/KeyMap.h"

#include "data/Error.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <cstring>
#include <new>

namespace vindora::data::cache {

void KeyMap::build(std::vector<std::pair<std::uint64_t, std::uint32_t>>& keyed) {
    std::size_t capacity = 16;
    while (capacity < keyed.size() * 2)
        capacity *= 2;
    const std::size_t mask = capacity - 1;
    // Grouped by a home bucket with a counting sort (stable, so each key's rows stay ascending, as
    // they came), then by hash inside each slot's few entries: cheaper than sorting them all.
    {
        std::vector<std::uint32_t> start(capacity + 1, 0);
        for (const auto& k : keyed)
            ++start[(k.first & mask) + 1];
        for (std::size_t b = 0; b < capacity; ++b)
            start[b + 1] += start[b];
        std::vector<std::pair<std::uint64_t, std::uint32_t>> grouped(keyed.size());
        for (const auto& k : keyed)
            grouped[start[k.first & mask]++] = k;
        // start[b] is now the end of bucket b's entries.
        for (std::size_t b = 0, from = 0; b < capacity; from = start[b++]) {
            for (std::size_t x = from + 1; x < start[b]; ++x) {
                const auto e = grouped[x];
                std::size_t y = x;
                for (; y > from && grouped[y - 1].first > e.first; --y)
                    grouped[y] = grouped[y - 1];
                grouped[y] = e;
            }
        }
        keyed.swap(grouped);
    }
    // The table itself is sized by the keys, not the rows, and filled to three fifths: a smaller
    // table misses the cache less, and it is not rounded up to a power of two.
    std::size_t keys = 0;
    for (std::size_t i = 0; i < keyed.size(); ++i)
        keys += i == 0 || keyed[i].first != keyed[i - 1].first;
    const std::size_t size = std::max<std::size_t>(16, keys * 5 / 3 + 1);
    slots.assign(size);
    rows.assign(1, 0); // ref 0 is an empty slot
    for (std::size_t i = 0; i < keyed.size();) {
        std::size_t j = i;
        while (j < keyed.size() && keyed[j].first == keyed[i].first)
            ++j;
        std::uint32_t ref;
        if (j - i == 1) {
            if (keyed[i].second >= kOne)
                throw DatabaseError("a table of the case database has too many rows");
            ref = kOne | keyed[i].second;
        } else {
            ref = static_cast<std::uint32_t>(rows.size());
            rows.push_back(static_cast<std::uint32_t>(j - i));
            for (std::size_t k = i; k < j; ++k)
                rows.push_back(keyed[k].second);
        }
        std::size_t at = home(keyed[i].first);
        while (slots[at].ref)
            at = at + 1 == size ? 0 : at + 1;
        slots[at] = Slot{static_cast<std::uint32_t>(keyed[i].first), ref};
        i = j;
    }
    rows.shrink_to_fit();
}

void* allocateHuge(std::size_t bytes) {
    void* p = nullptr;
#ifdef __linux__
    // Only a table of many huge pages: the last one is rounded up and wholly resident, and a
    // table of a few megabytes misses the TLB little in small pages.
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    if (bytes >= 8 * kHuge) {
        const std::size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
        p = std::aligned_alloc(kHuge, rounded);
        if (p)
            ::madvise(p, rounded, MADV_HUGEPAGE); // a hint: small pages work as well
    }
#endif
    if (!p)
        p = std::malloc(bytes ? bytes : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void KeyMap::SlotTable::assign(std::size_t n) {
    const std::size_t bytes = n * sizeof(Slot);
    void* p = allocateHuge(bytes);
    std::memset(p, 0, bytes); // ref 0: empty
    m_p.reset(static_cast<Slot*>(p));
    m_n = n;
}

} // namespace vindora::data::cache
