#pragma once

#include <filesystem>
#include <string_view>

namespace vindora::app {

// Replaces file with bytes through cee::AtomicFile, so that a reader sees the old or the new
// content, never a torn one. An existing file that may not be written is refused, as writing it
// in place would be. Throws Error naming the file.
void replaceFile(const std::filesystem::path& file, std::string_view bytes);

} // namespace vindora::app
