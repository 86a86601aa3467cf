#pragma once

#include <string>

class BatchDownloads;

// The name a batch item is saved under in folder: its own, unless a row of the list
// already writes that path; then the first "<stem> (2)<ext>", "<stem> (3)<ext>", ...
// that no row writes and that names neither a file nor a .part file in the folder.
std::string BatchFileName(const BatchDownloads &batch, const std::string &folder, const std::string &name);
