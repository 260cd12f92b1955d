#pragma once

#include "export/Windows1250.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vindora::cee {

// "&" first, so that the entities of the later replacements are not escaped again; the
// apostrophe stays.
std::string escapeXml(std::string_view text);
// "<tag>" + escaped text + "</tag>", the one way an element with text is written.
std::string element(std::string_view tag, std::string_view text);

// A line or tag of the document's own markup, fixed in the program's text: printable ASCII,
// which is the same bytes in Windows-1250 and is never escaped in a tag or a line of markup, so
// it is copied into the document as it is. The check is made when the program is compiled.
class Markup {
public:
    template <std::size_t N> consteval Markup(const char (&text)[N]) : m_text(text, N - 1) {
        for (const char c : m_text) {
            if (c < 0x20 || c > 0x7E) {
                throw "markup is printable ASCII"; // not a constant: the call does not compile
            }
        }
    }
    constexpr std::string_view text() const { return m_text; }
    constexpr std::size_t size() const { return m_text.size(); }

private:
    std::string_view m_text;
};

// A fixed start of element texts, escaped and converted once, so that a text written many times
// is not converted again for every line.
class ElementTextStart {
public:
    explicit ElementTextStart(std::string_view utf8);
    std::string_view bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// The export document: its lines held as the bytes they will be in the file (Windows-1250,
// CR LF after each), in chunks, so that it never needs a copy of itself while it grows. Given a
// spill file, the document moves its older bytes there, so that a document of any size holds
// only a few MiB in memory.
class ExportDocument {
public:
    // A position in the document, to cut it back to.
    struct Mark {
        std::size_t bytes = 0;
        std::size_t lines = 0;
    };

    ExportDocument();

    // Takes a UTF-8 line; a character outside Windows-1250 becomes a character reference and
    // a character that XML forbids is left out.
    void append(std::string_view utf8Line);
    // A line of markup alone, as append() would write it.
    void appendMarkup(Markup line) {
        char* out = lineStart(line.size() + 2);
        lineDone(put(out, line.text()));
    }
    // The line before + the number's decimal digits + after, as append() would write it.
    void appendNumberLine(Markup before, std::int64_t number, Markup after) {
        // Twenty characters hold any 64-bit number with its sign; digits need no conversion.
        char* out = put(lineStart(before.size() + 20 + after.size() + 2), before.text());
        lineDone(put(putDigits(out, number), after.text()));
    }
    // The line "<tag>" + escaped text + "</tag>", as element() makes it.
    void appendElement(Markup tag, std::string_view text) {
        char* out = lineStart(2 * tag.size() + 5 + maxTextBytes(text.size()) + 2);
        out = writeText(putStartTag(out, tag), text);
        lineDone(putEndTag(out, tag));
    }
    // The same with the text given in pieces, written one after another, so that a text made
    // of a fixed start and a value needs no string of its own; every piece but the last ends
    // on a whole character.
    void appendElement(Markup tag, std::initializer_list<std::string_view> text);
    // The same with a text made of a converted start and a value.
    void appendElement(Markup tag, const ElementTextStart& start, std::string_view text) {
        char* out =
            lineStart(2 * tag.size() + 5 + start.bytes().size() + maxTextBytes(text.size()) + 2);
        out = writeText(put(putStartTag(out, tag), start.bytes()), text);
        lineDone(putEndTag(out, tag));
    }
    std::size_t lineCount() const { return m_lines; }
    std::size_t byteSize() const { return m_bytes; }
    Mark mark() const { return {m_bytes, m_lines}; }
    // Only back to a mark taken after the last spill().
    void truncate(Mark m);

    // The file (opened for update, empty) that takes the document's older bytes; the export
    // run passes the temporary file of the export file, which thereby fills as the run goes.
    void spillTo(std::FILE* file);
    // Moves the bytes held in memory to the spill file once they are many; called where no
    // cut back to an earlier mark can follow. A failed write keeps the bytes in memory and
    // ends spilling.
    void spill();
    std::size_t spilledBytes() const { return m_spilled; }
    // Told after every spill how many bytes and lines of the document are in the spill file
    // (written to the file itself, not only to its stream buffer), for a reader of the file.
    void onSpilled(std::function<void(std::size_t bytes, std::size_t lines)> spilled) {
        m_onSpilled = std::move(spilled);
    }

    // The bytes from offset `from` to the end, written to the stream (spilled ones read back);
    // false when a read or write fails (errno tells why).
    bool writeTo(std::FILE* out, std::size_t from = 0) const;
    // The bytes from offset `from` to the end appended to out, when none of them is spilled;
    // false, appending nothing, when some are.
    bool appendHeldTo(std::string& out, std::size_t from) const;
    // The bytes from offset `from` up to `to` (at most the end) appended to out, spilled ones
    // read back; false, appending nothing, when a read fails.
    bool appendRangeTo(std::string& out, std::size_t from, std::size_t to) const;
    // The bytes held in memory, those from spilledBytes() on, in order; valid while the
    // document is not changed.
    std::vector<std::string_view> heldPieces() const;
    // Every line as UTF-8, without its line end.
    std::vector<std::string> lines() const;
    std::string bytes() const;

private:
    // A block of bytes filled from its start. It never moves or grows, so that a line is
    // converted straight into it: a line goes whole into one chunk.
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::size_t capacity = 0;
    };

    // Where a line of at most mostBytes bytes (its line end included) is written: the end of
    // the last chunk, or a new chunk when that one cannot take it.
    char* lineStart(std::size_t mostBytes) {
        if (m_chunks.empty() || m_chunks.back().size + mostBytes > m_chunks.back().capacity) {
            return newChunk(mostBytes);
        }
        Chunk& chunk = m_chunks.back();
        return chunk.bytes.get() + chunk.size;
    }
    char* newChunk(std::size_t mostBytes);
    // Hands take(bytes, size) the bytes held in memory from offset `from` on (none before the
    // spilled ones), chunk by chunk; false as soon as take returns false.
    template <class Take> bool eachHeld(std::size_t from, const Take& take) const;
    void lineDone(char* end) {
        *end++ = '\r';
        *end++ = '\n';
        Chunk& chunk = m_chunks.back();
        const auto size = static_cast<std::size_t>(end - chunk.bytes.get());
        m_bytes += size - chunk.size;
        chunk.size = size;
        ++m_lines;
    }

    static char* put(char* out, std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }
    // The number's decimal digits, as std::to_chars writes them, each put straight into place.
    static char* putDigits(char* out, std::int64_t number) {
        auto magnitude = static_cast<std::uint64_t>(number);
        if (number < 0) {
            *out++ = '-';
            magnitude = 0 - magnitude;
        }
        std::size_t digits = 1;
        for (std::uint64_t rest = magnitude; rest >= 10; rest /= 10) {
            ++digits;
        }
        char* const end = out + digits;
        char* at = end;
        do {
            *--at = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        return end;
    }
    static char* putStartTag(char* out, Markup tag) {
        *out++ = '<';
        out = put(out, tag.text());
        *out++ = '>';
        return out;
    }
    static char* putEndTag(char* out, Markup tag) {
        *out++ = '<';
        *out++ = '/';
        out = put(out, tag.text());
        *out++ = '>';
        return out;
    }
    // An element's text: escaped, a character outside Windows-1250 as a reference.
    static constexpr std::size_t maxTextBytes(std::size_t utf8Bytes) {
        return maxWindows1250Bytes(utf8Bytes, Unmappable::CharacterReference, true);
    }
    static char* writeText(char* out, std::string_view utf8) {
        return writeWindows1250(out, utf8, Unmappable::CharacterReference, true);
    }

    // The spilled bytes from `from` up to `to` (at most the spilled ones) appended to out, the
    // spill's position left at its end; false, appending nothing, when the read fails.
    bool readSpilled(std::size_t from, std::size_t to, std::string& out) const;

    std::vector<Chunk> m_chunks; // the bytes from m_spilled on
    std::size_t m_bytes = 0;
    std::size_t m_lines = 0;
    std::FILE* m_spill = nullptr;
    std::size_t m_spilled = 0;
    bool m_spillBroken = false;
    std::function<void(std::size_t, std::size_t)> m_onSpilled;
};

} // namespace vindora::cee
