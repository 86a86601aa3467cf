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

RangeFile::RangeFile(std::string path)
    : m_path(std::move(path))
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

std::optional<RangeRecord> RangeFile::EarlierRecord(const std::string &path)
{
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

void RangeFile::DropRecord(const std::string &path)
{
    // A replacement a crash left beside it is removed by the next ReplaceFileText.
    ::unlink(RecordPathOf(path).c_str());
}

bool RangeFile::Open(std::uint64_t size)
{
    Close();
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
    // The bytes it names as done must be on disk before it says so.
    if (m_fd >= 0 && ::fdatasync(m_fd) != 0)
        return Failed();
    return ReplaceFileText(RecordPathOf(m_path), RangeRecordText(record)) || Failed();
}

void RangeFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool RangeFile::Commit(bool mayReplace)
{
    const bool synced = m_fd >= 0 && ::fsync(m_fd) == 0;
    if (!synced)
        Failed();
    Close();
    if (!synced)
        return false;
    if (!GiveFinalName(MediaFile::PartPathOf(m_path), m_path, mayReplace))
        return Failed();
    DropRecord(m_path);
    return true;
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
