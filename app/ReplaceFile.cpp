/*
 * Replaces a file by refusing a read-only target, filling a temporary file through a callback and
 * then committing it; the bytes overload only supplies such a callback, and fail words the errors.
 */
#include "app/ReplaceFile.h"

#include "data/Error.h"
#include "export/AtomicFile.h"
#include "export/FileIo.h"

#include <cerrno>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vindora::app {

namespace {

[[noreturn]] void fail(const std::filesystem::path& file, const std::string& reason) {
    throw Error("Súbor \"" + file.string() + "\" sa nepodarilo zapísať: " + reason);
}

// Writing the file in place would be refused; so is replacing it.
void refuseReadOnly(const std::filesystem::path& file) {
#ifdef _WIN32
    const DWORD attrs = GetFileAttributesW(file.c_str());
    // A missing file yields INVALID_FILE_ATTRIBUTES, 0xFFFFFFFF, whose read-only bit is also set,
    // so without the first test no new file could be created.
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY))
        fail(file, "Access is denied");
#else
    if (::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), W_OK) != 0)
        fail(file, std::strerror(errno));
#endif
}

} // namespace

void replaceFile(const std::filesystem::path& file, std::string_view bytes) {
    replaceFile(file, [&](std::FILE* out) {
        // Empty content succeeds without a write, as an empty view may hold a null pointer; a
        // short count returns false.
        return bytes.empty() || cee::writeBytes(out, bytes.data(), bytes.size()) == bytes.size();
    });
}

void replaceFile(const std::filesystem::path& file,
                 const std::function<bool(std::FILE*)>& fill) {
    refuseReadOnly(file);
    try {
        cee::AtomicFile replacement(file);
        std::FILE* out = replacement.openTemporary();
        if (out == nullptr) {
            fail(file, cee::describeSystemError(errno));
        }
        if (!fill(out)) {
            fail(file, cee::describeSystemError(errno));
        }
        // Reached only after fill returned true; a failure before this throws, destroying
        // replacement uncommitted.
        replacement.commit();
    } catch (const cee::FileError& e) {
        fail(file, e.reason());
    }
}

} // namespace vindora::app
