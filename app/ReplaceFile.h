#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>

namespace vindora::app {

// Replaces file with bytes through cee::AtomicFile, so that a reader sees the old or the new
// content, never a torn one. An existing file that may not be written is refused, as writing it
// in place would be. Throws Error naming the file.
void replaceFile(const std::filesystem::path& file, std::string_view bytes);
// The same, for content that is written in pieces rather than held whole: fill writes it to the
// temporary file and returns false, errno set, when a write fails.
void replaceFile(const std::filesystem::path& file,
                 const std::function<bool(std::FILE*)>& fill);

} // namespace vindora::app
