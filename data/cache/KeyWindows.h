#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace vindora::data::cache {

// The windows of each key of a walk, by the key's hash: one sorted array of four-byte
// entries under a small directory by the hash's top bits. An entry holds the next bits of the
// hash over a window, as many as the windows leave room for; keys that those bits do not tell
// apart share their windows. A key asked for in several windows of the walk (a debtor's name
// in cases far apart) is in each of them, so that the walk finds it in the window it is at,
// in up to `spread` windows; one of more is in the window after the walk's, which is held
// beside the walk's window as it moves on.
struct KeyWindows {
    // Room for `most` additions; the window after the walk's `windows` holds every other key.
    KeyWindows(std::size_t windows, std::size_t most);
    bool add(std::uint64_t hash, std::size_t window); // false when `most` are added
    // After the last add and before the first windowOf.
    void seal(std::size_t spread);
    // The first of the key's windows.
    std::size_t windowOf(std::uint64_t hash) const;
    // The key's windows in order, into `out` (at most `spread` of seal).
    void windowsOf(std::uint64_t hash, std::vector<std::size_t>& out) const;
    // Asks for the memory that windowOf(hash) will read, ahead of it.
    void prefetch(std::uint64_t hash) const;
    // Where the hash's entries would stand: between the entries under its top bits (begin,
    // end), about at `at`; and the low bits an entry of it holds.
    struct Guess {
        std::size_t begin = 0, end = 0, at = 0;
        std::uint32_t low = 0;
    };
    Guess guess(std::uint64_t hash) const;
    // The first of the key's entries, or `end` of the guess when it has none.
    std::size_t firstEntry(const Guess& g) const;
    std::size_t windows = 0;

    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    // While adding, eight bytes an addition (the hash's high 48 bits over the window);
    // sealed, the entries, the same memory made smaller.
    std::unique_ptr<void, Free> entries;
    std::size_t size = 0;
    std::size_t most = 0;
    std::vector<std::uint32_t> directory; // where the entries under each top bits begin
    int shift = 64;                       // a hash shifted by it: the bits an entry tells
    int lowBits = 0;                      // of those, the ones an entry holds
    int windowBits = 0;
    // The key looked up last: the detail tables of a case are asked for by its key in turn.
    mutable std::uint64_t lastHash = 0;
    mutable std::size_t lastWindow = static_cast<std::size_t>(-1);
};

} // namespace vindora::data::cache
