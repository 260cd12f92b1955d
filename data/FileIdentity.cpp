/*
 * Tells which file a path leads to by asking the operating system for its volume and file numbers,
 * so that different spellings of a path can be compared.
 */
#include "data/FileIdentity.h"

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace vindora::data {

std::optional<FileIdentity> fileIdentity(const std::string& utf8Path) {
#ifdef _WIN32
    // The bytes are declared as UTF-8, or the path class would read them in the system's narrow
    // code page.
    const std::filesystem::path path(std::u8string(utf8Path.begin(), utf8Path.end()));
    // No access asked for: the file may be open, shared or locked by the engine.
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    // Closed before the result is looked at, so that the failing return leaks no handle.
    CloseHandle(h);
    if (!ok)
        return std::nullopt;
    // Widened before the shift: high 1 and low 2 give 0x100000002.
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
#else
    struct stat st;
    if (stat(utf8Path.c_str(), &st) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
#endif
}

} // namespace vindora::data
