#include "data/cache/FileIo.h"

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
    return seekTo(f, offset) && std::fread(into, 1, size, f) == size;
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
