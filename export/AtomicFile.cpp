#include "AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace vindora::cee {

std::FILE* openFile(const fs::path& path, const char* mode) {
#ifdef _WIN32
    std::wstring wmode(mode, mode + std::strlen(mode));
    return _wfopen(path.c_str(), wmode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

bool syncFile(std::FILE* f) {
    if (std::fflush(f) != 0) {
        return false;
    }
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}

std::tm localTime(std::time_t t) {
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return tm;
}

std::string describeSystemError(int error) {
    return std::strerror(error);
}

namespace {

std::string pathText(const fs::path& p) {
    const auto text = p.u8string();
    return std::string(text.begin(), text.end());
}

[[noreturn]] void fail(const std::string& what, const fs::path& p, int error) {
    throw FileError(what + " \"" + pathText(p) + "\": " + describeSystemError(error));
}

// After a rename the folder's entry must reach the disk too, or a power cut can bring back the
// old name.
void syncFolder([[maybe_unused]] const fs::path& folder) {
#ifndef _WIN32
    const int fd = ::open(folder.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

std::time_t modificationTime(const fs::path& p) {
#ifdef _WIN32
    struct _stat64 st {};
    if (_wstat64(p.c_str(), &st) != 0) {
        return std::time(nullptr);
    }
#else
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
        return std::time(nullptr);
    }
#endif
    return st.st_mtime;
}

fs::path archiveName(const fs::path& folder, const fs::path& target) {
    const std::tm tm = localTime(modificationTime(target));
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    const std::string base = target.stem().string() + "-" + stamp;
    const std::string ext = target.extension().string();
    fs::path candidate = folder / (base + ext);
    for (int n = 2; fs::exists(candidate); ++n) {
        candidate = folder / (base + "-" + std::to_string(n) + ext);
    }
    return candidate;
}

} // namespace

AtomicFile::AtomicFile(fs::path target)
    : m_target(std::move(target)),
      m_temporary(m_target.parent_path() / (m_target.filename().string() + ".tmp")) {}

AtomicFile::~AtomicFile() {
    if (m_written && !m_committed) {
        std::error_code ec;
        fs::remove(m_temporary, ec);
    }
}

void AtomicFile::write(const ExportDocument& doc) {
    std::FILE* f = openFile(m_temporary, "wb");
    if (f == nullptr) {
        fail("Cannot create file", m_target, errno);
    }
    m_written = true;
    bool ok = doc.writeTo(f);
    int error = errno;
    if (ok) {
        ok = syncFile(f);
        error = errno;
    }
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        fail("Cannot write file", m_target, error);
    }
}

std::optional<fs::path> AtomicFile::commit(const fs::path& archiveFolder) {
    std::error_code ec;
    if (fs::exists(m_target, ec)) {
        fs::create_directory(archiveFolder, ec);
        if (ec) {
            throw FileError("Cannot create folder \"" + pathText(archiveFolder) +
                            "\": " + ec.message());
        }
        const fs::path archived = archiveName(archiveFolder, m_target);
        // A hard link keeps the earlier file under its own name until the rename below replaces
        // it, so there is no moment without an Export.xml; where links are not possible, the
        // file is moved.
        fs::create_hard_link(m_target, archived, ec);
        if (ec) {
            ec.clear();
            fs::rename(m_target, archived, ec);
            if (ec) {
                throw FileError("Cannot archive file \"" + pathText(m_target) + "\" as \"" +
                                pathText(archived) + "\": " + ec.message());
            }
        }
        m_archived = archived;
        syncFolder(archiveFolder);
    }
    fs::rename(m_temporary, m_target, ec);
    if (ec) {
        const std::string message =
            "Cannot replace file \"" + pathText(m_target) + "\": " + ec.message();
        revert();
        throw FileError(message);
    }
    m_committed = true;
    syncFolder(m_target.parent_path());
    return m_archived;
}

void AtomicFile::revert() {
    std::error_code ec;
    if (m_archived) {
        fs::rename(*m_archived, m_target, ec);
        if (!ec) {
            m_archived.reset();
        }
    } else if (m_committed) {
        fs::remove(m_target, ec);
    }
    m_committed = false;
    syncFolder(m_target.parent_path());
}

} // namespace vindora::cee
