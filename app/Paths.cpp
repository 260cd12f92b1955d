#include "app/Paths.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace vindora::app {

namespace {

std::filesystem::path fromUtf8(const std::string& s) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
#else
    return std::filesystem::path(s);
#endif
}

std::filesystem::path drivesFolder() {
    if (const char* d = std::getenv("VINDORA_DRIVES"); d && *d)
        return fromUtf8(d);
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "vindora" /
           "drives";
}

bool isDriveLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The part of a path after its drive, with "/" for "\\", and "." and ".." resolved as Windows
// resolves them: ".." never climbs above the drive's root ("c:\\..\\x" is "c:\\x"). A path
// without a leading separator ("c:x") is taken from the drive's root, the only current folder a
// mapped drive has. Other separators stay as built.
std::string withinDrive(std::string_view rest) {
    std::vector<std::string_view> parts;
    const bool absolute = !rest.empty() && (rest.front() == '\\' || rest.front() == '/');
    std::size_t start = absolute ? 1 : 0;
    while (start <= rest.size()) {
        const std::size_t end = rest.find_first_of("\\/", start);
        const std::string_view part = rest.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part == "..") {
            // a doubled separator's empty part goes with the name before it
            while (!parts.empty() && parts.back().empty())
                parts.pop_back();
            if (!parts.empty())
                parts.pop_back();
        } else if (part != ".") {
            parts.push_back(part);
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    std::string s;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i || absolute)
            s += '/';
        s += parts[i];
    }
    if (absolute && s.empty())
        s = "/";
    return s;
}

std::filesystem::path mapped(std::string_view windowsPath) {
    std::string drive;
    std::string_view rest = windowsPath;
    if (rest.size() >= 2 && isDriveLetter(rest[0]) && rest[1] == ':') {
        drive = static_cast<char>(rest[0] | 0x20);
        rest.remove_prefix(2);
    } else if (rest.starts_with("\\")) {
        drive = "c";
    } else {
        // an absolute POSIX path, or one relative to the current folder
        std::string s(rest);
        for (char& c : s)
            if (c == '\\')
                c = '/';
        return fromUtf8(s);
    }
    const std::string s = withinDrive(rest);
    const auto driveFolder = drivesFolder() / drive;
    std::error_code ec;
    std::filesystem::create_directories(driveFolder, ec);
    // "c:\a\\b" keeps its doubled separator: the path is passed on as built
    return std::filesystem::path(driveFolder.string() + (s.starts_with("/") ? "" : "/") + s);
}

} // namespace

std::filesystem::path nativePath(std::string_view windowsPath) {
#ifdef _WIN32
    // Tests of the Windows build keep their files in folders of their own.
    if (const char* d = std::getenv("VINDORA_DRIVES"); !d || !*d)
        return fromUtf8(std::string(windowsPath));
#endif
    return mapped(windowsPath);
}

std::filesystem::path ceedataFolder() {
    return nativePath(kCeedataFolder);
}
std::filesystem::path outFolder() {
    return nativePath(kOutFolder);
}
std::filesystem::path inFolder() {
    return nativePath(kInFolder);
}
std::filesystem::path exportFile() {
    return nativePath(kExportFile);
}
std::filesystem::path interimFile() {
    return nativePath(kInterimFile);
}
std::filesystem::path archiveFolder() {
    return nativePath(kArchiveFolder);
}
std::filesystem::path databaseFile(std::string_view builtPath) {
    return nativePath(builtPath);
}
std::filesystem::path logFile() {
    return std::filesystem::path("Vindora.log");
}

std::string toUtf8(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
#else
    return path.string();
#endif
}

} // namespace vindora::app
