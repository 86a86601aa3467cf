/*
 * Opens, writes and names output files with POSIX calls. A descriptor from OpenOutputFile carries
 * a lock; FlushAndName flushes through such a descriptor, has GiveFinalName rename the file and
 * closes it only then. ReplaceFileText and WriteNewFile both write a whole string through
 * WriteWhole. Errors travel in errno, except that FlushAndName returns the number itself.
 */
#include "net/OutputFiles.h"

#include "net/NetLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes fd keeping the errno that explains the failure.
int Refuse(int fd, int error)
{
    ::close(fd);
    // Set after the close, which may change errno.
    errno = error;
    return -1;
}

bool WriteWhole(int fd, const std::string &text)
{
    const char *data = text.data();
    std::size_t left = text.size();
    // One write may take only part: if 4 of 10 bytes go, the next round offers the other 6.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of zero bytes sets no errno, so the caller would read a stale one.
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// A name given is on disk only once its folder is.
void SyncFolderOf(const std::string &path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Only a warning: the file already has its name, so the save is not reported as failed.
    if (fd < 0 || ::fsync(fd) != 0)
        qCWarning(lcNet) << "The folder of a saved file could not be flushed:" << ::strerror(errno);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

int OpenOutputFile(const std::string &path, bool create)
{
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0);
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0)
        return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return Refuse(fd, errno);
    if (!S_ISREG(status.st_mode))
        return Refuse(fd, EINVAL);
    // The lock belongs to this open file and goes when its last descriptor is closed.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return Refuse(fd, errno);
    // Regular files never block; the flag was only there for the open.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        return Refuse(fd, errno);
    return fd;
}

bool GiveFinalName(const std::string &partPath, const std::string &path, bool mayReplace)
{
    if (mayReplace)
        return std::rename(partPath.c_str(), path.c_str()) == 0;
    // The kernel checks and renames in one step; a separate look beforehand would leave a moment
    // for another file to appear.
    if (::renameat2(AT_FDCWD, partPath.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a new link fails on a name that stands, as well.
    if (::link(partPath.c_str(), path.c_str()) != 0)
        return false;
    ::unlink(partPath.c_str());
    return true;
}

int FlushAndName(int fd, const std::string &partPath, const std::string &path, bool mayReplace,
                 const std::atomic<bool> &stopped)
{
    int error = ::fsync(fd) == 0 ? 0 : errno;
    // Read after the flush, which can take long, so a stop during it still counts; once naming
    // begins, it no longer does.
    if (error == 0 && stopped)
        error = ECANCELED;
    if (error == 0 && !GiveFinalName(partPath, path, mayReplace))
        error = errno;
    ::close(fd);
    if (error == 0)
        SyncFolderOf(path);
    return error;
}

bool ReplaceFileText(const std::string &path, const std::string &text)
{
    const std::string next = path + ".new";
    // A leftover of a crash (or anything planted there) goes first, so the new one is
    // created, never opened through a link.
    if (::unlink(next.c_str()) != 0 && errno != ENOENT)
        return false;
    const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // The data must be on disk before the rename, or a crash could leave the name on a file
    // without its content.
    const bool written = WriteWhole(fd, text) && ::fdatasync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!written || std::rename(next.c_str(), path.c_str()) != 0) {
        // The rename's errno is fresh, while a write's was saved before the close; either is kept
        // across the unlink.
        const int failure = written ? errno : error;
        ::unlink(next.c_str());
        errno = failure;
        return false;
    }
    return true;
}

bool WriteNewFile(const std::string &path, const std::string &bytes)
{
    const int fd = OpenOutputFile(path, true);
    if (fd < 0)
        return false;
    // Without the cut, 30 new bytes over 100 old ones would leave 70 old bytes at the end.
    const bool written = ::ftruncate(fd, 0) == 0 && WriteWhole(fd, bytes);
    ::close(fd);
    if (!written)
        std::remove(path.c_str());
    return written;
}
