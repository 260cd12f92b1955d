#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// Reads and writes at a place of the temporary files that the caches keep rows in.
namespace vindora::data::cache {

// Places a temporary file's position, whatever the width of long.
bool seekTo(std::FILE* f, long long offset);

// Writes size bytes into a temporary file at `at` (its end, to append them), which then moves
// past them; false, `at` where it was, when the file does not take them.
bool writeAt(std::FILE* f, long long& at, const char* data, std::size_t size);

// Reads size bytes from a temporary file at offset.
bool readFrom(std::FILE* f, long long offset, char* into, std::size_t size);

// Rows gathered in memory by group go to a temporary file a piece at a time: each piece as where
// it stands and its length.
struct Piece {
    long long offset;
    std::size_t size;
};

// Writes the rows gathered as a piece at the end of the file and empties them; false when the
// file does not take them.
bool spillPiece(std::FILE* f, long long& end, std::string& rows, std::vector<Piece>& pieces);

} // namespace vindora::data::cache
