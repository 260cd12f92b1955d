#include "reports/OutputFile.h"

#include "data/Error.h"
#include "export/FileIo.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <filesystem>
#include <memory>

#ifndef _WIN32
#include <sys/stat.h>
#endif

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

OutputFile::OutputFile(std::string target) : m_target(std::move(target)) {
    const QFileInfo fi(QString::fromStdString(m_target));
    if (fi.isDir())
        fail("je to priečinok");
    QTemporaryFile t(fi.absolutePath() + QStringLiteral("/.") + fi.fileName() +
                     QStringLiteral(".XXXXXX"));
    t.setAutoRemove(false);
    errno = 0;
    if (!t.open()) {
        const int error = errno;
        if (!QFileInfo(fi.absolutePath()).isDir())
            failWithSystemError(ENOENT);
        failWithSystemError(error ? error : EACCES);
    }
    m_temp = QFile::encodeName(t.fileName()).toStdString();
    t.close();
}

OutputFile::~OutputFile() {
    delete m_device;
    if (m_file)
        std::fclose(m_file);
    if (!m_committed && !m_temp.empty())
        std::remove(m_temp.c_str());
}

QIODevice& OutputFile::device() {
    if (!m_device) {
        errno = 0;
        m_file = cee::openFile(std::filesystem::path(m_temp), "wb");
        if (!m_file)
            failWithSystemError(errno ? errno : EIO);
        m_device = new Device(m_file);
    }
    return *m_device;
}

void OutputFile::fail(const std::string& reason) const {
    if (!m_committed && !m_temp.empty())
        std::remove(m_temp.c_str());
    cannotWriteFile(m_target, reason);
}

void OutputFile::failWithSystemError(int error) const {
    fail(cee::describeSystemError(error));
}

void OutputFile::commit() {
    if (m_device && m_device->error())
        failWithSystemError(m_device->error());
    if (m_file) {
        errno = 0;
        const bool synced = cee::syncFile(m_file);
        const int syncError = errno;
        const bool closed = std::fclose(m_file) == 0;
        const int closeError = errno;
        m_file = nullptr;
        if (!synced)
            failWithSystemError(syncError ? syncError : EIO);
        if (!closed)
            failWithSystemError(closeError ? closeError : EIO);
    }
    // The temporary file is private (0600); the result gets the permissions an ordinary new
    // file gets, or those of the file it replaces.
    const QString target = QString::fromStdString(m_target);
    QFile::Permissions perms;
    if (QFile::exists(target)) {
        perms = QFile::permissions(target);
    } else {
#ifndef _WIN32
        const mode_t mask = ::umask(0);
        ::umask(mask);
        const unsigned mode = 0666u & ~static_cast<unsigned>(mask);
        const std::pair<unsigned, QFile::Permission> bits[] = {
            {0400, QFile::ReadOwner},  {0200, QFile::WriteOwner}, {0040, QFile::ReadGroup},
            {0020, QFile::WriteGroup}, {0004, QFile::ReadOther},  {0002, QFile::WriteOther}};
        for (const auto& [bit, p] : bits)
            if (mode & bit)
                perms |= p;
#else
        perms = QFile::ReadOwner | QFile::WriteOwner;
#endif
    }
    QFile::setPermissions(QString::fromStdString(m_temp), perms);
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(m_temp), std::filesystem::path(m_target), ec);
    if (ec)
        failWithSystemError(ec.value());
    m_committed = true;
}

} // namespace vindora::reports
