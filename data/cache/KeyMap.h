#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace vindora::data::cache {

// A hash's first slot in a table of size slots: its high half scaled to the size (any size
// below 2^32, not only powers of two).
inline std::size_t homeSlot(std::uint64_t hash, std::size_t size) {
    return static_cast<std::size_t>(((hash >> 32) * size) >> 32);
}

// Rows by the hash of their folded key, in one open-addressed table over one sorted array
// (a hash that two keys share only adds candidates, which the caller's condition rejects).
struct KeyMap {
    // Eight bytes a key: the low half of its hash, and its rows: the row itself with kOne
    // set when it is the key's only row, else where in 'rows' its count and its rows stand.
    // 0 is an empty slot ('rows' starts with a place no key uses). The low half tells most
    // keys apart; a match is confirmed on the whole hash of the key's first row.
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t ref = 0;
    };
    static constexpr std::uint32_t kOne = 0x80000000u;
    // The slots in memory of their own, a large table in huge pages where the system gives
    // them: every look-up lands on a random slot, and in small pages a large table misses
    // the TLB each time.
    class SlotTable {
    public:
        void assign(std::size_t n); // n empty slots
        std::size_t size() const { return m_n; }
        Slot& operator[](std::size_t i) { return m_p.get()[i]; }
        const Slot& operator[](std::size_t i) const { return m_p.get()[i]; }

    private:
        struct Free {
            void operator()(Slot* p) const { std::free(p); }
        };
        std::unique_ptr<Slot, Free> m_p;
        std::size_t m_n = 0;
    };
    SlotTable slots;
    std::vector<std::uint32_t> rows;  // per key of several rows: the count, the rows ascending
    std::vector<std::uint32_t> other; // rows that hold no text in the column
    void build(std::vector<std::pair<std::uint64_t, std::uint32_t>>& keyed);
    // The rows of the key with this hash, ascending; hashOfRow(row) gives the hash of a row's
    // key. A key of one row gives that row in 'one', which the range then points at.
    struct Found {
        const std::uint32_t* begin = nullptr;
        const std::uint32_t* end = nullptr;
    };
    template <class HashOfRow>
    Found find(std::uint64_t hash, std::uint32_t& one, const HashOfRow& hashOfRow) const;
    std::size_t home(std::uint64_t hash) const { return homeSlot(hash, slots.size()); }
};

// Memory of 16 MiB and more in huge pages where the system gives them, else ordinary; freed
// by std::free.
void* allocateHuge(std::size_t bytes);

template <class HashOfRow>
KeyMap::Found KeyMap::find(std::uint64_t hash, std::uint32_t& one,
                           const HashOfRow& hashOfRow) const {
    const std::size_t size = slots.size();
    const auto tag = static_cast<std::uint32_t>(hash);
    for (std::size_t at = home(hash);; at = at + 1 == size ? 0 : at + 1) {
        const Slot& s = slots[at];
        if (!s.ref)
            return {};
        if (s.tag != tag)
            continue;
        Found f;
        if (s.ref & kOne) {
            one = s.ref & ~kOne;
            f = {&one, &one + 1};
        } else {
            f = {rows.data() + s.ref + 1, rows.data() + s.ref + 1 + rows[s.ref]};
        }
        if (hashOfRow(*f.begin) == hash)
            return f;
    }
}

} // namespace vindora::data::cache
