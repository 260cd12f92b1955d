#include "app/RegFile.h"

#include "data/Utf8.h"

#include "app/RegistryError.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace vindora::app {

namespace {

// Only A to Z change, whatever the locale: 'K' (75) becomes 75 - 65 + 97 = 107, 'k'. The bytes of
// a multi-byte UTF-8 character pass through unchanged.
char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The sizes are compared first because std::equal is given no end for b and would read past a
// shorter one.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

// Names as the registry compares them: ASCII letters without regard to case.
std::string folded(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        c = asciiLower(c);
    return out;
}

std::string_view trimKey(std::string_view key) {
    while (!key.empty() && key.front() == '\\')
        key.remove_prefix(1);
    while (!key.empty() && key.back() == '\\')
        key.remove_suffix(1);
    return key;
}

std::string_view trim(std::string_view s) {
    // A stray CR (a line ended "\r\r\n") is a blank too: written back with the file's line
    // ending it would read as part of that ending.
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A key or value name holds no line break: the format has no escape for one.
void checkName(std::string_view what, std::string_view name) {
    if (name.find_first_of("\r\n") != std::string_view::npos)
        throw RegistryError(std::string(what) + " registra \"" + std::string(name) +
                            "\" nemôže v súbore registra obsahovať zalomenie riadka");
}

void checkKey(std::string_view key) {
    checkName("Kľúč", key);
    if (trimKey(key).empty())
        throw RegistryError("Kľúč registra \"" + std::string(key) + "\" nemá meno");
}

// The inverse of Parser::quoted: c:\tavrex becomes "c:\\tavrex", and a quote inside the text gets
// a backslash too.
std::string quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// regedit's export: UTF-16 LE after the byte-order mark. nullopt at a unit that is no UTF-16
// (a lone surrogate, an odd last byte), with line the line it stands in.
std::optional<std::string> fromUtf16(std::string_view bytes, int& line) {
    std::string out;
    out.reserve(bytes.size() / 2);
    line = 1;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        if (i + 1 >= bytes.size())
            return std::nullopt;
        char32_t u = static_cast<unsigned char>(bytes[i]) |
                     (static_cast<char32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8);
        if (u >= 0xD800 && u < 0xE000) {
            if (u >= 0xDC00 || i + 3 >= bytes.size())
                return std::nullopt;
            const char32_t lo =
                static_cast<unsigned char>(bytes[i + 2]) |
                (static_cast<char32_t>(static_cast<unsigned char>(bytes[i + 3])) << 8);
            if (lo < 0xDC00 || lo >= 0xE000)
                return std::nullopt;
            u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            i += 2;
        }
        if (u == '\n')
            ++line;
        data::appendUtf8(out, u);
    }
    return out;
}

std::string toUtf16(std::string_view text) {
    std::string out = "\xFF\xFE";
    out.reserve(2 + text.size() * 2);
    const auto unit = [&out](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = data::decodeUtf8(text, pos);
        if (data::isMalformedByte(c))
            throw RegistryError("súbor registra v UTF-16 nemôže obsahovať bajty, ktoré nie sú "
                                "znakmi UTF-8");
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

// Decodes the parts of a value line. It only refers to the caller's file name, which must outlive
// it; parse passes its own parameter and keeps the parser local.
class Parser {
public:
    Parser(const std::string& fileName) : m_fileName(fileName) {}

    [[noreturn]] void fail(int line, const std::string& what) const {
        throw RegistryError("Súbor registra " + m_fileName + " sa nedá prečítať, riadok " +
                            std::to_string(line) + ": " + what);
    }

    // A quoted string starting at s[pos] == '"'; pos ends after the closing quote.
    std::string quoted(std::string_view s, std::size_t& pos, int line) const {
        std::string out;
        // Starts behind the opening quote. In "a\"b" the pair \" yields one quote and reading goes
        // on, so the result is a"b; s must hold the closing quote.
        for (++pos; pos < s.size(); ++pos) {
            char c = s[pos];
            if (c == '"') {
                ++pos;
                return out;
            }
            // regedit escapes only these two; any other backslash is kept as typed, so that a
            // hand-written "c:\tavrex" still means what it says.
            if (c == '\\' && pos + 1 < s.size() && (s[pos + 1] == '\\' || s[pos + 1] == '"'))
                c = s[++pos];
            out += c;
        }
        fail(line, "text v úvodzovkách nie je uzavretý");
    }

    // "hex(2):41,00,42,00,00,00" (REG_EXPAND_SZ) and "hex(1):..." (REG_SZ) hold UTF-16LE text.
    std::optional<std::string> hexText(std::string_view data, int line) const {
        // The digits are checked for each hex type, but only types 1 and 2 are decoded: "hex:zz"
        // is an error, while "hex:01" is accepted and has no text.
        const bool isText = data.starts_with("hex(1):") || data.starts_with("hex(2):");
        const auto colon = data.find(':');
        std::vector<std::uint8_t> bytes;
        std::string_view rest = data.substr(colon + 1);
        while (!rest.empty()) {
            auto comma = rest.find(',');
            std::string_view item = trim(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
            // continuation lines arrive joined by "\n"
            while (!item.empty() && (item.front() == '\n' || item.front() == ' '))
                item.remove_prefix(1);
            if (item.empty() && rest.empty())
                break;
            if (item.size() != 2 || !std::isxdigit(static_cast<unsigned char>(item[0])) ||
                !std::isxdigit(static_cast<unsigned char>(item[1])))
                fail(line, "\"" + std::string(item) + "\" nie je šestnástkový bajt");
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(item), nullptr, 16)));
        }
        if (!isText)
            return std::nullopt;
        std::string out;
        // Two bytes make one unit, low byte first: 41,00 gives 0x0041, "A". A zero unit ends the
        // text, and an odd byte left at the end is ignored.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            std::uint32_t u = bytes[i] | (bytes[i + 1] << 8);
            if (u == 0)
                break;
            // A high surrogate joins the low one behind it: 3D,D8,00,DE gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600. The extra step of i skips the second unit, which would
            // otherwise be decoded again.
            if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
                std::uint32_t lo = bytes[i + 2] | (bytes[i + 3] << 8);
                if (lo >= 0xDC00 && lo < 0xE000) {
                    u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                    i += 2;
                }
            }
            data::appendUtf8(out, u);
        }
        return out;
    }

private:
    const std::string& m_fileName;
};

} // namespace

RegFile RegFile::parse(std::string_view content, const std::string& fileName) {
    RegFile file;
    Parser parser(fileName);
    std::string decoded;
    if (content.starts_with("\xEF\xBB\xBF")) {
        content.remove_prefix(3);
    } else if (content.starts_with("\xFF\xFE")) {
        int line = 1;
        auto text = fromUtf16(content.substr(2), line);
        if (!text)
            parser.fail(line, "súbor v UTF-16 tu nemá platný znak");
        decoded = std::move(*text);
        content = decoded;
        file.m_utf16 = true;
    } else if (content.starts_with("\xFE\xFF")) {
        parser.fail(1, "súbor je v UTF-16 big-endian; súbory registra sa čítajú v UTF-8 alebo "
                       "UTF-16 little-endian");
    }

    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= content.size();) {
        auto nl = content.find('\n', start);
        std::string_view line =
            content.substr(start, nl == std::string_view::npos ? nl : nl - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            if (lines.empty())
                file.m_eol = "\r\n";
        }
        lines.push_back(line);
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }

    bool headerSeen = false;
    Section* section = nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int lineNo = static_cast<int>(i + 1);
        std::string_view line = trim(lines[i]);
        if (line.empty())
            continue;
        if (!headerSeen) {
            if (line != "Windows Registry Editor Version 5.00" && line != "REGEDIT4")
                parser.fail(lineNo, "očakáva sa \"Windows Registry Editor Version 5.00\"");
            file.m_header = std::string(line);
            headerSeen = true;
            continue;
        }
        if (line.front() == ';') {
            if (section)
                section->entries.push_back({true, std::string(line), {}});
            else
                file.m_preamble.emplace_back(line);
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']')
                parser.fail(lineNo, "meno kľúča v zátvorkách nie je uzavreté");
            std::string_view key = line.substr(1, line.size() - 2);
            if (key.starts_with("-")) {
                // a deleted key takes the keys below it along
                std::string_view gone = trimKey(key.substr(1));
                std::erase_if(file.m_sections, [&](const Section& s) {
                    std::string_view k = s.key;
                    return sameName(k, gone) || (k.size() > gone.size() && k[gone.size()] == '\\' &&
                                                 sameName(k.substr(0, gone.size()), gone));
                });
                file.reindexSections();
                section = nullptr;
                continue;
            }
            key = trimKey(key);
            if (key.empty())
                parser.fail(lineNo, "prázdne meno kľúča");
            section = file.findSection(key);
            if (!section)
                section = &file.addSection(key);
            continue;
        }
        if (!section)
            parser.fail(lineNo, "hodnota stojí pred prvým kľúčom");

        std::size_t pos = 0;
        std::string name;
        if (line.front() == '@') {
            name = "@";
            pos = 1;
        } else if (line.front() == '"') {
            name = parser.quoted(line, pos, lineNo);
        } else {
            parser.fail(lineNo, "očakáva sa meno hodnoty v úvodzovkách");
        }
        std::string_view rest = trim(line.substr(pos));
        if (!rest.starts_with("="))
            parser.fail(lineNo, "za menom hodnoty sa očakáva \"=\"");
        rest = trim(rest.substr(1));

        Value value;
        value.name = name;
        if (rest == "-") {
            if (section->find(name)) {
                std::erase_if(section->entries, [&](const Entry& e) {
                    return !e.isComment && sameName(e.value.name, name);
                });
                section->reindex();
            }
            continue;
        }
        if (rest.starts_with("\"")) {
            std::size_t p = 0;
            value.text = parser.quoted(rest, p, lineNo);
            if (!trim(rest.substr(p)).empty())
                parser.fail(lineNo, "neočakávaný text za koncovou úvodzovkou");
            value.raw = std::string(rest);
        } else if (rest.starts_with("dword:")) {
            std::string_view digits = rest.substr(6);
            if (digits.empty() || digits.size() > 8 ||
                !std::all_of(digits.begin(), digits.end(),
                             [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
                parser.fail(lineNo, "\"" + std::string(rest) + "\" nie je hodnota dword");
            value.raw = std::string(rest);
        } else if (rest.starts_with("hex:") || rest.starts_with("hex(")) {
            std::string raw(rest);
            if (rest.starts_with("hex(")) {
                auto close = rest.find("):");
                if (close == std::string_view::npos || close < 5)
                    parser.fail(lineNo, "\"" + std::string(rest) + "\" nie je hodnota hex");
            }
            while (!raw.empty() && raw.back() == '\\') {
                raw.pop_back();
                if (++i >= lines.size() || trim(lines[i]).empty())
                    parser.fail(lineNo, "pokračujúca hodnota hex sa končí predčasne");
                raw += "\n";
                raw += trim(lines[i]);
            }
            value.text = parser.hexText(raw, lineNo);
            value.raw = raw;
        } else {
            parser.fail(lineNo, "údaje hodnoty \"" + name + "\" sa nedajú prečítať");
        }
        if (Entry* old = section->find(name))
            old->value = std::move(value);
        else
            section->add({false, {}, std::move(value)});
    }
    return file;
}

std::string RegFile::serialize() const {
    std::string out = m_header + m_eol;
    for (const auto& c : m_preamble)
        out += c + m_eol;
    for (const auto& s : m_sections) {
        // "[-Name]" would delete the key; a leading backslash, which the reader drops, keeps
        // a name that starts with a minus sign.
        out += m_eol + (s.key.starts_with("-") ? "[\\" : "[") + s.key + "]" + m_eol;
        for (const auto& e : s.entries) {
            if (e.isComment) {
                out += e.comment + m_eol;
                continue;
            }
            out += (e.value.name == "@" ? std::string("@") : quote(e.value.name)) + "=";
            // a continued hex value keeps its line breaks, now with this file's line ending
            for (char c : e.value.raw)
                out += c == '\n' ? "\\" + m_eol + "  " : std::string(1, c);
            out += m_eol;
        }
    }
    return m_utf16 ? toUtf16(out) : out;
}

RegFile::Entry* RegFile::Section::find(std::string_view name) {
    const auto it = values.find(folded(name));
    return it == values.end() ? nullptr : &entries[it->second];
}

void RegFile::Section::add(Entry entry) {
    if (!entry.isComment)
        values.emplace(folded(entry.value.name), entries.size());
    entries.push_back(std::move(entry));
}

void RegFile::Section::reindex() {
    values.clear();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].isComment)
            values.emplace(folded(entries[i].value.name), i);
}

RegFile::Section& RegFile::addSection(std::string_view key) {
    key = trimKey(key);
    m_sectionIndex.emplace(folded(key), m_sections.size());
    m_sections.push_back({std::string(key), {}, {}});
    return m_sections.back();
}

void RegFile::reindexSections() {
    m_sectionIndex.clear();
    for (std::size_t i = 0; i < m_sections.size(); ++i)
        m_sectionIndex.emplace(folded(m_sections[i].key), i);
}

RegFile::Section* RegFile::findSection(std::string_view key) {
    const auto it = m_sectionIndex.find(folded(trimKey(key)));
    return it == m_sectionIndex.end() ? nullptr : &m_sections[it->second];
}

const RegFile::Section* RegFile::findSection(std::string_view key) const {
    return const_cast<RegFile*>(this)->findSection(key);
}

// A section HKEY_CURRENT_USER\A\B makes HKEY_CURRENT_USER\A exist as well, but
// HKEY_CURRENT_USER\AB does not, because a backslash must follow the shorter name.
bool RegFile::hasKey(std::string_view key) const {
    key = trimKey(key);
    if (key.empty())
        return false;
    return std::any_of(m_sections.begin(), m_sections.end(), [&](const Section& s) {
        std::string_view k = s.key;
        return sameName(k, key) || (k.size() > key.size() && k[key.size()] == '\\' &&
                                    sameName(k.substr(0, key.size()), key));
    });
}

void RegFile::checkEncodable(std::string_view text) const {
    if (!m_utf16)
        return;
    for (std::size_t pos = 0; pos < text.size();)
        if (data::isMalformedByte(data::decodeUtf8(text, pos)))
            throw RegistryError("text \"" + std::string(text) +
                                "\" nie je v UTF-8, a tak ho súbor registra v UTF-16 nemôže "
                                "obsahovať");
}

void RegFile::addKey(std::string_view key) {
    checkKey(key);
    checkEncodable(key);
    if (!findSection(key))
        addSection(key);
}

const RegFile::Value* RegFile::findValue(std::string_view key, std::string_view name) const {
    Section* s = const_cast<RegFile*>(this)->findSection(key);
    const Entry* e = s ? s->find(name) : nullptr;
    return e ? &e->value : nullptr;
}

void RegFile::setString(std::string_view key, std::string_view name, std::string_view text) {
    checkKey(key);
    checkName("Hodnota", name);
    if (text.find_first_of("\r\n") != std::string_view::npos)
        throw RegistryError("Hodnota registra \"" + std::string(name) +
                            "\" nemôže v súbore registra obsahovať zalomenie riadka");
    checkEncodable(name);
    checkEncodable(text);
    addKey(key);
    Section* s = findSection(key);
    Value v{std::string(name), std::string(text), quote(text)};
    if (Entry* e = s->find(name)) {
        v.name = e->value.name; // the name keeps the spelling it has
        e->value = std::move(v);
        return;
    }
    s->add({false, {}, std::move(v)});
}

bool RegFile::sameKeysAndValues(const RegFile& other) const {
    // No file holds a key twice, so with equal counts a match for each key of this file leaves
    // none over in the other.
    if (m_sections.size() != other.m_sections.size())
        return false;
    const auto valuesOf = [](const Section& s) {
        std::vector<const Value*> out;
        for (const auto& e : s.entries)
            if (!e.isComment)
                out.push_back(&e.value);
        return out;
    };
    for (const auto& s : m_sections) {
        const Section* o = other.findSection(s.key);
        if (!o || o->key != s.key)
            return false;
        const auto mine = valuesOf(s);
        const auto theirs = valuesOf(*o);
        if (mine.size() != theirs.size())
            return false;
        for (std::size_t i = 0; i < mine.size(); ++i)
            if (mine[i]->name != theirs[i]->name || mine[i]->text != theirs[i]->text ||
                mine[i]->raw != theirs[i]->raw)
                return false;
    }
    return true;
}

} // namespace vindora::app
