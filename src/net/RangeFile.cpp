#include "net/RangeFile.h"

#include "core/FileName.h"
#include "core/WriteFailure.h"
#include "net/MediaFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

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
    std::ifstream in(RecordPathOf(path), std::ios::binary);
    if (!in)
        return std::nullopt;
    // A record is a few lines; anything longer is not one.
    std::string text(4096, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::optional<RangeRecord> record = ParseRangeRecord(text);
    struct stat part {};
    if (!record || ::stat(MediaFile::PartPathOf(path).c_str(), &part) != 0
        || static_cast<std::uint64_t>(part.st_size) != record->total)
        return std::nullopt;
    return record;
}

bool RangeFile::Open(std::uint64_t size)
{
    Close();
    m_fd = ::open(MediaFile::PartPathOf(m_path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0)
        return Failed();
    const auto length = static_cast<off_t>(size);
    if (::ftruncate(m_fd, length) != 0)
        return Failed();
    // Reserved at once, so the parts never find the disk full half-way; a file system
    // that cannot reserve still takes the writes.
    const int reserved = size == 0 ? 0 : ::posix_fallocate(m_fd, 0, length);
    if (reserved == 0 || reserved == EOPNOTSUPP || reserved == EINVAL)
        return true;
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
    // Written beside and renamed over, so a crash leaves the old record or the new one.
    const std::string path = RecordPathOf(m_path);
    const std::string next = path + ".new";
    {
        std::ofstream out(next, std::ios::binary | std::ios::trunc);
        out << RangeRecordText(record);
        if (!out.flush())
            return false;
    }
    return std::rename(next.c_str(), path.c_str()) == 0;
}

void RangeFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool RangeFile::Commit()
{
    const bool synced = m_fd >= 0 && ::fsync(m_fd) == 0;
    if (!synced)
        Failed();
    Close();
    if (!synced)
        return false;
    if (std::rename(MediaFile::PartPathOf(m_path).c_str(), m_path.c_str()) != 0)
        return Failed();
    std::remove(RecordPathOf(m_path).c_str());
    return true;
}

std::string RangeFile::FailureReason() const
{
    return WriteFailureReason(m_error, ExtractFileName(m_path));
}

// Keeps the system's reason; false, for the caller to return.
bool RangeFile::Failed()
{
    m_error = errno;
    return false;
}
