#include "net/RangeFile.h"

#include "core/FileName.h"
#include "core/WriteFailure.h"
#include "net/MediaFile.h"
#include "net/NetLog.h"
#include "net/OutputFiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// A record names a few ranges per connection; even thousands of them stay far below this.
constexpr off_t MaxRecordBytes = 1024 * 1024;
// Room the disk keeps beyond a reservation, for the record, the join and the system.
constexpr std::uint64_t RoomKept = 16 * 1024 * 1024;

// The record's text when it is a regular file of a sane size (never a link, never a FIFO
// that would hang the read).
std::optional<std::string> ReadRecordText(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> text;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= MaxRecordBytes) {
        std::string read(static_cast<std::size_t>(status.st_size), '\0');
        if (::pread(fd, read.data(), read.size(), 0) == static_cast<ssize_t>(read.size()))
            text = std::move(read);
    }
    ::close(fd);
    return text;
}

// What the file's disk has free for this user, less the room it keeps.
std::optional<std::uint64_t> FreeRoom(int fd)
{
    struct statvfs disk {};
    if (::fstatvfs(fd, &disk) != 0)
        return std::nullopt;
    const std::uint64_t free = std::uint64_t{disk.f_bavail} * disk.f_frsize;
    return free > RoomKept ? free - RoomKept : 0;
}

} // namespace

RangeFile::RangeFile(DiskQueue &disk, std::string path)
    : m_disk(disk)
    , m_path(std::move(path))
{
}

RangeFile::~RangeFile()
{
    Close();
}

std::string RangeFile::RecordPathOf(const std::string &path)
{
    return MediaFile::PartPathOf(path) + ".ranges";
}

std::optional<RangeRecord> RangeFile::EarlierRecord(DiskQueue &disk, const std::string &path)
{
    disk.Settle(path);
    std::optional<std::string> text = ReadRecordText(RecordPathOf(path));
    if (!text)
        return std::nullopt;
    std::optional<RangeRecord> record = ParseRangeRecord(*text);
    struct stat part {};
    if (!record || ::lstat(MediaFile::PartPathOf(path).c_str(), &part) != 0 || !S_ISREG(part.st_mode)
        || static_cast<std::uint64_t>(part.st_size) != record->total)
        return std::nullopt;
    return record;
}

void RangeFile::DropRecord(DiskQueue &disk, const std::string &path)
{
    // Not before a record still queued is written. A replacement a crash left beside it is
    // removed by the next ReplaceFileText.
    disk.Settle(path);
    ::unlink(RecordPathOf(path).c_str());
}

bool RangeFile::Open(std::uint64_t size)
{
    Close();
    // The lock of a transfer of this file that just ended is held until its queued work is done.
    m_disk.Settle(m_path);
    m_fd = OpenOutputFile(MediaFile::PartPathOf(m_path), true);
    if (m_fd < 0)
        return Failed();
    struct stat before {};
    if (::fstat(m_fd, &before) != 0)
        return Failed();
    const auto length = static_cast<off_t>(size);
    if (::ftruncate(m_fd, length) != 0)
        return Failed();
    if (size == 0)
        return true;
    // The size is the server's word: what the disk cannot hold is refused before any of
    // it is reserved, so a lie never fills the disk.
    const auto held = static_cast<std::uint64_t>(before.st_blocks) * 512;
    if (const std::optional<std::uint64_t> free = FreeRoom(m_fd); free && size > held && size - held > *free) {
        GiveBack(before.st_size);
        m_error = ENOSPC;
        return false;
    }
    // Reserved at once, so the parts never find the disk full half-way; a file system
    // that cannot reserve still takes the writes.
    const int reserved = ::posix_fallocate(m_fd, 0, length);
    if (reserved == 0 || reserved == EOPNOTSUPP || reserved == EINVAL)
        return true;
    GiveBack(before.st_size);
    m_error = reserved;
    return false;
}

bool RangeFile::WriteAt(std::uint64_t offset, const char *data, std::size_t size)
{
    const std::size_t whole = size;
    while (size > 0) {
        const ssize_t written = ::pwrite(m_fd, data, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return Failed();
        if (written == 0) {
            m_error = ENOSPC;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += static_cast<std::uint64_t>(written);
    }
    m_writeBehind.Wrote(m_fd, whole);
    return true;
}

bool RangeFile::SaveRecord(const RangeRecord &record)
{
    // Nothing open, nothing this run wrote to speak for.
    if (m_fd < 0)
        return true;
    if (const int error = m_recordError->load()) {
        m_error = error;
        return false;
    }
    const int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return Failed();
    m_disk.Post(m_path, [fd, path = RecordPathOf(m_path), text = RangeRecordText(record), failed = m_recordError] {
        // The bytes it names as done must be on disk before it says so.
        const bool saved = ::fdatasync(fd) == 0 && ReplaceFileText(path, text);
        const int error = saved ? 0 : errno;
        ::close(fd);
        if (error != 0)
            failed->store(error);
        return error;
    });
    return true;
}

void RangeFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void RangeFile::Commit(bool mayReplace, QObject *receiver, std::function<void(int error)> done)
{
    // A file that is not open fails as EBADF.
    const int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    const int dupError = errno;
    Close();
    if (fd < 0) {
        m_error = dupError;
        done(m_error);
        return;
    }
    m_commitStopped->store(false);
    const auto work = [fd, part = MediaFile::PartPathOf(m_path), path = m_path, mayReplace,
                       recordFailed = m_recordError, stopped = m_commitStopped] {
        if (const int error = recordFailed->load()) {
            ::close(fd);
            return error;
        }
        const int error = FlushAndName(fd, part, path, mayReplace, *stopped);
        if (error == 0)
            ::unlink(RecordPathOf(path).c_str());
        return error;
    };
    m_disk.Post(m_path, work, receiver, [this, done = std::move(done)](int error) {
        m_error = error;
        done(error);
    });
}

void RangeFile::StopCommit()
{
    m_commitStopped->store(true);
}

std::string RangeFile::FailureReason() const
{
    return WriteFailureReason(m_error, m_path, MediaFile::PartPathOf(m_path));
}

// A reservation that failed may have taken blocks that hold nothing: a file that was
// empty before is made empty again.
void RangeFile::GiveBack(off_t sizeBefore)
{
    if (sizeBefore == 0 && ::ftruncate(m_fd, 0) != 0)
        qCWarning(lcNet) << "A failed reservation could not be given back:" << ::strerror(errno);
}

// Keeps the system's reason; false, for the caller to return.
bool RangeFile::Failed()
{
    m_error = errno;
    return false;
}
