/*
 * Builds a Windows-1250 text of CR LF lines in memory chunks and moves its older bytes to a spill
 * file as it grows. Writers reserve worst-case room through lineStart, convert straight into the
 * chunk and let lineDone count the bytes really used. Offsets run over the whole document: those
 * below m_spilled lie in the spill file, the others in m_chunks, and the reading methods join the
 * two parts. A mark that may still be cut back to must not have a spill after it.
 */
#include "export/ExportDocument.h"

#include "export/FileIo.h"
#include "export/Windows1250.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vindora::cee {

namespace {
constexpr std::size_t kChunkSize = std::size_t{1} << 20;
// Held bytes stay in memory below 2 MiB, so a spill writes at least that much at once.
constexpr std::size_t kSpillSize = 2 * kChunkSize;
} // namespace

std::string escapeXml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the ampersand of an entity just written is not seen again: a <
    // becomes &lt;, while the text &lt; becomes &amp;lt;.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string element(std::string_view tag, std::string_view text) {
    std::string out;
    // The 5 counts the two angle brackets of the start tag and the three characters around the
    // name in the end tag; entities can make the text longer than this.
    out.reserve(2 * tag.size() + text.size() + 5);
    out += '<';
    out += tag;
    out += '>';
    out += escapeXml(text);
    out += "</";
    out += tag;
    out += '>';
    return out;
}

ElementTextStart::ElementTextStart(std::string_view utf8) {
    appendWindows1250(m_bytes, utf8, Unmappable::CharacterReference, true);
}

ExportDocument::ExportDocument() = default;

// A line longer than 1 MiB gets a chunk of its own size, so it still lies in one piece. The buffer
// starts uninitialised; only its first size bytes may be read.
char* ExportDocument::newChunk(std::size_t mostBytes) {
    const std::size_t capacity = std::max(kChunkSize, mostBytes);
    m_chunks.push_back(Chunk{std::make_unique_for_overwrite<char[]>(capacity), 0, capacity});
    return m_chunks.back().bytes.get();
}

void ExportDocument::append(std::string_view utf8Line) {
    char* out =
        lineStart(maxWindows1250Bytes(utf8Line.size(), Unmappable::CharacterReference, false) + 2);
    // The last argument turns escaping off, so markup in the line stays markup and its text must
    // come already escaped, as element() makes it.
    lineDone(writeWindows1250(out, utf8Line, Unmappable::CharacterReference, false));
}

void ExportDocument::appendElement(Markup tag, std::initializer_list<std::string_view> text) {
    std::size_t textBytes = 0;
    for (const std::string_view piece : text) {
        textBytes += piece.size();
    }
    char* out = putStartTag(lineStart(2 * tag.size() + 5 + maxTextBytes(textBytes) + 2), tag);
    for (const std::string_view piece : text) {
        out = writeText(out, piece);
    }
    lineDone(putEndTag(out, tag));
}

void ExportDocument::truncate(Mark m) {
    if (m.bytes >= m_bytes) {
        return;
    }
    if (m.bytes < m_spilled) {
        throw std::logic_error("export document cut back behind its spilled bytes");
    }
    // kept is the offset at which chunk i starts. With nothing spilled, chunks of 100 and 50 bytes
    // and a mark at 120, the first stays whole and the second shrinks to 20; a mark at 100 drops
    // the second.
    std::size_t kept = m_spilled;
    std::size_t i = 0;
    while (i < m_chunks.size() && kept + m_chunks[i].size <= m.bytes) {
        kept += m_chunks[i].size;
        ++i;
    }
    if (i < m_chunks.size()) {
        m_chunks[i].size = m.bytes - kept;
        m_chunks.resize(m_chunks[i].size == 0 ? i : i + 1);
    }
    m_bytes = m.bytes;
    m_lines = m.lines;
}

void ExportDocument::spillTo(std::FILE* file) {
    m_spill = file;
}

void ExportDocument::spill() {
    if (m_spill == nullptr || m_spillBroken || m_bytes - m_spilled < kSpillSize) {
        return;
    }
    // The file's position stays at its end between spills; a read-back moves it and returns.
    for (const Chunk& chunk : m_chunks) {
        if (writeBytes(m_spill, chunk.bytes.get(), chunk.size) != chunk.size) {
            // What was spilled before stays readable; the rest stays here, and whoever
            // completes the file writes on from spilledBytes().
            m_spillBroken = true;
            return;
        }
    }
    // A reader told of the spill may open these bytes through the file itself, so they must leave
    // the stream buffer before the callback runs.
    if (m_onSpilled && std::fflush(m_spill) != 0) {
        m_spillBroken = true;
        return;
    }
    // Moved on after the whole write succeeded, and before the callback, which thus sees a
    // consistent document.
    m_spilled = m_bytes;
    m_chunks.clear();
    if (m_onSpilled) {
        m_onSpilled(m_spilled, m_lines);
    }
    // The disk writes the spilled bytes while the run goes on: the save at its end then waits
    // for the last of them only.
    startWriteBack(m_spill);
}

bool ExportDocument::readSpilled(std::size_t from, std::size_t to, std::string& out) const {
    to = std::min(to, m_spilled);
    if (from >= to) {
        return true;
    }
    const std::size_t start = out.size();
    out.resize(start + (to - from));
    const bool read = std::fflush(m_spill) == 0 && seekFile(m_spill, from) &&
                      std::fread(out.data() + start, 1, to - from, m_spill) == to - from;
    // The seek back comes first in the condition so that it runs after a failed read too: the next
    // spill writes at the file's current position.
    if (!seekFile(m_spill, m_spilled) || !read) {
        out.resize(start);
        return false;
    }
    return true;
}

template <class Take> bool ExportDocument::eachHeld(std::size_t from, const Take& take) const {
    std::size_t offset = m_spilled;
    for (const Chunk& chunk : m_chunks) {
        if (offset + chunk.size > from) {
            // With 1000 bytes spilled and chunks of 100 and 50, from = 1030 skips 30 bytes of the
            // first chunk and none of the second.
            const std::size_t skip = from > offset ? from - offset : 0;
            if (!take(chunk.bytes.get() + skip, chunk.size - skip)) {
                return false;
            }
        }
        offset += chunk.size;
    }
    return true;
}

bool ExportDocument::writeTo(std::FILE* out, std::size_t from) const {
    if (from < m_spilled) {
        // Read back in pieces, so that a large read-back costs no large buffer.
        for (std::size_t at = from; at < m_spilled; at += kChunkSize) {
            std::string piece;
            if (!readSpilled(at, at + kChunkSize, piece) ||
                writeBytes(out, piece.data(), piece.size()) != piece.size()) {
                return false;
            }
        }
    }
    return eachHeld(
        from, [&](const char* bytes, std::size_t n) { return writeBytes(out, bytes, n) == n; });
}

bool ExportDocument::appendHeldTo(std::string& out, std::size_t from) const {
    return from >= m_spilled && eachHeld(from, [&](const char* bytes, std::size_t n) {
               out.append(bytes, n);
               return true;
           });
}

bool ExportDocument::appendRangeTo(std::string& out, std::size_t from, std::size_t to) const {
    to = std::min(to, m_bytes);
    if (from >= to) {
        return true;
    }
    if (from < m_spilled) {
        if (!readSpilled(from, to, out)) {
            return false;
        }
        // When the range ends within the spilled bytes, this makes from equal to to and the held
        // part is passed over.
        from = std::min(to, m_spilled);
    }
    if (from < to) {
        eachHeld(from, [&](const char* bytes, std::size_t n) {
            const std::size_t take = std::min(n, to - from);
            out.append(bytes, take);
            // Advances the outer from; eachHeld works on its own copy, so its skipping is not
            // disturbed. Its false result here just means the range is complete.
            from += take;
            return from < to;
        });
    }
    return true;
}

std::vector<std::string_view> ExportDocument::heldPieces() const {
    std::vector<std::string_view> pieces;
    eachHeld(m_spilled, [&](const char* bytes, std::size_t n) {
        pieces.emplace_back(bytes, n);
        return true;
    });
    return pieces;
}

std::string ExportDocument::bytes() const {
    std::string all;
    all.reserve(m_bytes);
    if (!readSpilled(0, m_spilled, all)) {
        throw std::runtime_error("export document: the spilled bytes cannot be read back");
    }
    for (const Chunk& chunk : m_chunks) {
        all.append(chunk.bytes.get(), chunk.size);
    }
    return all;
}

std::vector<std::string> ExportDocument::lines() const {
    std::vector<std::string> result;
    const std::string all = bytes();
    std::size_t start = 0;
    while (start < all.size()) {
        // lineDone ends the last line with CR LF as well, so an end is found for it too.
        const std::size_t end = all.find("\r\n", start);
        result.push_back(fromWindows1250(std::string_view(all).substr(start, end - start)));
        start = end + 2;
    }
    return result;
}

} // namespace vindora::cee
