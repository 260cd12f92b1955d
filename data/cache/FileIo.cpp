#include "data/cache/FileIo.h"

#ifndef _WIN32
#include <cerrno>
#include <unistd.h>
#endif

namespace vindora::data::cache {

bool seekTo(std::FILE* f, long long offset) {
#ifdef _WIN32
    return _fseeki64(f, offset, SEEK_SET) == 0;
#else
    return fseeko(f, offset, SEEK_SET) == 0;
#endif
}

bool writeAt(std::FILE* f, long long& at, const char* data, std::size_t size) {
    if (!seekTo(f, at) || std::fwrite(data, 1, size, f) != size)
        return false;
    at += static_cast<long long>(size);
    return true;
}

bool readFrom(std::FILE* f, long long offset, char* into, std::size_t size) {
#ifdef _WIN32
    return seekTo(f, offset) && std::fread(into, 1, size, f) == size;
#else
    // One call where a seek and a read are two: a table kept in the file is read back row by
    // row. The stream never reads (every read comes here), so it holds no bytes read ahead that
    // this would pass by; what it still holds to write goes to the file first.
    if (std::fflush(f) != 0)
        return false;
    const int fd = fileno(f);
    while (size > 0) {
        const ssize_t n = ::pread(fd, into, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        into += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
#endif
}

bool spillPiece(std::FILE* f, long long& end, std::string& rows, std::vector<Piece>& pieces) {
    if (rows.empty())
        return true;
    const long long at = end;
    if (!writeAt(f, end, rows.data(), rows.size()))
        return false;
    pieces.push_back(Piece{at, rows.size()});
    rows.clear();
    return true;
}

} // namespace vindora::data::cache
