#pragma once

#include <string>
#include <string_view>

namespace vindora::cee {

// Where the export cuts a text to N characters it counts characters, not bytes.

// Decodes one character at pos and advances pos; a malformed sequence reads as U+FFFD and
// consumes one byte.
char32_t decodeUtf8(std::string_view text, std::size_t& pos);
void appendUtf8(std::string& out, char32_t c);
std::u32string toUtf32(std::string_view text);
std::string toUtf8(std::u32string_view text);
// The first n characters of the text (all of it when it is shorter).
std::string leftChars(std::string_view text, std::size_t n);

} // namespace vindora::cee
