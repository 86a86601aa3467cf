/*
 * Checks for and creates the output folder through Qt's file classes.
 */
#include "net/OutputFolder.h"

#include "net/LocalText.h"

#include <QDir>
#include <QFileInfo>

bool OutputFolderExists(const std::string &folder)
{
    return QFileInfo(ToWidgetText(folder)).isDir();
}

std::optional<std::string> CreateOutputFolder(const std::string &folder)
{
    if (folder.empty())
        return "Unable to create directory";
    QDir().mkpath(ToWidgetText(folder));
    // Decides the outcome in place of mkpath's result; a plain file under that name fails here
    // too.
    if (!OutputFolderExists(folder))
        return "Cannot create " + folder;
    return std::nullopt;
}
