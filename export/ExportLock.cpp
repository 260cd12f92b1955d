/*
 * Opens the lock file in the given folder and tries once, without waiting, to lock it exclusively.
 * Only a lock held elsewhere throws; when opening or locking fails for another reason, the member
 * keeps its default and the destructor does nothing. Each failure path closes what it opened,
 * since a constructor that throws or returns early leaves nothing for the destructor to release.
 */
#include "export/ExportLock.h"

#include "export/FileIo.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace vindora::cee {

namespace {

[[noreturn]] void busy(const fs::path& folder) {
    throw ExportBusyError("do priečinka \"" + pathText(folder) +
                          "\" práve exportuje iný beh programu; tento export nič nezmenil, "
                          "spustite ho znova, keď ten skončí");
}

} // namespace

#ifdef _WIN32

ExportLock::ExportLock(const fs::path& folder) {
    const fs::path file = folder / kFileName;
    // Full sharing lets a second run open the file too, so it is refused at the lock and reported
    // as busy; refused at the open, it would go on unlocked.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        h = CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE) {
        return;
    }
    // Byte 0 alone is locked, which works even on an empty file; the destructor must unlock the
    // same range.
    OVERLAPPED at{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        // Read before CloseHandle, which may overwrite it.
        const DWORD error = GetLastError();
        CloseHandle(h);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
            busy(folder);
        }
        return;
    }
    m_handle = h;
}

ExportLock::~ExportLock() {
    if (m_handle != nullptr) {
        OVERLAPPED at{};
        UnlockFileEx(static_cast<HANDLE>(m_handle), 0, 1, 0, &at);
        CloseHandle(static_cast<HANDLE>(m_handle));
    }
}

#else

ExportLock::ExportLock(const fs::path& folder) {
    const fs::path file = folder / kFileName;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A read-only folder may still hold the file from an earlier run; a read-only descriptor
        // locks as well.
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        return;
    }
    int rc;
    // A signal can interrupt the call, which says nothing about the lock, so it is tried again.
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            busy(folder);
        }
        return; // a file system without locks: as in a folder without the file
    }
    m_fd = fd;
}

ExportLock::~ExportLock() {
    if (m_fd >= 0) {
        ::close(m_fd); // the lock goes with the descriptor
    }
}

#endif

} // namespace vindora::cee
