#pragma once

#include <string>

// Makes the file at path readable and writable by its owner alone (taking away what
// group and others may do), creating it empty when missing: the cookie jar and the batch list hold session cookies and signed media
// addresses, and the libraries that write them keep the mode of the file they find.
// A link or anything but a regular file is left alone. False when it could not be done.
bool KeepPrivate(const std::string &path);
