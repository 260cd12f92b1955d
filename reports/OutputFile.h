#pragma once

#include <QIODevice>

#include <cstdio>
#include <string>

namespace vindora::reports {

// A file a report is written to, never seen half-written: the bytes go to a temporary file in
// the target's folder, are flushed to the disk, and only then replace the target by a rename.
// Every failure throws Error with the target's name and the system's reason in the user's
// language ("Na zariadení už nie je žiadne miesto"); the temporary file is then removed.
class OutputFile {
public:
    explicit OutputFile(std::string target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // For writers that open the file themselves: the temporary file's path (it exists, empty).
    const std::string& temporaryPath() const { return m_temp; }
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
    std::string m_target, m_temp;
    std::FILE* m_file = nullptr;
    Device* m_device = nullptr;
    bool m_committed = false;
};

// "Súbor "X" sa nepodarilo zapísať: reason." for every report output.
[[noreturn]] void cannotWriteFile(const std::string& file, const std::string& reason);

} // namespace vindora::reports
