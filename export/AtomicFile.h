#pragma once

#include "data/Error.h"
#include "export/ExportDocument.h"
#include "export/FileIo.h"

#include <filesystem>
#include <optional>

namespace vindora::cee {

// A file of the export could not be written; the message names the file and the reason.
class FileError : public Error {
public:
    using Error::Error;
};

// A file that must never be seen half-written: the bytes go to a temporary file in the same
// folder, are flushed to the disk, and only then replace the target by a rename.
class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile(); // removes the temporary file when it was not committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The temporary file, opened for update and empty, for a document to spill into as it
    // grows; nullptr when it cannot be created (write() then reports why).
    std::FILE* openTemporary();
    // Completes the temporary file with the document (after what it spilled, if it spilled
    // there), and flushes it to the disk; FileError on failure. The file stays open until
    // commit().
    void write(const ExportDocument& doc);
    // Closes the temporary file, keeps an earlier target as
    // archiveFolder/Export-YYYYMMDD-HHMMSS.xml (its own modification time, "-2", "-3"... when
    // taken) and renames the temporary file over the target. Returns the archived copy, if any.
    // FileError on failure, with the earlier target still in place.
    std::optional<std::filesystem::path> commit(const std::filesystem::path& archiveFolder);
    // Undoes commit(): the archived copy goes back in place of the target (or the target is
    // removed when there was none). Best effort; a failure leaves the archived copy.
    void revert();

private:
    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    std::optional<std::filesystem::path> m_archived;
    std::FILE* m_file = nullptr;
    bool m_written = false;
    bool m_committed = false;
};

} // namespace vindora::cee
