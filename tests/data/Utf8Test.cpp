#include "data/Utf8.h"
#include "data/CaseFold.h"

#include <gtest/gtest.h>

#include <string>

using namespace vindora::data;

// One rule for a byte that is not UTF-8: one malformed unit of its own, U+DC00 + byte, written
// back as the same byte; the text survives decoding, encoding and folding unchanged.
TEST(Utf8, AMalformedByteIsOneUnitThatStandsForItself) {
    struct Case {
        const char* name;
        std::string text;
        std::u32string decoded;
    } cases[] = {
        {"valid", "Kč 𝄞", {U'K', U'č', U' ', U'𝄞'}},
        {"stray continuation", "a\x80z", {U'a', 0xDC80, U'z'}},
        {"truncated at the end", "a\xC4", {U'a', 0xDCC4}},
        {"truncated before a letter", "\xE2\x82z", {0xDCE2, 0xDC82, U'z'}},
        {"overlong", "\xC0\x80", {0xDCC0, 0xDC80}},
        {"encoded surrogate", "\xED\xA0\x80", {0xDCED, 0xDCA0, 0xDC80}},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", {0xDCF4, 0xDC90, 0xDC80, 0xDC80}},
        {"invalid lead", "\xFF", {0xDCFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toUtf32(c.text), c.decoded);
        EXPECT_EQ(toUtf8(toUtf32(c.text)), c.text);
        EXPECT_EQ(leftChars(c.text, c.decoded.size()), c.text);
        for (char32_t d : c.decoded) {
            EXPECT_EQ(asValidCodePoint(d) == U'\uFFFD', isMalformedByte(d));
        }
    }
    EXPECT_EQ(leftChars("a\x80z", 2), "a\x80");
    EXPECT_EQ(foldCase(std::string("\xC0\x80\xC4\x8C")), std::string("\xC0\x80\xC4\x8D"));
}
