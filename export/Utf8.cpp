/*
 * Converts between UTF-8 and code points, and cuts text by characters. Reading goes through
 * decodeUtf8, which moves the caller's position by at least one byte each time, so the loops over
 * a text end even on malformed input.
 */
#include "export/Utf8.h"

#include "data/CaseFold.h"

namespace vindora::cee {

// The caller must pass pos below text.size(), as the lead byte is read unchecked.
char32_t decodeUtf8(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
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
        ++pos;
        return U'\uFFFD';
    }
    if (pos + length > text.size()) {
        ++pos;
        return U'\uFFFD';
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return U'\uFFFD';
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past the Unicode range: C0 AF yields 0x2F,
    // below the minimum 0x80, so each of its two bytes reads as U+FFFD.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return U'\uFFFD';
    }
    pos += length;
    return c;
}

void appendUtf8(std::string& out, char32_t c) {
    data::appendUtf8(out, c);
}

std::u32string toUtf32(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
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

std::string leftChars(std::string_view text, std::size_t n) {
    std::size_t pos = 0;
    // Decodes only to find the cut: malformed bytes count as one character each and are copied
    // unchanged.
    for (std::size_t count = 0; count < n && pos < text.size(); ++count) {
        decodeUtf8(text, pos);
    }
    return std::string(text.substr(0, pos));
}

} // namespace vindora::cee
