#include "data/ScratchFile.h"

#ifdef _WIN32
#include <windows.h>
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
    return std::tmpfile();
#endif
}

} // namespace vindora::data
