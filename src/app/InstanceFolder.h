#pragma once

#include <QString>

// The folder that holds the instance socket and its lock, created when missing: the
// user's runtime folder ($XDG_RUNTIME_DIR), else a folder of the user's own in the
// temporary folder, else one in the user's cache folder, the first that is private.
// Empty when none is.
QString InstanceFolder();

// True when path is a folder (not a link to one) that belongs to the current user and
// that nobody else may read, enter or write.
bool IsPrivateFolder(const QString &path);
