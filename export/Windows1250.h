#pragma once

#include <string>
#include <string_view>

namespace vindora::cee {

// What becomes of a character that Windows-1250 cannot hold.
enum class Unmappable {
    CharacterReference, // "&#1078;" (export and interim files); XML-forbidden controls dropped
    QuestionMark,       // "?" (Vindora.log)
};

// UTF-8 text to Windows-1250 bytes. The only place where those bytes are made.
std::string toWindows1250(std::string_view utf8, Unmappable mode);
// The same, appended to out; with escapeMarkup, "&", "<", ">" and '"' become their entities on
// the way (before any character reference is made, so that a reference is never escaped).
void appendWindows1250(std::string& out, std::string_view utf8, Unmappable mode,
                       bool escapeMarkup = false);
// Windows-1250 bytes to UTF-8 text.
std::string fromWindows1250(std::string_view bytes);

} // namespace vindora::cee
