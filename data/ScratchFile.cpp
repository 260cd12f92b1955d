#include "data/ScratchFile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#include <string>
#include <unistd.h>
#endif

namespace vindora::data {

std::FILE* openScratchFile() {
#ifdef _WIN32
    wchar_t folder[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH)
        return nullptr;
    wchar_t name[MAX_PATH + 1];
    if (GetTempFileNameW(folder, L"vin", 0, name) == 0)
        return nullptr;
    // T: kept in memory where the system can, D: deleted when closed, however the program ends.
    std::FILE* f = _wfopen(name, L"w+bTD");
    if (!f)
        DeleteFileW(name);
    return f;
#else
    // TMPDIR, where the user or the system puts such files (tmpfile() ignores it).
    const char* dir = std::getenv("TMPDIR");
    std::string name = (dir && *dir ? std::string(dir) : std::string("/tmp")) + "/vindora-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return nullptr;
    ::unlink(name.c_str()); // gone with its last descriptor, however the program ends
    std::FILE* f = ::fdopen(fd, "w+b");
    if (!f)
        ::close(fd);
    return f;
#endif
}

} // namespace vindora::data
