#pragma once

#include <array>
#include <cstddef>

namespace vindora::data::cache {

// Keys whose windows are looked up a few keys after they are read (KeyWindows::prefetch), so
// that each look-up finds its entry already on its way from memory.
template <class Item> struct LookAhead {
    static constexpr std::size_t kAhead = 16;
    std::array<Item, kAhead> items;
    std::size_t read = 0, done = 0;
    bool full() const { return read - done == kAhead; }
    bool empty() const { return read == done; }
    Item& next() { return items[read++ % kAhead]; }   // the place of a key just read
    Item& oldest() { return items[done++ % kAhead]; } // the key read longest ago, taken out
};

} // namespace vindora::data::cache
