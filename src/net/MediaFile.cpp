#include "net/MediaFile.h"

#include "core/FileName.h"
#include "core/WriteFailure.h"
#include "net/LocalText.h"
#include "net/OutputFiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

MediaFile::MediaFile(DiskQueue &disk, std::string path, std::string shownPath)
    : m_disk(disk)
    , m_path(std::move(path))
    , m_shownPath(shownPath.empty() ? m_path : std::move(shownPath))
    , m_file(ToWidgetText(PartPathOf(m_path)))
{
}

bool MediaFile::Resume(qint64 keep)
{
    if (m_created || !OpenPart(false))
        return false;
    const qint64 size = m_file.size();
    if (keep > size || (keep >= 0 && keep < size && !m_file.resize(keep)) || !m_file.seek(keep < 0 ? size : keep)) {
        m_file.close();
        return false;
    }
    m_created = true;
    m_size = keep < 0 ? size : keep;
    return true;
}

// Keeps the system's reason before anything else can change it.
bool MediaFile::Failed()
{
    m_error = errno;
    return false;
}

// Truncated only once it is ours: another run's data are never cut by the open.
bool MediaFile::OpenPart(bool create)
{
    // The lock of a transfer of this file that just ended is held until its queued work is done.
    m_disk.Settle(m_path);
    const int fd = OpenOutputFile(PartPathOf(m_path), create);
    if (fd < 0)
        return Failed();
    if (!m_file.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool MediaFile::Write(const char *data, std::size_t size)
{
    if (!m_created) {
        if (!OpenPart(true))
            return false;
        if (!m_file.resize(0))
            return Failed();
        m_created = true;
    }
    if (!m_file.isOpen())
        return false;
    if (m_file.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size))
        return Failed();
    m_writeBehind.Wrote(m_file.handle(), size);
    m_size += static_cast<qint64>(size);
    return true;
}

bool MediaFile::TruncateTo(qint64 size)
{
    // At the size counted too, as a write that failed half-way left bytes past it; a
    // file not open yet has nothing past it.
    if (size > m_size || (size == m_size && !m_file.isOpen()))
        return true;
    if (!m_file.isOpen() || !m_file.resize(size) || !m_file.seek(size))
        return Failed();
    m_size = size;
    return true;
}

void MediaFile::Close()
{
    m_file.close();
}

void MediaFile::Commit(bool mayReplace, QObject *receiver, std::function<void(int error)> done)
{
    if (!m_created) {
        done(0);
        return;
    }
    // The name is given only to data that are on disk: a crash after it never leaves a
    // short file under the final name.
    // A file that is not open has handle -1, and so fails as EBADF.
    const int fd = ::fcntl(m_file.handle(), F_DUPFD_CLOEXEC, 0);
    const int dupError = errno;
    m_file.close();
    if (fd < 0) {
        m_error = dupError;
        done(m_error);
        return;
    }
    m_commitStopped->store(false);
    const auto work = [fd, part = PartPath(), path = m_path, mayReplace, stopped = m_commitStopped] {
        return FlushAndName(fd, part, path, mayReplace, *stopped);
    };
    m_disk.Post(m_path, work, receiver, [this, done = std::move(done)](int error) {
        m_error = error;
        done(error);
    });
}

void MediaFile::StopCommit()
{
    m_commitStopped->store(true);
}

std::string MediaFile::FailureReason() const
{
    return WriteFailureReason(m_error, m_shownPath, PartPath());
}
