#pragma once

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace vindora::cee {

// A path as UTF-8 text, for messages.
std::string pathText(const std::filesystem::path& p);
std::FILE* openFile(const std::filesystem::path& path, const char* mode);
// fwrite for the files that must not be torn (the export file, its spill, the interim file).
// Returns the bytes written; fewer, with errno set, when the write fails.
std::size_t writeBytes(std::FILE* f, const void* data, std::size_t n);
// A seam for tests: every write of writeBytes and writeFileAt after the next `bytes` bytes
// fails, the last one cut short, as on a disk that fills (ENOSPC); a negative count lifts it.
void failWritesAfter(long long bytes);
// Pushes what was written to the disk itself, not only to the system's cache.
bool syncFile(std::FILE* f);
// Has the system start writing to the disk what the stream has handed it so far, without
// waiting, so that a later syncFile has less left to wait for. Only a hint (Linux); the
// stream's own buffer is left as it is.
void startWriteBack(std::FILE* f);
// Moves to an absolute position; large files included.
bool seekFile(std::FILE* f, std::size_t position);
// Writes the bytes at an absolute position, where the system can in one call that leaves the
// stream where it was (pwrite); elsewhere it seeks, writes and flushes. The stream must hold
// nothing it has not flushed. False when the write fails (errno tells why).
bool writeFileAt(std::FILE* f, std::size_t position, std::string_view bytes);
// Cuts the file to its first `size` bytes (after a flush).
bool truncateFile(std::FILE* f, std::size_t size);
// The local calendar time of a moment (localtime_r / localtime_s).
std::tm localTime(std::time_t t);
std::string describeSystemError(int error);
// Renames from over to, replacing an existing to (MoveFileExW with MOVEFILE_REPLACE_EXISTING on
// Windows, where a plain rename refuses an existing target). Returns the system's reason on
// failure, empty on success.
std::string renameOver(const std::filesystem::path& from, const std::filesystem::path& to);
// After a rename the folder's entry must reach the disk too, or a power cut can bring back the
// old name. Best effort; nothing to do on Windows.
void syncFolder(const std::filesystem::path& folder);
// Gives the file open as f the permissions of target when target exists, else those of an
// ordinary new file. Nothing to do on Windows.
void keepMode(std::FILE* f, const std::filesystem::path& target);

} // namespace vindora::cee
