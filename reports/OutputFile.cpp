/*
 * Gives report writers a temporary file to fill, by path or through a QIODevice, and puts it in
 * the target's place on commit(). System error numbers and FileError both end in
 * cannotWriteFile(), so messages name the target, not the temporary file.
 */
#include "reports/OutputFile.h"

#include "data/Error.h"
#include "export/FileIo.h"

#include <QFileInfo>

#include <cerrno>
#include <filesystem>

namespace vindora::reports {

void cannotWriteFile(const std::string& file, const std::string& reason) {
    throw Error("Súbor \"" + file + "\" sa nepodarilo zapísať: " + reason + ".");
}

class OutputFile::Device : public QIODevice {
public:
    explicit Device(std::FILE* f) : m_f(f) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    int error() const { return m_error; }

protected:
    qint64 writeData(const char* data, qint64 n) override {
        if (m_error)
            return -1;
        errno = 0;
        if (std::fwrite(data, 1, static_cast<std::size_t>(n), m_f) != static_cast<std::size_t>(n)) {
            // EIO stands in where fwrite left errno at 0, because 0 here means no error.
            m_error = errno ? errno : EIO;
            return -1;
        }
        return n;
    }
    qint64 readData(char*, qint64) override { return -1; }

private:
    std::FILE* m_f;
    int m_error = 0;
};

OutputFile::OutputFile(std::string target)
    : m_target(std::move(target)), m_file(std::filesystem::path(m_target)) {
    const QFileInfo fi(QString::fromStdString(m_target));
    if (fi.isDir())
        fail("je to priečinok");
    // Cleared so that a value left by an earlier call is not reported as the reason.
    errno = 0;
    m_temporary = m_file.openTemporary();
    if (!m_temporary) {
        const int error = errno;
        if (!QFileInfo(fi.absolutePath()).isDir())
            failWithSystemError(ENOENT);
        failWithSystemError(error ? error : EACCES);
    }
}

// The device goes before the file it writes to.
OutputFile::~OutputFile() = default;

QIODevice& OutputFile::device() {
    // Created once, so a kept write error survives repeated calls.
    if (!m_device)
        m_device = std::make_unique<Device>(m_temporary);
    return *m_device;
}

void OutputFile::fail(const std::string& reason) const {
    cannotWriteFile(m_target, reason);
}

void OutputFile::failWithSystemError(int error) const {
    fail(cee::describeSystemError(error));
}

void OutputFile::commit() {
    // Checked before the rename, so that a file cut short by a failed write does not replace the
    // target.
    if (m_device && m_device->error())
        failWithSystemError(m_device->error());
    try {
        m_file.commit();
    } catch (const cee::FileError& e) {
        fail(e.reason());
    }
}

} // namespace vindora::reports
