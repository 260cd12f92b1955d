#include "export/InterimFile.h"

#include "export/AtomicFile.h"
#include "export/Windows1250.h"

#include <cerrno>

namespace vindora::cee {

InterimFile::InterimFile(std::filesystem::path path) : m_path(std::move(path)) {}

InterimFile::~InterimFile() {
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
}

void InterimFile::save(const ExportDocument& doc) {
    static const std::string trailer =
        toWindows1250("</executor>\r\n</CEEDATA>\r\n<software_version>Orlanta - Tavrex2007 "
                      "1.0</software_version>\r\n",
                      Unmappable::CharacterReference);
    if (m_file != nullptr && doc.byteSize() < m_written) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (m_file == nullptr) {
        m_file = openFile(m_path, "wb");
        if (m_file == nullptr) {
            throw FileError("Súbor \"" + m_path.string() +
                            "\" sa nepodarilo vytvoriť: " + describeSystemError(errno));
        }
        m_written = 0;
    }
    // The file holds the document up to m_written and the trailer: the new lines overwrite the
    // trailer and the trailer follows them, so the file only ever grows.
    // One write a case: the lines held in memory and the trailer together. Lines the document
    // has spilled meanwhile (a file made anew) are read back in pieces.
    m_bytes.clear();
    bool ok;
    if (doc.appendHeldTo(m_bytes, m_written)) {
        m_bytes += trailer;
        ok = writeFileAt(m_file, m_written, m_bytes);
    } else {
        ok = seekFile(m_file, m_written) && doc.writeTo(m_file, m_written) &&
             std::fwrite(trailer.data(), 1, trailer.size(), m_file) == trailer.size() &&
             std::fflush(m_file) == 0;
    }
    if (!ok) {
        const int error = errno;
        std::fclose(m_file);
        m_file = nullptr;
        throw FileError("Súbor \"" + m_path.string() +
                        "\" sa nepodarilo zapísať: " + describeSystemError(error));
    }
    m_written = doc.byteSize();
}

} // namespace vindora::cee
