#include "app/ProgramFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// A folder made here holds the user's cookies and list: it is theirs alone. One that
// stands already keeps the mode its owner gave it.
void MakeOwnFolder(const QString &path)
{
    if (QFileInfo::exists(path))
        return;
    if (!QDir().mkpath(path)
        || !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        qWarning("Cannot make the folder %s", qUtf8Printable(path));
}

// The folder name under the user's config and data folders.
const QString ProgramFolder = QStringLiteral("/quillmark");
// Earlier versions kept the cookie store under the application name's spelling.
const QString EarlierDataFolder = QStringLiteral("/Quillmark");
const QString CookieFileName = QStringLiteral("cookies.txt");
const QString BatchFileName = QStringLiteral("batch.sqlite");

QString FolderWithSeparator(const QString &folder)
{
    return QDir::toNativeSeparators(QDir::cleanPath(folder) + QLatin1Char('/'));
}

// A folder nobody has write permission for counts as read-only even where the process
// could write regardless (an administrator's run), as the settings writer holds it.
bool IsWritableFolder(const QFileInfo &folder)
{
    constexpr QFileDevice::Permissions anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return folder.isDir() && folder.isWritable() && (folder.permissions() & anyWrite);
}

bool IsInstalledCopy(const QFileInfo &programFolder, const QString &installedFolder)
{
    const QString installed = QFileInfo(installedFolder).canonicalFilePath();
    return !installed.isEmpty() && programFolder.canonicalFilePath() == installed;
}

// A cookie store left where an earlier version kept it moves to the current folder,
// unless that has one already (on a file system that ignores case both are the same).
// Where it cannot move, it is used where it is. Returns the cookie file to use.
QString TakeOverEarlierCookieFile(const QString &earlier, const QString &current)
{
    if (!QFileInfo::exists(earlier) || QFileInfo::exists(current))
        return current;
    MakeOwnFolder(QFileInfo(current).path());
    if (!QFile::rename(earlier, current))
        return earlier;
    QDir().rmdir(QFileInfo(earlier).path()); // only when nothing else is left there
    return current;
}

} // namespace

ProgramFolders ProgramFolders::Choose(const QString &programFolder, const QString &installedFolder)
{
    const QFileInfo folder(programFolder);
    if (IsWritableFolder(folder) && !IsInstalledCopy(folder, installedFolder)) {
        const QDir beside(programFolder);
        return {beside.filePath(QStringLiteral("settings.ini")), beside.filePath(CookieFileName),
                beside.filePath(BatchFileName), FolderWithSeparator(programFolder)};
    }
    const QDir config(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + ProgramFolder);
    MakeOwnFolder(config.path());
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString cookieFile = TakeOverEarlierCookieFile(QDir(data + EarlierDataFolder).filePath(CookieFileName),
                                                         QDir(data + ProgramFolder).filePath(CookieFileName));
    const QDir dataFolder(data + ProgramFolder);
    MakeOwnFolder(dataFolder.path());
    return {config.filePath(QStringLiteral("settings.ini")), cookieFile, dataFolder.filePath(BatchFileName),
            FolderWithSeparator(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation))};
}
