#pragma once

#include <string>
#include <string_view>

// The name a media file is saved under: UTF-8 (text that is not is read as
// Windows-1252), ".mp4" in place of the extension from the HQ level up, at most 255
// bytes with its extension kept. A name left empty (or only dots) by cleaning falls back
// to the default name.
std::string MediaFileName(std::string_view cleanedName, int quality);

// The file's path inside the output folder.
std::string MediaTargetPath(std::string_view outputFolder, std::string_view mediaFileName);
