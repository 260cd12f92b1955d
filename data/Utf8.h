#pragma once

#include <string>
#include <string_view>

// The program's one UTF-8 codec. Text inside the program is UTF-8, but a case database can hold
// bytes that are not (a stray continuation byte, a truncated or overlong sequence, an encoded
// surrogate, a value beyond U+10FFFF). The rule for such a byte: it is one malformed unit of its
// own, decoded as the code point U+DC00 + byte, which appendUtf8 writes back as that same byte.
// So a text passes through decoding and encoding unchanged, compares and folds as itself, and
// counts one character per malformed byte; an output that must be valid Unicode (the export's
// XML shows &#65533;, ODBC's UTF-16) replaces the unit by U+FFFD (asValidCodePoint).
namespace vindora::data {

// decodeUtf8 beyond its two common cases.
char32_t decodeUtf8Rest(std::string_view text, std::size_t& pos);

// Decodes the character at pos and moves pos past it (one byte for a malformed unit). ASCII and
// the two-byte characters of Czech and Slovak texts are decoded here, inline.
inline char32_t decodeUtf8(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    if (lead >= 0xC2 && lead <= 0xDF && pos + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[pos + 1]);
        if ((next & 0xC0) == 0x80) {
            pos += 2;
            return (static_cast<char32_t>(lead & 0x1F) << 6) | (next & 0x3F);
        }
    }
    // A copy goes out of line, so that pos itself never has its address taken and stays in a
    // register in the callers' loops.
    std::size_t at = pos;
    const char32_t c = decodeUtf8Rest(text, at);
    pos = at;
    return c;
}
void appendUtf8(std::string& out, char32_t c);

// A malformed byte as decodeUtf8 returns it.
constexpr bool isMalformedByte(char32_t c) {
    return c >= 0xDC80 && c <= 0xDCFF;
}
// The character, or U+FFFD for a malformed byte.
constexpr char32_t asValidCodePoint(char32_t c) {
    return isMalformedByte(c) ? U'\uFFFD' : c;
}

std::u32string toUtf32(std::string_view text);
std::string toUtf8(std::u32string_view text);
// The first n characters of the text (all of it when it is shorter).
std::string leftChars(std::string_view text, std::size_t n);
// The same as a view into the text.
std::string_view leftCharsView(std::string_view text, std::size_t n);

} // namespace vindora::data
