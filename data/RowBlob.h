#pragma once

#include "data/Value.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Rows kept in a cache as one compact string each: per column a tag byte, then an integer in
// 7-bit groups (zigzag, so that small negative ones are short too), the 8 bytes of a real, or a
// length and the bytes of a text, or for a real that keeps its exact currency (see Value) the 8
// bytes of the real and then the 8 of the currency. A Value costs 40 bytes before its text; a
// cached table of an office runs to hundreds of thousands of rows, most of its integers flags and
// small counts.
namespace vindora::data::blob {

enum : char { Null = 0, Integer = 1, Real = 2, Text = 3, Exact = 4 };

// A number in 7-bit groups, low group first, the high bit of a byte saying that more follow:
// the lengths of texts, and integers (zigzag, so that small negative ones are short too).
// Written at p, which has room for kMaxGroups bytes; returns the end.
constexpr std::size_t kMaxGroups = 10;
inline char* putGroups(char* p, std::uint64_t n) {
    do {
        *p++ = static_cast<char>((n & 0x7F) | (n > 0x7F ? 0x80 : 0));
        n >>= 7;
    } while (n);
    return p;
}
inline void appendGroups(std::string& b, std::uint64_t n) {
    char groups[kMaxGroups];
    b.append(groups, static_cast<std::size_t>(putGroups(groups, n) - groups));
}
inline std::uint64_t readGroups(const char*& p) {
    std::uint64_t n = 0;
    int shift = 0;
    unsigned char c;
    do {
        c = static_cast<unsigned char>(*p++);
        n |= static_cast<std::uint64_t>(c & 0x7F) << shift;
        shift += 7;
    } while (c & 0x80);
    return n;
}
inline std::uint64_t zigzag(std::int64_t v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ (v < 0 ? ~std::uint64_t{0} : 0);
}
inline std::int64_t unzigzag(std::uint64_t z) {
    return static_cast<std::int64_t>((z >> 1) ^ (~(z & 1) + 1));
}

// The length of a text.
inline std::uint32_t readLength(const char*& p) {
    return static_cast<std::uint32_t>(readGroups(p));
}

// An integer column's value (see appendInteger), moving p past it.
inline std::int64_t readInteger(const char*& p) {
    return unzigzag(readGroups(p));
}

// Past the column that starts at p.
inline const char* skipColumn(const char* p) {
    const char tag = *p++;
    if (tag == Integer) {
        while (static_cast<unsigned char>(*p++) & 0x80) {
        }
    } else if (tag == Real) {
        p += 8;
    } else if (tag == Exact) {
        p += 16;
    } else if (tag == Text) {
        const std::uint32_t n = readLength(p);
        p += n;
    }
    return p;
}

// A column written at p, which has room for its most bytes (kMostIntegerBytes, kRealBytes,
// mostTextBytes); each returns the end.
constexpr std::size_t kMostIntegerBytes = 1 + kMaxGroups;
constexpr std::size_t kRealBytes = 1 + sizeof(double);
constexpr std::size_t mostTextBytes(std::size_t length) {
    return 1 + kMaxGroups + length;
}
inline char* putNull(char* p) {
    *p++ = Null;
    return p;
}
inline char* putInteger(char* p, std::int64_t v) {
    *p++ = Integer;
    return putGroups(p, zigzag(v));
}
inline char* putReal(char* p, double v) {
    *p++ = Real;
    std::memcpy(p, &v, sizeof v);
    return p + sizeof v;
}
inline char* putText(char* p, std::string_view t) {
    *p++ = Text;
    p = putGroups(p, static_cast<std::uint32_t>(t.size()));
    if (!t.empty())
        std::memcpy(p, t.data(), t.size());
    return p + t.size();
}

inline void appendNull(std::string& b) {
    b += Null;
}
inline void appendInteger(std::string& b, std::int64_t v) {
    char column[kMostIntegerBytes];
    b.append(column, static_cast<std::size_t>(putInteger(column, v) - column));
}
inline void appendReal(std::string& b, double v) {
    char column[kRealBytes];
    b.append(column, static_cast<std::size_t>(putReal(column, v) - column));
}
inline void appendExact(std::string& b, double nearest, Currency exact) {
    char column[1 + 2 * sizeof(double)];
    column[0] = Exact;
    std::memcpy(column + 1, &nearest, sizeof nearest);
    std::memcpy(column + 1 + sizeof nearest, &exact.tenThousandths, sizeof exact.tenThousandths);
    b.append(column, sizeof column);
}
inline void appendText(std::string& b, std::string_view t) {
    const std::size_t at = b.size();
    b.resize(at + mostTextBytes(t.size()));
    b.resize(static_cast<std::size_t>(putText(b.data() + at, t) - b.data()));
}
inline void append(std::string& b, const Value& v) {
    if (v.isNull())
        appendNull(b);
    else if (v.isInteger())
        appendInteger(b, v.integer());
    else if (v.isExact())
        appendExact(b, v.real(), v.exactCurrency());
    else if (v.isReal())
        appendReal(b, v.real());
    else
        appendText(b, v.text());
}

// Reads one column at p and moves p past it.
inline Value read(const char*& p) {
    const char tag = *p++;
    switch (tag) {
    case Integer:
        return Value(readInteger(p));
    case Real: {
        double v;
        std::memcpy(&v, p, sizeof v);
        p += sizeof v;
        return Value(v);
    }
    case Exact: {
        double nearest;
        Currency exact;
        std::memcpy(&nearest, p, sizeof nearest);
        std::memcpy(&exact.tenThousandths, p + sizeof nearest, sizeof exact.tenThousandths);
        p += sizeof nearest + sizeof exact.tenThousandths;
        return Value(nearest, exact);
    }
    case Text: {
        const std::uint32_t n = readLength(p);
        Value v(std::string(p, n));
        p += n;
        return v;
    }
    default:
        return Value();
    }
}

inline void decode(std::string_view b, std::vector<Value>& row) {
    row.clear();
    for (const char* p = b.data(); p < b.data() + b.size();)
        row.push_back(read(p));
}

// Column index as a view: kind Text with the bytes, or the tag of another kind.
inline char columnView(std::string_view b, std::size_t index, std::string_view& text) {
    const char* p = b.data();
    for (std::size_t i = 0; i < index; ++i) {
        p = skipColumn(p);
    }
    const char tag = *p++;
    if (tag == Text) {
        const std::uint32_t n = readLength(p);
        text = std::string_view(p, n);
    }
    return tag;
}

// The offsets of the first columns of a blob, up to limit of them (out holds one per column).
inline void offsets(std::string_view b, std::vector<std::uint32_t>& out,
                    std::size_t limit = static_cast<std::size_t>(-1)) {
    out.clear();
    const char* begin = b.data();
    for (const char* p = begin; p < begin + b.size() && out.size() < limit;) {
        out.push_back(static_cast<std::uint32_t>(p - begin));
        p = skipColumn(p);
    }
}

// A copy of a blob with some of its columns (by index) holding other values, into out.
inline void replaced(std::string_view b,
                     const std::vector<std::pair<std::size_t, const Value*>>& values,
                     std::string& out) {
    out.clear();
    out.reserve(b.size() + 16);
    const char* p = b.data();
    const char* end = p + b.size();
    for (std::size_t i = 0; p < end; ++i) {
        const char* next = skipColumn(p);
        const Value* v = nullptr;
        for (const auto& [index, value] : values)
            if (index == i)
                v = value;
        if (v)
            append(out, *v);
        else
            out.append(p, static_cast<std::size_t>(next - p));
        p = next;
    }
}

inline std::string encode(const std::vector<Value>& row) {
    std::string b;
    for (const auto& v : row)
        append(b, v);
    return b;
}

inline Value column(std::string_view b, std::size_t index) {
    const char* p = b.data();
    for (std::size_t i = 0; i < index; ++i)
        read(p); // texts of the columns before are few and short
    return read(p);
}

} // namespace vindora::data::blob
