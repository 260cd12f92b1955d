/*
 * Wraps the file operations that differ between Windows and POSIX: opening, writing, syncing,
 * truncating and renaming, plus local time and error texts. Both write functions first ask a
 * shared byte budget how much they may write, so a full disk can be simulated at a chosen byte.
 * Failures come back as a short count, false or a message, not as exceptions thrown here. Durable
 * replacement takes syncFile on the new file, then renameOver, then syncFolder.
 */
#include "export/FileIo.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vindora::cee {

namespace {

// failWritesAfter: the bytes writes may still write, or -1. Atomic: the interim file's writer
// thread writes beside the run.
std::atomic<long long> g_writeBudget{-1};

// How many of n bytes the seam lets through (all of them without it).
std::size_t allowed(std::size_t n) {
    long long budget = g_writeBudget.load(std::memory_order_relaxed);
    long long through = 0;
    // A failed exchange reloads the budget, so the share is worked out again and two threads never
    // spend the same bytes. With 10 left, a write of 8 gets 8 and the next write of 8 gets 2.
    do {
        if (budget < 0) {
            return n;
        }
        through = std::min<long long>(static_cast<long long>(n), budget);
    } while (!g_writeBudget.compare_exchange_weak(budget, budget - through,
                                                  std::memory_order_relaxed));
    return static_cast<std::size_t>(through);
}

} // namespace

std::string pathText(const std::filesystem::path& p) {
    const auto text = p.u8string();
    return std::string(text.begin(), text.end());
}

// Any negative value lifts the limit; 0 makes the next non-empty write fail at once.
void failWritesAfter(long long bytes) {
    g_writeBudget = bytes < 0 ? -1 : bytes;
}

std::size_t writeBytes(std::FILE* f, const void* data, std::size_t n) {
    const std::size_t through = allowed(n);
    const std::size_t written = through == 0 ? 0 : std::fwrite(data, 1, through, f);
    // The permitted part is flushed so that it reaches the file as on a disk that fills up: with 3
    // bytes left, a write of 5 returns 3. errno is set last because fflush may change it.
    if (written == through && through < n) {
        std::fflush(f);
        errno = ENOSPC;
    }
    return written;
}

std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
    std::wstring wmode(mode, mode + std::strlen(mode));
    return _wfopen(path.c_str(), wmode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

// Flushing comes first, as the system call knows nothing of bytes still in the stream's buffer.
bool syncFile(std::FILE* f) {
    if (std::fflush(f) != 0) {
        return false;
    }
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}

// Only starts the writing of pages the system already holds and does not wait, so syncFile is
// still needed for durability.
void startWriteBack(std::FILE* f) {
#ifdef __linux__
    (void)sync_file_range(fileno(f), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)f;
#endif
}

bool seekFile(std::FILE* f, std::size_t position) {
#ifdef _WIN32
    return _fseeki64(f, static_cast<long long>(position), SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(position), SEEK_SET) == 0;
#endif
}

// On POSIX this bypasses the stream's buffer and leaves its position alone; on Windows it moves
// the position.
bool writeFileAt(std::FILE* f, std::size_t position, std::string_view bytes) {
#ifdef _WIN32
    return seekFile(f, position) && writeBytes(f, bytes.data(), bytes.size()) == bytes.size() &&
           std::fflush(f) == 0;
#else
    const std::size_t through = allowed(bytes.size());
    const bool cut = through < bytes.size();
    bytes = bytes.substr(0, through);
    while (!bytes.empty()) {
        const ssize_t n =
            ::pwrite(fileno(f), bytes.data(), bytes.size(), static_cast<off_t>(position));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO; // nothing written, and no reason given
            }
            return false;
        }
        // A short write goes on with the rest: if 60 of 100 bytes at position 40 were taken, the
        // remaining 40 go to position 100.
        bytes.remove_prefix(static_cast<std::size_t>(n));
        position += static_cast<std::size_t>(n);
    }
    if (cut) {
        errno = ENOSPC;
        return false;
    }
    return true;
#endif
}

// Bytes left in the buffer would be written after the cut and lengthen the file again, hence the
// flush. The stream position does not move.
bool truncateFile(std::FILE* f, std::size_t size) {
    if (std::fflush(f) != 0) {
        return false;
    }
#ifdef _WIN32
    return _chsize_s(_fileno(f), static_cast<long long>(size)) == 0;
#else
    return ftruncate(fileno(f), static_cast<off_t>(size)) == 0;
#endif
}

std::tm localTime(std::time_t t) {
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return tm;
}

std::string describeSystemError(int error) {
    return std::strerror(error);
}

#ifdef _WIN32
namespace {

std::string lastErrorText() {
    wchar_t* buf = nullptr;
    const DWORD code = GetLastError();
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string text = buf ? std::filesystem::path(buf).string() : "error " + std::to_string(code);
    if (buf)
        LocalFree(buf);
    // System messages end in a full stop and a line break; without them the text fits inside a
    // longer sentence.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
        text.pop_back();
    return text;
}

} // namespace
#endif

// Returns an empty string on success, otherwise the system's reason.
std::string renameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef _WIN32
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return lastErrorText();
#else
    if (::rename(from.c_str(), to.c_str()) == 0)
        return {};
    return describeSystemError(errno);
#endif
}

void syncFolder([[maybe_unused]] const std::filesystem::path& folder) {
#ifndef _WIN32
    // A bare file name ("Vindora.log") has no parent in its path: its folder is the current one.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

void keepMode([[maybe_unused]] std::FILE* f, [[maybe_unused]] const std::filesystem::path& target) {
#ifndef _WIN32
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        ::fchmod(fileno(f), st.st_mode & 07777);
    } else {
        // The mask can only be read by setting it, so it is put back at once; a mask of 022 gives
        // a new file mode 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fileno(f), 0666 & ~mask);
    }
#endif
}

} // namespace vindora::cee
