#include "export/InterimFile.h"

#include "export/AtomicFile.h"
#include "export/FileIo.h"
#include "export/Windows1250.h"

#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace vindora::cee {

namespace {

const std::string& trailer() {
    static const std::string bytes =
        toWindows1250("</executor>\r\n</CEEDATA>\r\n<software_version>Orlanta - Tavrex2007 "
                      "1.0</software_version>\r\n",
                      Unmappable::CharacterReference);
    return bytes;
}

fs::path temporaryFor(const fs::path& path, int copy) {
#ifdef _WIN32
    const unsigned long pid = static_cast<unsigned long>(_getpid());
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    return path.parent_path() / (path.filename().string() + "." + std::to_string(pid) + "-" +
                                 std::to_string(copy) + ".tmp");
}

// A second name for the file at from; false where the file system has no hard links.
bool linkFile(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
    return CreateHardLinkW(to.c_str(), from.c_str(), nullptr) != 0;
#else
    return ::link(from.c_str(), to.c_str()) == 0;
#endif
}

} // namespace

InterimFile::InterimFile(fs::path path) : m_path(std::move(path)) {
    m_copies[0].temporary = temporaryFor(m_path, 0);
    m_copies[1].temporary = temporaryFor(m_path, 1);
}

InterimFile::~InterimFile() {
    for (int i = 0; i < 2; ++i) {
        Copy& c = m_copies[i];
        if (c.file != nullptr) {
            std::fclose(c.file);
        }
        if (c.exists && i != m_named) {
            std::error_code ec;
            fs::remove(c.temporary, ec);
        }
    }
}

void InterimFile::fail(const char* failed, int error, Copy& copy) {
    if (copy.file != nullptr) {
        std::fclose(copy.file);
        copy.file = nullptr;
    }
    // What the copy holds is unknown now: the next save writes it whole.
    copy.written = 0;
    throw FileError("Súbor \"" + m_path.string() + "\" sa nepodarilo " + failed + ": " +
                    describeSystemError(error));
}

bool InterimFile::complete(Copy& copy, const fs::path& at, const ExportDocument& doc) {
    // A copy never written, or one the document has shrunk below, is written from the start.
    const bool anew = !copy.exists || copy.written == 0 || doc.byteSize() < copy.written;
    if (copy.file == nullptr || anew) {
        if (copy.file != nullptr) {
            std::fclose(copy.file);
        }
        copy.file = openFile(at, anew ? "w+b" : "r+b");
        if (copy.file == nullptr) {
            return false;
        }
        if (anew) {
            keepMode(copy.file, m_path);
            copy.written = 0;
        }
        copy.exists = true;
    }
    // The copy holds the document up to `written` and the trailer: the new lines overwrite the
    // trailer and the trailer follows them, so the copy only ever grows. One write, where the
    // lines are held in memory; those the document spilled are read back in pieces.
    m_bytes.clear();
    bool ok;
    if (doc.appendHeldTo(m_bytes, copy.written)) {
        m_bytes += trailer();
        ok = writeFileAt(copy.file, copy.written, m_bytes);
    } else {
        ok = seekFile(copy.file, copy.written) && doc.writeTo(copy.file, copy.written) &&
             writeBytes(copy.file, trailer().data(), trailer().size()) == trailer().size() &&
             std::fflush(copy.file) == 0;
    }
    if (!ok) {
        return false;
    }
    copy.written = doc.byteSize();
#ifdef _WIN32
    // A file that is open cannot be renamed over, nor renamed, on Windows.
    if (std::fclose(copy.file) != 0) {
        copy.file = nullptr;
        return false;
    }
    copy.file = nullptr;
#endif
    return true;
}

void InterimFile::save(const ExportDocument& doc) {
    if (m_inPlace) {
        Copy& named = m_copies[m_named];
        if (!complete(named, m_path, doc)) {
            fail("zapísať", errno, named);
        }
        return;
    }
    const int next = m_named < 0 ? 0 : 1 - m_named;
    Copy& copy = m_copies[next];
    if (!complete(copy, copy.temporary, doc)) {
        fail(copy.exists ? "zapísať" : "vytvoriť", errno, copy);
    }
#ifdef RENAME_EXCHANGE
    // Where the system swaps two names in one step, the copy takes the file's name and the file
    // the copy's: one call a save.
    if (m_named >= 0 && m_exchanges) {
        if (::renameat2(AT_FDCWD, copy.temporary.c_str(), AT_FDCWD, m_path.c_str(),
                        RENAME_EXCHANGE) == 0) {
            std::swap(copy.temporary, m_copies[m_named].temporary);
            m_named = next;
            return;
        }
        m_exchanges = false; // a file system without it: a link and a rename
    }
#endif
    // The file now named keeps its own temporary name, for the save after this one.
    const bool linked = m_named < 0 || linkFile(m_path, m_copies[m_named].temporary);
    const std::string reason = renameOver(copy.temporary, m_path);
    if (!reason.empty()) {
        if (linked && m_named >= 0) {
            std::error_code ec;
            fs::remove(m_copies[m_named].temporary, ec);
        }
        throw FileError("Súbor \"" + m_path.string() + "\" sa nepodarilo zapísať: " + reason);
    }
    if (!linked) {
        // No second name for a file here: from now on the file is written in place.
        Copy& old = m_copies[m_named];
        if (old.file != nullptr) {
            std::fclose(old.file);
            old.file = nullptr;
        }
        old.exists = false;
        m_inPlace = true;
    }
    m_named = next;
}

} // namespace vindora::cee
