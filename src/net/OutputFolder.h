#pragma once

#include <optional>
#include <string>

bool OutputFolderExists(const std::string &folder);

// Creates the folder with its missing parents. Nothing when it stands afterwards, else
// why not: "Unable to create directory" for an empty name, "Cannot create " + folder.
std::optional<std::string> CreateOutputFolder(const std::string &folder);
