#pragma once

#include <string>
#include <string_view>

namespace vindora::data {

// Unicode simple case folding, so that texts compare as Jet compares them: letter case ignored
// for every letter (Č = č, Σ = σ), diacritics kept (a <> á).
char32_t foldCase(char32_t c);
// The folded form of a UTF-8 text; bytes that are not valid UTF-8 are kept as they are.
std::string foldCase(std::string_view utf8);
std::u32string foldedCodePoints(std::string_view utf8);
std::u32string toCodePoints(std::string_view utf8);
void appendUtf8(std::string& out, char32_t c);

} // namespace vindora::data
