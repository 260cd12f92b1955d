/*
 * Decodes a value one character at a time and copies, blanks or replaces each.
 */
#include "data/ExportLog.h"

#include "data/Utf8.h"

namespace vindora {

std::string logValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
        // decodeUtf8 advances i, so start keeps where the character's bytes begin for the copy
        // below.
        const std::size_t start = i;
        const char32_t c = data::decodeUtf8(value, i);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            out += ' ';
        } else if (data::isMalformedByte(c)) {
            out += "\xEF\xBF\xBD"; // U+FFFD
        } else {
            out.append(value.substr(start, i - start));
        }
    }
    return out;
}

} // namespace vindora
