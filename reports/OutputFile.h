#pragma once

#include "export/AtomicFile.h"

#include <QIODevice>

#include <memory>
#include <string>

namespace vindora::reports {

// A file a report is written to, never seen half-written: written through cee::AtomicFile (a
// temporary file in the target's folder, flushed, then renamed over the target). Every failure
// throws Error with the target's name and the system's reason in the user's language ("Na
// zariadení už nie je žiadne miesto"); the temporary file is then removed.
class OutputFile {
public:
    explicit OutputFile(std::string target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // For writers that open the file themselves: the temporary file's path (it exists, empty).
    std::string temporaryPath() const { return m_file.temporaryPath().string(); }
    // For writers that write to a device: writes go to the temporary file; the first failure
    // is kept and reported by commit().
    QIODevice& device();
    // Flushes, closes and renames over the target.
    void commit();
    // Gives up with the reason; the temporary file goes.
    [[noreturn]] void fail(const std::string& reason) const;
    [[noreturn]] void failWithSystemError(int error) const;

private:
    class Device;
    std::string m_target;
    cee::AtomicFile m_file;
    std::FILE* m_temporary = nullptr;
    std::unique_ptr<Device> m_device;
};

// "Súbor "X" sa nepodarilo zapísať: reason." for every report output.
[[noreturn]] void cannotWriteFile(const std::string& file, const std::string& reason);

} // namespace vindora::reports
