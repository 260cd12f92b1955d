#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vindora::data {

// Unicode simple case folding, so that texts compare as Jet compares them: letter case ignored
// for every letter (Č = č, Σ = σ), diacritics kept (a <> á).
char32_t foldCase(char32_t c);
// The folded form of a UTF-8 text; bytes that are not valid UTF-8 are kept as they are
// (data/Utf8.h).
std::string foldCase(std::string_view utf8);
// The same into out (which utf8 must not view), in place of what it held: a text folded again
// and again keeps its storage.
void foldCase(std::string_view utf8, std::string& out);
std::u32string foldedCodePoints(std::string_view utf8);
// The folded code points of utf8 appended to out.
void appendFoldedCodePoints(std::string_view utf8, std::u32string& out);
// A hash of the folded form of a text, without making it (equal folded texts, equal hashes).
std::uint64_t foldedHash(std::string_view utf8);
// Whether two texts are equal with the letter case of ASCII letters ignored (keywords, names).
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
// Orders two texts as Jet's general sort order does: by their folded letters with diacritics
// set aside (Č with C), then by the diacritics; 0 exactly when the folded texts are equal.
int compareFolded(std::string_view a, std::string_view b);

} // namespace vindora::data
