#include "net/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool KeepPrivate(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    struct stat status {};
    // Only what others may do is taken away: a file its owner made read-only stays so.
    const bool done = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
                      && ((status.st_mode & (S_IRWXG | S_IRWXO)) == 0 || ::fchmod(fd, status.st_mode & S_IRWXU) == 0);
    ::close(fd);
    return done;
}
