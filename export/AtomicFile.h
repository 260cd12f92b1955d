#pragma once

#include "data/Error.h"
#include "export/ExportDocument.h"
#include "export/FileIo.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vindora::cee {

// A file could not be written; the message names the file and the reason, reason() is the
// system's reason alone (for callers that word the message their own way).
class FileError : public Error {
public:
    FileError(const std::string& message, std::string reason = {})
        : Error(message), m_reason(reason.empty() ? message : std::move(reason)) {}
    const std::string& reason() const { return m_reason; }

private:
    std::string m_reason;
};

// FileError "Súbor "X" sa nepodarilo <failed>: reason", failed being "vytvoriť", "zapísať"...;
// reason() is the reason, the system's for an errno.
[[noreturn]] void failFile(const std::string& failed, const std::filesystem::path& file,
                           const std::string& reason);
[[noreturn]] void failFile(const std::string& failed, const std::filesystem::path& file, int error);

// The one way a file that must never be seen half-written is replaced: the export file, the
// registry files, Vindora.log and every report output. The bytes go to a temporary file of the
// writer's own, "<name>.<process>-<writer>.tmp" in the target's folder, are flushed to the disk,
// get the permissions of the file they replace, and only then replace the target by a rename that
// also works over an existing file on Windows; the folder's entry is flushed too. Whatever ends
// before commit() leaves the target as it was and removes the temporary file.
class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const std::filesystem::path& target() const { return m_target; }
    const std::filesystem::path& temporaryPath() const { return m_temporary; }

    // The temporary file, opened for update and empty (for a document to spill into as it
    // grows, or for a writer to fill); nullptr with errno set when it cannot be created.
    std::FILE* openTemporary();
    // Completes the temporary file with the document (after what it spilled, if it spilled
    // there), and flushes it to the disk; FileError on failure. The file stays open until
    // commit(), which then syncs it no second time: nothing may be written to the file
    // after write().
    void write(const ExportDocument& doc);
    // The whole content, flushed to the disk; FileError on failure.
    void write(std::string_view bytes);
    // Closes the temporary file (flushing what a writer put there) and renames it over the
    // target. FileError on failure, with the target as it was.
    void commit();
    // As commit(), but an earlier target is first kept as
    // archiveFolder/Export-YYYYMMDD-HHMMSS.xml (its own modification time, "-2", "-3"... when
    // taken). Returns the archived copy, if any.
    std::optional<std::filesystem::path> commit(const std::filesystem::path& archiveFolder);
    // Undoes commit(): the archived copy goes back in place of the target (or the target is
    // removed when there was none). Best effort; a failure leaves the archived copy.
    void revert();

    // Removes the temporary files that writers of target left in its folder when their process
    // was killed ("<name>.<process>-<writer>.tmp" of a process that no longer runs); those of a
    // process that still runs are its own. Returns how many it removed. Best effort.
    static int removeStaleTemporaries(const std::filesystem::path& target);
    // The name of a temporary file of target that this process's writer `writer` owns, in the
    // form removeStaleTemporaries knows: "<name>.<process>-<writer in hex>.tmp".
    static std::filesystem::path temporaryName(const std::filesystem::path& target,
                                               unsigned long long writer);

private:
    void closeTemporary();
    void replaceTarget();

    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    std::optional<std::filesystem::path> m_archived;
    std::FILE* m_file = nullptr;
    bool m_written = false;
    bool m_synced = false; // write() flushed the whole content to the disk
    bool m_committed = false;
};

} // namespace vindora::cee
