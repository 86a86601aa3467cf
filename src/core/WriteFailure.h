#pragma once

#include <string>
#include <string_view>

// Why a media file could not be written, from the system's error number, naming the
// user's file (targetPath) and never a file of the program's own: "Disk full" with the
// .part file (partPath) that holds what has arrived, "In use by another Quillmark" when
// another run holds the file, that the name was taken by a file that appeared meanwhile
// (EEXIST), else "Cannot write " + the file's name, its folder and the system's cause
// ("Permission denied", "Read-only file system", "File too large"...).
std::string WriteFailureReason(int error, std::string_view targetPath, std::string_view partPath);

// How a reason for a full disk begins; alone, it ends a recording that keeps what fit.
constexpr std::string_view DiskFull = "Disk full";
