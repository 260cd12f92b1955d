#pragma once

#include "export/ExportDocument.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace vindora::cee {

// The interim file "ExportNE.xml": the document so far and the three trailer lines. A kill at
// any moment leaves it as the last save or the save before left it, never torn: each save
// completes the other of two copies ("ExportNE.xml.<process>-<copy>.tmp") and renames it over
// the file, whose own copy keeps a temporary name for the save after (on Linux the two names
// are swapped in one step). Each save writes only
// what that copy lacks (the document's growth over two saves, then the trailer again), so that
// continuous saving costs in proportion to the document, not to its square. Where the folder
// holds no hard links, the file is written in place, as it then can only be.
class InterimFile {
public:
    explicit InterimFile(std::filesystem::path path);
    ~InterimFile(); // removes the copy that is not the file
    InterimFile(const InterimFile&) = delete;
    InterimFile& operator=(const InterimFile&) = delete;

    void save(const ExportDocument& doc); // FileError on failure

private:
    struct Copy {
        std::filesystem::path temporary; // its name while it is not the file
        std::FILE* file = nullptr;
        std::size_t written = 0; // document bytes in it before the trailer
        bool exists = false;
    };
    // Brings the copy to the document and the trailer; false with errno set on failure.
    bool complete(Copy& copy, const std::filesystem::path& at, const ExportDocument& doc);
    [[noreturn]] void fail(const char* failed, int error, Copy& copy);

    std::filesystem::path m_path;
    Copy m_copies[2];
    int m_named = -1;        // the copy that is the file now
    bool m_inPlace = false;  // no hard links here: the named copy is written in place
    bool m_exchanges = true; // the system swaps two names in one step (Linux)
    std::string m_bytes;     // what a save writes: the new lines and the trailer
};

} // namespace vindora::cee
