#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vindora::app {

// The system names its files by Windows paths; this is the one place that turns them into the
// paths of the machine it runs on. Where there are no drive letters "X:\a\b" is
// $VINDORA_DRIVES/x/a/b (default ~/.local/share/vindora/drives), a path starting with "\" is on
// drive c, and an absolute POSIX path stays one. A drive always exists on Windows, so the
// drive's folder is created silently when it is missing.
std::filesystem::path nativePath(std::string_view windowsPath);

inline constexpr std::string_view kCeedataFolder = "c:\\ceedata";
inline constexpr std::string_view kOutFolder = "c:\\ceedata\\out";
inline constexpr std::string_view kInFolder = "c:\\ceedata\\in";
inline constexpr std::string_view kExportFile = "c:\\ceedata\\out\\Export.xml";
inline constexpr std::string_view kInterimFile = "c:\\ceedata\\ExportNE.xml";
inline constexpr std::string_view kArchiveFolder = "c:\\ceedata\\out\\archiv";

std::filesystem::path ceedataFolder();
std::filesystem::path outFolder();
std::filesystem::path inFolder();
std::filesystem::path exportFile();
std::filesystem::path interimFile();
std::filesystem::path archiveFolder();
// The case database file from the text built of "DATA" + "\data.mdb", a doubled backslash
// included.
std::filesystem::path databaseFile(std::string_view builtPath);
// "Vindora.log" in the process's current folder.
std::filesystem::path logFile();

// A native path as the UTF-8 text the rest of the program holds.
std::string toUtf8(const std::filesystem::path& path);

} // namespace vindora::app
