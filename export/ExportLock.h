#pragma once

#include "data/Error.h"

#include <filesystem>

namespace vindora::cee {

// Another export run holds the out folder: this one changed nothing. what() is the message.
class ExportBusyError : public Error {
public:
    using Error::Error;
};

// One export run at a time per out folder: an exclusive lock on the file ".vindora.lock" in
// it (flock on POSIX, LockFileEx on Windows), held as long as the object lives. The lock goes
// with the process, so a run that is killed leaves none behind, and the file itself stays (a
// lock file that is removed could be locked by two runs, each through another file).
class ExportLock {
public:
    // ExportBusyError when another run holds the lock. A folder in which the lock file can
    // neither be made nor opened (missing, read-only and without one) is locked by nobody: no
    // run can save its export file there either, and the save says why.
    explicit ExportLock(const std::filesystem::path& folder);
    ~ExportLock();
    ExportLock(const ExportLock&) = delete;
    ExportLock& operator=(const ExportLock&) = delete;

    static constexpr const char* kFileName = ".vindora.lock";

private:
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

} // namespace vindora::cee
