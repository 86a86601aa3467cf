#pragma once

#include <string>
#include <string_view>

// Why a media file could not be written, from the system's error number: "Disk full" when
// the disk or the user's quota has no room left, else "Cannot write " + the file's name
// (a file size limit, a folder that went away, a read-only disk...).
std::string WriteFailureReason(int error, std::string_view fileName);
