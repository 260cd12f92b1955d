#include "export/AtomicFile.h"

#include "export/FileIo.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace vindora::cee {

void failFile(const std::string& failed, const fs::path& file, const std::string& reason) {
    throw FileError("Súbor \"" + pathText(file) + "\" sa nepodarilo " + failed + ": " + reason,
                    reason);
}

void failFile(const std::string& failed, const fs::path& file, int error) {
    failFile(failed, file, describeSystemError(error));
}

namespace {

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

unsigned long ownProcess() {
#ifdef _WIN32
    return static_cast<unsigned long>(_getpid());
#else
    return static_cast<unsigned long>(getpid());
#endif
}

bool processRuns(unsigned long pid) {
#ifdef _WIN32
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (h == nullptr) {
        return GetLastError() == ERROR_ACCESS_DENIED; // another user's, running
    }
    DWORD code = 0;
    const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
#else
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

} // namespace

int AtomicFile::removeStaleTemporaries(const fs::path& target) {
    const std::string prefix = target.filename().string() + ".";
    const std::string suffix = ".tmp";
    std::error_code ec;
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    int removed = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
            !name.ends_with(suffix)) {
            continue;
        }
        // "<process>-<writer>": digits, a dash, hex digits
        const std::string tag =
            name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        const auto dash = tag.find('-');
        if (dash == 0 || dash == std::string::npos || dash + 1 == tag.size() ||
            tag.find_first_not_of("0123456789") != dash ||
            tag.find_first_not_of("0123456789abcdef", dash + 1) != std::string::npos) {
            continue;
        }
        const unsigned long pid = std::strtoul(tag.substr(0, dash).c_str(), nullptr, 10);
        if (pid == 0 || pid == ownProcess() || processRuns(pid)) {
            continue;
        }
        std::error_code removeError;
        if (fs::remove(it->path(), removeError)) {
            ++removed;
        }
    }
    return removed;
}

// The temporary name is the writer's own: two programs (or two writers in one program) replacing
// the same file at once must never write into each other's temporary file.
fs::path AtomicFile::temporaryName(const fs::path& target, unsigned long long writer) {
    char tag[48];
    std::snprintf(tag, sizeof tag, ".%lu-%llx.tmp", ownProcess(), writer);
    return target.parent_path() / (target.filename().string() + tag);
}

AtomicFile::AtomicFile(fs::path target)
    : m_target(std::move(target)),
      m_temporary(temporaryName(m_target, reinterpret_cast<std::uintptr_t>(this))) {}

AtomicFile::~AtomicFile() {
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
    if (m_written && !m_committed) {
        std::error_code ec;
        fs::remove(m_temporary, ec);
    }
}

std::FILE* AtomicFile::openTemporary() {
    if (m_file == nullptr) {
        m_file = openFile(m_temporary, "w+b");
        m_written = m_file != nullptr;
        if (m_file != nullptr) {
            keepMode(m_file, m_target);
        }
    }
    return m_file;
}

void AtomicFile::write(const ExportDocument& doc) {
    m_synced = false;
    std::size_t from = 0;
    if (m_file != nullptr) {
        // The document spilled its older bytes here; the rest follows them, and whatever a
        // failed spill left beyond them is cut off.
        from = doc.spilledBytes();
    } else if (openTemporary() == nullptr) {
        failFile("vytvoriť", m_target, errno);
    }
    // The file stays open (the document may read its spilled bytes back) until commit().
    if (!seekFile(m_file, from) || !doc.writeTo(m_file, from) ||
        !truncateFile(m_file, doc.byteSize()) || !syncFile(m_file)) {
        failFile("zapísať", m_target, errno);
    }
    m_synced = true;
}

void AtomicFile::write(std::string_view bytes) {
    m_synced = false;
    if (openTemporary() == nullptr) {
        failFile("vytvoriť", m_target, errno);
    }
    if (!seekFile(m_file, 0) ||
        (!bytes.empty() && writeBytes(m_file, bytes.data(), bytes.size()) != bytes.size()) ||
        !truncateFile(m_file, bytes.size()) || !syncFile(m_file)) {
        failFile("zapísať", m_target, errno);
    }
    m_synced = true;
}

void AtomicFile::closeTemporary() {
    if (m_file == nullptr) {
        if (!m_written && openTemporary() == nullptr) {
            failFile("vytvoriť", m_target, errno);
        }
        if (m_file == nullptr) {
            return;
        }
    }
    // After write() the file is on the disk already; a writer that filled it through this
    // handle or a handle of its own has its bytes there once this handle is synced.
    const bool synced = m_synced || syncFile(m_file);
    const int syncError = errno;
    const int closed = std::fclose(m_file);
    const int closeError = errno;
    m_file = nullptr;
    if (!synced) {
        failFile("zapísať", m_target, syncError);
    }
    if (closed != 0) {
        failFile("zapísať", m_target, closeError);
    }
}

void AtomicFile::replaceTarget() {
    const std::string reason = renameOver(m_temporary, m_target);
    if (!reason.empty()) {
        revert();
        failFile("nahradiť", m_target, reason);
    }
    m_committed = true;
    syncFolder(m_target.parent_path());
}

void AtomicFile::commit() {
    closeTemporary();
    replaceTarget();
}

std::optional<fs::path> AtomicFile::commit(const fs::path& archiveFolder) {
    closeTemporary();
    std::error_code ec;
    if (fs::exists(m_target, ec)) {
        fs::create_directory(archiveFolder, ec);
        if (ec) {
            throw FileError("Priečinok \"" + pathText(archiveFolder) +
                                "\" sa nepodarilo vytvoriť: " + ec.message(),
                            ec.message());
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
                throw FileError("Súbor \"" + pathText(m_target) +
                                    "\" sa nepodarilo archivovať ako \"" + pathText(archived) +
                                    "\": " + ec.message(),
                                ec.message());
            }
        }
        m_archived = archived;
        syncFolder(archiveFolder);
    }
    replaceTarget();
    return m_archived;
}

void AtomicFile::revert() {
    std::error_code ec;
    if (m_archived) {
        if (renameOver(*m_archived, m_target).empty()) {
            m_archived.reset();
        }
    } else if (m_committed) {
        fs::remove(m_target, ec);
    }
    m_committed = false;
    syncFolder(m_target.parent_path());
}

} // namespace vindora::cee
