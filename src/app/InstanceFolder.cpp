#include "app/InstanceFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the folder with owner-only access when missing; then it must be private,
// whoever made it.
bool MakePrivateFolder(const QString &path)
{
    if (::mkdir(QFile::encodeName(path).constData(), S_IRWXU) != 0 && errno != EEXIST)
        return false;
    return IsPrivateFolder(path);
}

} // namespace

bool IsPrivateFolder(const QString &path)
{
    struct stat status {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

QString InstanceFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (IsPrivateFolder(runtime))
        return runtime;
    // The temporary folder is shared: another user may have taken the name first.
    const QString shared = QDir::tempPath() + QStringLiteral("/quillmark-") + QString::number(::geteuid());
    if (MakePrivateFolder(shared))
        return shared;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return QString();
    const QString own = cache + QStringLiteral("/quillmark-instance");
    return MakePrivateFolder(own) ? own : QString();
}

#else

// The temporary folder is the user's own here.
bool IsPrivateFolder(const QString &path)
{
    return QFileInfo(path).isDir();
}

QString InstanceFolder()
{
    return QDir::tempPath();
}

#endif
