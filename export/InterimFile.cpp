#include "export/InterimFile.h"

#include "export/AtomicFile.h"
#include "export/FileIo.h"
#include "export/Windows1250.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace vindora::cee {

namespace {

// The bytes the run may hand over before it waits for the writer to take them, and those the
// writer keeps for the copy that is behind: a save that hands over more (the first one of a
// large document) goes in pieces, and a copy that lacks more reads it from the file.
constexpr std::size_t kMostHanded = std::size_t{1} << 20;
constexpr std::size_t kMostKept = std::size_t{1} << 20;

const std::string& trailer() {
    static const std::string bytes =
        toWindows1250("</executor>\r\n</CEEDATA>\r\n<software_version>Orlanta - Tavrex2007 "
                      "1.0</software_version>\r\n",
                      Unmappable::CharacterReference);
    return bytes;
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
    m_copies[0].temporary = AtomicFile::temporaryName(m_path, 0);
    m_copies[1].temporary = AtomicFile::temporaryName(m_path, 1);
}

InterimFile::~InterimFile() {
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_writer.joinable()) {
        m_writer.join();
    }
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

void InterimFile::save(const ExportDocument& doc) {
    std::unique_lock lock(m_mutex);
    if (!m_writer.joinable()) {
        m_stop = false;
        m_writer = std::thread([this] { writerLoop(); });
    }
    const std::string earlier = takeFailure();
    if (m_resend) {
        // The failed copy's bytes are unknown now, and the writer no longer holds them all.
        m_resend = false;
        m_handed.clear();
        m_handedUpTo = 0;
        m_fromStart = true;
    }
    handOver(lock, doc);
    if (!earlier.empty()) {
        m_waitForOutcome = true;
        throw FileError(earlier);
    }
    // The first save, and the one after a failure, wait for their own outcome: a file that
    // cannot be saved at all fails every case it would have failed, as when each save waited.
    if (m_waitForOutcome) {
        waitUntilSaved(lock);
        const std::string failure = takeFailure();
        if (!failure.empty()) {
            throw FileError(failure);
        }
        m_waitForOutcome = false;
    }
}

void InterimFile::finish() {
    std::unique_lock lock(m_mutex);
    if (m_writer.joinable()) {
        m_stop = true;
        m_wake.notify_one();
        lock.unlock();
        m_writer.join(); // it saves what it was handed before it ends
        lock.lock();
    }
    m_waitForOutcome = true;
    const std::string failure = takeFailure();
    if (!failure.empty()) {
        throw FileError(failure);
    }
}

void InterimFile::handOver(std::unique_lock<std::mutex>& lock, const ExportDocument& doc) {
    const std::size_t size = doc.byteSize();
    while (m_handedUpTo < size) {
        m_room.wait(lock, [&] { return m_handed.size() < kMostHanded; });
        const std::size_t n = std::min(size - m_handedUpTo, kMostHanded - m_handed.size());
        if (!doc.appendRangeTo(m_handed, m_handedUpTo, m_handedUpTo + n)) {
            failFile("zapísať", m_path, errno);
        }
        m_handedUpTo += n;
        if (m_waiting) {
            m_wake.notify_one();
        }
    }
    m_stateDue = true;
    if (m_waiting) {
        m_wake.notify_one();
    }
}

void InterimFile::waitUntilSaved(std::unique_lock<std::mutex>& lock) {
    m_saved.wait(lock, [&] { return !m_busy && m_handed.empty() && !m_stateDue; });
}

std::string InterimFile::takeFailure() {
    return std::exchange(m_failure, std::string());
}

void InterimFile::writerLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_waiting = true;
        m_wake.wait(lock, [&] { return m_stop || !m_handed.empty() || m_stateDue; });
        m_waiting = false;
        if (m_handed.empty() && !m_stateDue) {
            return; // stopped, with everything handed over saved
        }
        m_taken.swap(m_handed); // m_handed keeps the buffer taken last time, emptied
        const bool fromStart = std::exchange(m_fromStart, false);
        const bool stateDue = std::exchange(m_stateDue, false);
        m_busy = true;
        lock.unlock();
        m_room.notify_one();
        std::string failure;
        try {
            take(fromStart, stateDue);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        lock.lock();
        m_busy = false;
        if (!failure.empty()) {
            m_failure = std::move(failure);
            m_resend = true;
        }
        if (m_handed.empty() && !m_stateDue) {
            m_saved.notify_one();
        }
    }
}

void InterimFile::take(bool fromStart, bool stateDue) {
    if (fromStart) {
        m_kept.clear();
        m_keptFrom = 0;
    }
    m_kept += m_taken;
    m_taken.clear();
    if (stateDue) {
        saveState();
        return;
    }
    // A large hand-over in pieces: each goes into the copy being completed at once, so that
    // the writer does not hold it all.
    if (m_kept.size() > kMostKept) {
        Copy& copy = m_inPlace ? m_copies[m_named] : m_copies[m_named < 0 ? 0 : 1 - m_named];
        if (!bringUp(copy, m_inPlace ? m_path : copy.temporary, false)) {
            fail(copy.exists ? "zapísať" : "vytvoriť", errno, copy);
        }
        m_keptFrom += m_kept.size();
        m_kept.clear();
    }
}

void InterimFile::fail(const char* failed, int error, Copy& copy) {
    if (copy.file != nullptr) {
        std::fclose(copy.file);
        copy.file = nullptr;
    }
    // What the copy holds is unknown now: the next save writes it whole.
    copy.written = 0;
    failFile(failed, m_path, error);
}

bool InterimFile::bringUp(Copy& copy, const fs::path& at, bool withTrailer) {
    const std::size_t end = m_keptFrom + m_kept.size();
    // A copy never written, or one the document has shrunk below, is written from the start.
    const bool anew = !copy.exists || copy.written == 0 || end < copy.written;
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
    if (copy.written < m_keptFrom && !fillFromFile(copy, m_keptFrom)) {
        return false;
    }
    // The copy holds the document up to `written` and the trailer: the new bytes overwrite the
    // trailer and the trailer follows them, so the copy only ever grows. One write.
    const std::size_t kept = m_kept.size();
    if (withTrailer) {
        m_kept += trailer();
    }
    const bool ok = writeFileAt(copy.file, copy.written,
                                std::string_view(m_kept).substr(copy.written - m_keptFrom));
    m_kept.resize(kept);
    if (!ok) {
        return false;
    }
    copy.written = end;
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

// The bytes the copy lacks below upTo, read from the file, which holds them: the writer keeps
// only the last few in memory.
bool InterimFile::fillFromFile(Copy& copy, std::size_t upTo) {
    if (m_named < 0 || &m_copies[m_named] == &copy || m_copies[m_named].written < upTo) {
        errno = EIO; // nowhere to read them from: the next save hands the document over whole
        return false;
    }
    std::FILE* from = openFile(m_path, "rb");
    if (from == nullptr) {
        return false;
    }
    std::string piece;
    bool ok = true;
    while (ok && copy.written < upTo) {
        piece.resize(std::min(kMostKept, upTo - copy.written));
        errno = 0;
        ok = seekFile(from, copy.written) &&
             std::fread(piece.data(), 1, piece.size(), from) == piece.size() &&
             writeFileAt(copy.file, copy.written, piece);
        if (ok) {
            copy.written += piece.size();
        } else if (errno == 0) {
            errno = EIO; // the file is shorter than it was saved
        }
    }
    const int error = errno;
    std::fclose(from);
    errno = error;
    return ok;
}

// After a save the copy behind lacks the bytes from its own end on: they stay in memory while
// they are few, else that copy reads them from the file.
void InterimFile::keepFor(const Copy& behind) {
    const std::size_t end = m_keptFrom + m_kept.size();
    if (m_inPlace || behind.written < m_keptFrom || end - behind.written > kMostKept) {
        m_keptFrom = end;
        m_kept.clear();
        return;
    }
    m_kept.erase(0, behind.written - m_keptFrom);
    m_keptFrom = behind.written;
}

void InterimFile::saveState() {
    if (m_inPlace) {
        Copy& named = m_copies[m_named];
        if (!bringUp(named, m_path, true)) {
            fail("zapísať", errno, named);
        }
        keepFor(named);
        return;
    }
    const int next = m_named < 0 ? 0 : 1 - m_named;
    Copy& copy = m_copies[next];
    if (!bringUp(copy, copy.temporary, true)) {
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
            keepFor(m_copies[1 - next]);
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
        failFile("zapísať", m_path, reason);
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
    keepFor(m_copies[1 - next]);
}

} // namespace vindora::cee
