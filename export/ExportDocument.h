#pragma once

#include <cstddef>
#include <cstdio>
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
    // The line "<tag>" + escaped text + "</tag>", as element() makes it.
    void appendElement(std::string_view tag, std::string_view text);
    // The same with the text given in pieces, written one after another, so that a text made
    // of a fixed start and a value needs no string of its own; every piece but the last ends
    // on a whole character.
    void appendElement(std::string_view tag, std::initializer_list<std::string_view> text);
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

    // The bytes from offset `from` to the end, written to the stream (spilled ones read back);
    // false when a read or write fails (errno tells why).
    bool writeTo(std::FILE* out, std::size_t from = 0) const;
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

    char* lineStart(std::size_t mostBytes);
    void lineDone(char* end);

    bool readSpilled(std::size_t from, std::string& out) const;

    std::vector<Chunk> m_chunks; // the bytes from m_spilled on
    std::size_t m_bytes = 0;
    std::size_t m_lines = 0;
    std::FILE* m_spill = nullptr;
    std::size_t m_spilled = 0;
    bool m_spillBroken = false;
};

} // namespace vindora::cee
