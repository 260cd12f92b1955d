#include "data/cache/KeyWindows.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <numeric>

namespace vindora::data::cache {

KeyWindows::KeyWindows(std::size_t windows, std::size_t most)
    : windows(windows), entries(std::malloc(std::max<std::size_t>(most, 1) * 8)), most(most) {
    if (!entries)
        throw std::bad_alloc();
}

bool KeyWindows::add(std::uint64_t hash, std::size_t window) {
    if (size == most)
        return false;
    static_cast<std::uint64_t*>(entries.get())[size++] = (hash & ~std::uint64_t{0xFFFF}) | window;
    return true;
}

void KeyWindows::seal(std::size_t spread) {
    // Some 128 to 256 entries under each top bits: the directory is small enough to stay in the
    // cache, and where a key stands among them is near enough to foretell (windowOf). The window
    // bits hold the window of every key outside the walk too.
    const int topBits = std::bit_width(size >> 8);
    windowBits = std::bit_width(windows);
    lowBits = std::min(32 - windowBits, 48 - topBits);
    shift = 64 - topBits - lowBits;
    // Each addition as the bits an entry tells over its window: in order, a key's windows stand
    // together, the smallest first, each once.
    auto* wide = static_cast<std::uint64_t*>(entries.get());
    for (std::size_t i = 0; i < size; ++i)
        wide[i] = ((wide[i] >> shift) << windowBits) | (wide[i] & 0xFFFF);
    std::sort(wide, wide + size);
    const std::size_t distinct = static_cast<std::size_t>(std::unique(wide, wide + size) - wide);
    directory.assign((std::size_t{1} << topBits) + 1, 0);
    // The entries are written over the wide ones in the same memory, never ahead of the one read.
    char* narrow = static_cast<char*>(entries.get());
    const std::uint64_t lowMask = (std::uint64_t{1} << lowBits) - 1;
    const std::uint64_t windowMask = (std::uint64_t{1} << windowBits) - 1;
    std::size_t n = 0;
    for (std::size_t i = 0; i < distinct;) {
        const std::uint64_t told = wide[i] >> windowBits;
        std::size_t j = i + 1;
        while (j < distinct && (wide[j] >> windowBits) == told)
            ++j;
        auto put = [&](std::uint64_t window) {
            const auto entry =
                static_cast<std::uint32_t>(((told & lowMask) << windowBits) | window);
            std::memcpy(narrow + n * sizeof entry, &entry, sizeof entry);
            ++directory[(told >> lowBits) + 1];
            ++n;
        };
        if (j - i > spread) {
            put(windows);
        } else {
            for (std::size_t k = i; k < j; ++k)
                put(wide[k] & windowMask);
        }
        i = j;
    }
    std::partial_sum(directory.begin(), directory.end(), directory.begin());
    size = n;
    // Made smaller where it is, mostly; if the memory cannot be given back, it is kept.
    if (void* smaller = std::realloc(entries.get(), std::max<std::size_t>(n, 1) * 4)) {
        (void)entries.release();
        entries.reset(smaller);
    }
}

KeyWindows::Guess KeyWindows::guess(std::uint64_t hash) const {
    // The hashes are uniform: an entry stands about as far into the entries under its top bits
    // as its low bits are into their range, mostly within a line of the cache of it.
    const std::uint64_t told = hash >> shift;
    Guess g;
    g.low = static_cast<std::uint32_t>(told & ((std::uint64_t{1} << lowBits) - 1));
    const auto top = static_cast<std::size_t>(told >> lowBits);
    g.begin = directory[top];
    g.end = directory[top + 1];
    g.at =
        g.begin + static_cast<std::size_t>((std::uint64_t{g.low} * (g.end - g.begin)) >> lowBits);
    return g;
}

void KeyWindows::prefetch(std::uint64_t hash) const {
    const Guess g = guess(hash);
#if defined(__GNUC__) || defined(__clang__)
    if (g.begin < g.end)
        __builtin_prefetch(static_cast<const std::uint32_t*>(entries.get()) + g.at);
#endif
}

std::size_t KeyWindows::firstEntry(const Guess& g) const {
    const auto* e = static_cast<const std::uint32_t*>(entries.get());
    std::size_t i = g.at;
    while (i < g.end && (e[i] >> windowBits) < g.low)
        ++i;
    while (i > g.begin && (e[i - 1] >> windowBits) >= g.low)
        --i;
    return i < g.end && (e[i] >> windowBits) == g.low ? i : g.end;
}

std::size_t KeyWindows::windowOf(std::uint64_t hash) const {
    if (hash == lastHash && lastWindow != static_cast<std::size_t>(-1))
        return lastWindow;
    const auto* e = static_cast<const std::uint32_t*>(entries.get());
    std::size_t w = windows;
    const Guess g = guess(hash);
    if (g.begin < g.end) {
        const std::size_t i = firstEntry(g);
        if (i < g.end)
            w = e[i] & ((std::uint32_t{1} << windowBits) - 1);
    }
    lastHash = hash;
    lastWindow = w;
    return w;
}

void KeyWindows::windowsOf(std::uint64_t hash, std::vector<std::size_t>& out) const {
    out.clear();
    const auto* e = static_cast<const std::uint32_t*>(entries.get());
    const Guess g = guess(hash);
    if (g.begin < g.end)
        for (std::size_t i = firstEntry(g); i < g.end && (e[i] >> windowBits) == g.low; ++i)
            out.push_back(e[i] & ((std::uint32_t{1} << windowBits) - 1));
    if (out.empty())
        out.push_back(windows);
}

} // namespace vindora::data::cache
