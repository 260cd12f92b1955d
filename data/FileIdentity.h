#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vindora::data {

// Which file a path names: the device and inode on POSIX, the volume serial number and file
// index on Windows. Two paths, or one path at two moments, name the same file exactly when
// their identities are equal.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};

// nullopt when no file is at the path (or the system cannot tell).
std::optional<FileIdentity> fileIdentity(const std::string& utf8Path);

} // namespace vindora::data
