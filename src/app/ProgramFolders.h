#pragma once

#include <QString>

// Where the program keeps its files. A copy that runs from a folder it may write to keeps
// settings.ini, the cookie store and the batch list beside itself (portable use) and saves
// videos there by default. An installed copy, or one in a read-only folder, keeps
// settings.ini in the user's config folder ($XDG_CONFIG_HOME/quillmark), the cookie store
// and the batch list in its data folder ($XDG_DATA_HOME/quillmark), and saves videos into
// the user's video folder by default.
struct ProgramFolders
{
    // installedFolder is where an installation puts the program: a copy there is never
    // portable, even for a user who may write to it. The config folder is created when
    // used; settings.ini appears there at the first save.
    static ProgramFolders Choose(const QString &programFolder, const QString &installedFolder);

    QString settingsFile;
    QString cookieFile;
    QString batchFile; // the SQLite database of the batch list; its folder exists
    QString defaultOutputFolder; // native separators, with the trailing one
};
