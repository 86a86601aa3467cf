#include "app/ProgramFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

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

} // namespace

ProgramFolders ProgramFolders::Choose(const QString &programFolder, const QString &installedFolder)
{
    const QFileInfo folder(programFolder);
    if (IsWritableFolder(folder) && !IsInstalledCopy(folder, installedFolder)) {
        const QDir beside(programFolder);
        return {beside.filePath(QStringLiteral("settings.ini")), beside.filePath(QStringLiteral("cookies.txt")),
                FolderWithSeparator(programFolder)};
    }
    const QDir config(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                      + QStringLiteral("/quillmark"));
    config.mkpath(QStringLiteral("."));
    const QDir data(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    return {config.filePath(QStringLiteral("settings.ini")), data.filePath(QStringLiteral("cookies.txt")),
            FolderWithSeparator(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation))};
}
