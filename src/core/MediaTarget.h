#pragma once

#include "core/PageRoad.h"

#include <cstddef>
#include <string>
#include <string_view>

// No common file system takes a name over 255 bytes, and the file is first written
// under its name with ".part" added.
constexpr std::size_t MaxMediaNameBytes = 250;

// The name a media file is saved under: UTF-8 (text that is not is read as
// Windows-1252), on the sites' road ".mp4" in place of the extension from the HQ level
// up (any other page's file keeps the extension it was named with), ".m4a" for the sound
// alone on any road (the sound's codec may change it later), at most 250 bytes (255 with ".part")
// with its extension kept. A name left empty (or only dots) by cleaning falls back to
// the default name.
std::string MediaFileName(std::string_view cleanedName, int quality, PageRoad road = PageRoad::Site);

// The folder a list's items are saved in, inside the output folder: the list's title
// made a name as a file's is (UTF-8, at most 250 bytes, blanks and dots at its ends
// dropped); empty (the output folder itself) when nothing of it is left.
std::string ListFolderName(std::string_view title);

// Whether a name read back from the store (or anywhere outside this run) names a file
// inside its folder: not empty, not "." or "..", no path delimiter, no control character,
// no longer than a file system takes.
bool IsPlainFileName(std::string_view name);
// Whether a folder read back from the store is an absolute path with its trailing
// delimiter and no "." or ".." step that could lead elsewhere.
bool IsPlainFolder(std::string_view folder);

// The file's path inside the output folder.
std::string MediaTargetPath(std::string_view outputFolder, std::string_view mediaFileName);
