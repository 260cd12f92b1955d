#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vindora::cee {

// What becomes of a character that Windows-1250 cannot hold.
enum class Unmappable {
    CharacterReference, // "&#1078;" (export and interim files); XML-forbidden controls dropped
    QuestionMark,       // "?" (Vindora.log)
};

// The most bytes n bytes of UTF-8 can become: a malformed byte grows to "&#65533;", a markup
// character to "&quot;"; with question marks and no markup a character is one byte at most.
constexpr std::size_t maxWindows1250Bytes(std::size_t n, Unmappable mode, bool escapeMarkup) {
    return n * (mode == Unmappable::CharacterReference ? 8 : escapeMarkup ? 6 : 1);
}

// UTF-8 text to Windows-1250 bytes. The only place where those bytes are made.
std::string toWindows1250(std::string_view utf8, Unmappable mode);
// The same, appended to out; with escapeMarkup, "&", "<", ">" and '"' become their entities on
// the way (before any character reference is made, so that a reference is never escaped).
void appendWindows1250(std::string& out, std::string_view utf8, Unmappable mode,
                       bool escapeMarkup = false);
// As appendWindows1250, into out, which has room for maxWindows1250Bytes(utf8.size(), ...)
// bytes; returns the end of what it wrote. For a writer that keeps its own buffer.
char* writeWindows1250(char* out, std::string_view utf8, Unmappable mode, bool escapeMarkup);
// Windows-1250 bytes to UTF-8 text.
std::string fromWindows1250(std::string_view bytes);
// Whether the code page gives the byte a character (five bytes of its upper half it leaves unset).
bool definedInWindows1250(unsigned char byte);

} // namespace vindora::cee
