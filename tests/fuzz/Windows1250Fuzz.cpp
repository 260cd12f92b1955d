// The Windows-1250 writer with XML escaping: what it writes, decoded (bytes, entities and
// character references), is the text's XML characters, and holds no raw "<", ">", '"' or
// character that XML forbids. The log's form holds one byte per character.
#include "data/Utf8.h"
#include "export/Windows1250.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace vindora::cee;
using vindora::data::asValidCodePoint;
using vindora::data::toUtf32;

namespace {

bool xmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The characters an XML reader would see in the written text.
std::u32string readBack(std::string_view written) {
    const std::u32string text = toUtf32(fromWindows1250(written));
    std::u32string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'<' || c == U'>' || c == U'"' || !xmlChar(c))
            std::abort();
        if (c != U'&') {
            out += c;
            continue;
        }
        const auto end = text.find(U';', i);
        if (end == std::u32string::npos)
            std::abort();
        const std::u32string name = text.substr(i + 1, end - i - 1);
        if (name == U"amp") {
            out += U'&';
        } else if (name == U"lt") {
            out += U'<';
        } else if (name == U"gt") {
            out += U'>';
        } else if (name == U"quot") {
            out += U'"';
        } else if (name.size() > 1 && name[0] == U'#') {
            char32_t v = 0;
            for (std::size_t k = 1; k < name.size(); ++k) {
                if (name[k] < U'0' || name[k] > U'9' || v > 0x10FFFF)
                    std::abort();
                v = v * 10 + (name[k] - U'0');
            }
            if (!xmlChar(v))
                std::abort();
            out += v;
        } else {
            std::abort();
        }
        i = end;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::u32string expected;
    // a byte that is not UTF-8 is written as U+FFFD
    for (char32_t c : toUtf32(input))
        if (xmlChar(asValidCodePoint(c)))
            expected += asValidCodePoint(c);

    std::string written;
    appendWindows1250(written, input, Unmappable::CharacterReference, true);
    if (readBack(written) != expected)
        std::abort();

    // The log's form: a character the code page lacks is one "?".
    const std::string log = toWindows1250(input, Unmappable::QuestionMark);
    if (log.size() != toUtf32(input).size())
        std::abort();
    return 0;
}
