#pragma once

#include "export/ExportDocument.h"

#include <cstdio>
#include <filesystem>

namespace vindora::cee {

// The interim file "ExportNE.xml": the document so far and the three trailer lines. Each save
// writes only what the document gained since the last one, then the trailer again, so that
// continuous saving costs in proportion to the document, not to its square.
class InterimFile {
public:
    explicit InterimFile(std::filesystem::path path);
    ~InterimFile();
    InterimFile(const InterimFile&) = delete;
    InterimFile& operator=(const InterimFile&) = delete;

    void save(const ExportDocument& doc); // FileError on failure

private:
    std::filesystem::path m_path;
    std::FILE* m_file = nullptr;
    std::size_t m_written = 0; // document bytes in the file before the trailer
    std::string m_bytes;       // what a save writes: the new lines and the trailer
};

} // namespace vindora::cee
