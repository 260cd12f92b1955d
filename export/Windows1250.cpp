#include "export/Windows1250.h"

#include "data/Utf8.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace vindora::cee {

namespace {

// Code page 1250, bytes 0x80 to 0xFF; U+FFFD marks the five bytes the code page leaves unset.
constexpr std::array<std::uint16_t, 128> kHighHalf = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021, //
    0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179, //
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, //
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, //
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, //
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, //
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, //
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, //
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, //
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, //
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, //
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, //
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, //
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, //
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9, //
};

constexpr char32_t kHighestMapped = 0x2122;

// Character -> byte for every character below kHighestMapped + 1; 0 means "not in the code
// page" (U+0000 itself is handled before the lookup).
struct ReverseTable {
    std::array<unsigned char, kHighestMapped + 1> bytes{};
    constexpr ReverseTable() {
        for (unsigned c = 1; c < 0x80; ++c) {
            bytes[c] = static_cast<unsigned char>(c);
        }
        for (unsigned i = 0; i < kHighHalf.size(); ++i) {
            if (kHighHalf[i] != 0xFFFD) {
                bytes[kHighHalf[i]] = static_cast<unsigned char>(0x80 + i);
            }
        }
    }
};

constexpr ReverseTable kReverse;

bool forbiddenInXml(char32_t c) {
    return (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF;
}

// The bytes copied as they are: printable ASCII, and with markup escaping not "&<>\"".
struct PlainTable {
    std::array<bool, 256> plain{};
    constexpr explicit PlainTable(bool escapeMarkup) {
        for (unsigned c = 0x20; c < 0x80; ++c) {
            plain[c] = !(escapeMarkup && (c == '&' || c == '<' || c == '>' || c == '"'));
        }
    }
};

constexpr PlainTable kPlain{false};
constexpr PlainTable kPlainOutsideMarkup{true};

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighs = 0x8080808080808080u;

// The bytes of a word (eight bytes of the text) that are not plain, each as the high bit of its
// lane: a byte with its high bit set or below 0x20, and with markup escaping one of "&<>\""
// (b | 4 is 0x26 only for '"' and '&', b | 2 is 0x3E only for '<' and '>'). A borrow marks a
// lane only above one that is marked truly, so the lowest marked lane is exact.
std::uint64_t notPlainLanes(std::uint64_t word, bool escapeMarkup) {
    const auto zeroLanes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    std::uint64_t lanes = (word & kHighs) | ((word - 0x20 * kOnes) & ~word & kHighs);
    if (escapeMarkup) {
        lanes |= zeroLanes((word | 0x04 * kOnes) ^ (0x26 * kOnes)) |
                 zeroLanes((word | 0x02 * kOnes) ^ (0x3E * kOnes));
    }
    return lanes;
}

// Copies the run of plain bytes that starts at pos to out and moves both past it: whole words
// first (a word is written whole, the room for its eight bytes is there, and only its plain
// bytes are kept), the last few bytes one by one.
void copyPlainRun(std::string_view utf8, std::size_t& pos, char*& out, bool escapeMarkup,
                  const std::array<bool, 256>& plain) {
    static_assert(std::endian::native == std::endian::little,
                  "the first byte of a word is its lowest lane");
    std::uint64_t word = 0;
    while (pos + sizeof word <= utf8.size()) {
        std::memcpy(&word, utf8.data() + pos, sizeof word);
        std::memcpy(out, &word, sizeof word);
        const std::uint64_t lanes = notPlainLanes(word, escapeMarkup);
        if (lanes != 0) {
            const auto plainBytes = static_cast<std::size_t>(std::countr_zero(lanes) / 8);
            out += plainBytes;
            pos += plainBytes;
            return;
        }
        out += sizeof word;
        pos += sizeof word;
    }
    while (pos < utf8.size() && plain[static_cast<unsigned char>(utf8[pos])]) {
        *out++ = utf8[pos++];
    }
}

std::string_view markupEntity(char c) {
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    default:
        return {};
    }
}

char* put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

} // namespace

char* writeWindows1250(char* out, std::string_view utf8, Unmappable mode, bool escapeMarkup) {
    const std::array<bool, 256>& plain = escapeMarkup ? kPlainOutsideMarkup.plain : kPlain.plain;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // Runs of plain ASCII, nearly all of an export, are copied whole.
        copyPlainRun(utf8, pos, out, escapeMarkup, plain);
        if (pos == utf8.size()) {
            break;
        }
        if (escapeMarkup) {
            if (const std::string_view entity = markupEntity(utf8[pos]); !entity.empty()) {
                out = put(out, entity);
                ++pos;
                continue;
            }
        }
        // A malformed byte shows as U+FFFD.
        const char32_t c = data::asValidCodePoint(data::decodeUtf8(utf8, pos));
        if (mode == Unmappable::CharacterReference && forbiddenInXml(c)) {
            continue;
        }
        if (c == 0) {
            *out++ = '\0';
            continue;
        }
        if (c <= kHighestMapped && kReverse.bytes[c] != 0) {
            *out++ = static_cast<char>(kReverse.bytes[c]);
        } else if (mode == Unmappable::CharacterReference) {
            out = put(out, "&#");
            out = std::to_chars(out, out + 7, static_cast<std::uint32_t>(c)).ptr;
            *out++ = ';';
        } else {
            *out++ = '?';
        }
    }
    return out;
}

void appendWindows1250(std::string& out, std::string_view utf8, Unmappable mode,
                       bool escapeMarkup) {
    const std::size_t before = out.size();
    out.resize(before + maxWindows1250Bytes(utf8.size(), mode, escapeMarkup));
    char* const end = writeWindows1250(out.data() + before, utf8, mode, escapeMarkup);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string toWindows1250(std::string_view utf8, Unmappable mode) {
    std::string out;
    appendWindows1250(out, utf8, mode);
    return out;
}

bool definedInWindows1250(unsigned char byte) {
    return byte < 0x80 || kHighHalf[byte - 0x80] != 0xFFFD;
}

std::string fromWindows1250(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        const unsigned char b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out += ch;
        } else {
            data::appendUtf8(out, kHighHalf[b - 0x80]);
        }
    }
    return out;
}

} // namespace vindora::cee
