/*
 * Turns UTF-8 bytes into code points and back without losing a byte. Decoding moves a position
 * held by the caller through the text; a bad byte comes out as one unit of its own, which the
 * encoder recognises and writes back as that single byte. The whole-string conversions and the
 * prefix cut are loops over these steps.
 */
#include "data/Utf8.h"

namespace vindora::data {

char32_t decodeUtf8Rest(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    ++pos;
    if (lead < 0x80) {
        return lead;
    }
    // lead is at least 0x80 here, so the unit lies in U+DC80 to U+DCFF. pos has already moved by
    // one byte, so each malformed return leaves the bytes after it to be decoded on their own.
    const char32_t malformed = 0xDC00 + lead;
    int length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
        minimum = 0x10000;
    } else {
        return malformed;
    }
    const std::size_t start = pos - 1;
    if (start + length > text.size()) {
        return malformed;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char b = byte(start + i);
        if ((b & 0xC0) != 0x80) {
            return malformed;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // C0 AF gives 0x2F, below the minimum 0x80, so it is refused as overlong. Letting ED B2 80
    // through would yield U+DC80, which appendUtf8 would write as the one byte 80.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return malformed;
    }
    pos = start + length;
    return c;
}

void appendUtf8(std::string& out, char32_t c) {
    // Must be tested first: these units are below 0x10000 and would otherwise go out as three
    // bytes.
    if (isMalformedByte(c)) {
        out += static_cast<char>(c - 0xDC00);
    } else if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u32string toUtf32(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        out += decodeUtf8(text, pos);
    }
    return out;
}

std::string toUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        appendUtf8(out, c);
    }
    return out;
}

// Characters are counted by decoding, so the cut never splits a valid sequence. The view points
// into the caller's buffer.
std::string_view leftCharsView(std::string_view text, std::size_t n) {
    std::size_t pos = 0;
    for (std::size_t count = 0; count < n && pos < text.size(); ++count) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos; // what decodeUtf8 does with an ASCII byte, without the call
        } else {
            decodeUtf8(text, pos);
        }
    }
    return text.substr(0, pos);
}

std::string leftChars(std::string_view text, std::size_t n) {
    return std::string(leftCharsView(text, n));
}

} // namespace vindora::data
