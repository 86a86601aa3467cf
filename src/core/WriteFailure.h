#pragma once

#include <string>
#include <string_view>

// Why a media file could not be written, from the system's error number: "Disk full" when
// the disk or the user's quota has no room left, "In use by another Quillmark" when
// another run holds the file, that the name was taken by a file that appeared meanwhile
// (EEXIST), else "Cannot write " + the file's name
// (a file size limit, a folder that went away, a read-only disk...).
std::string WriteFailureReason(int error, std::string_view fileName);
