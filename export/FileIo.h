#pragma once

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

namespace vindora::cee {

std::FILE* openFile(const std::filesystem::path& path, const char* mode);
// Pushes what was written to the disk itself, not only to the system's cache.
bool syncFile(std::FILE* f);
// Moves to an absolute position; large files included.
bool seekFile(std::FILE* f, std::size_t position);
// Cuts the file to its first `size` bytes (after a flush).
bool truncateFile(std::FILE* f, std::size_t size);
// The local calendar time of a moment (localtime_r / localtime_s).
std::tm localTime(std::time_t t);
std::string describeSystemError(int error);

} // namespace vindora::cee
