#pragma once

#include <string>
#include <string_view>

// A raw page title as a file name: entities decoded, trimmed, ".flv" appended, cleaned.
std::string TitleToFileName(std::string_view title);

// Every occurrence of pattern replaced, searching again from the start after each
// replacement. Callers pass replacements shorter than their pattern.
std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement);

// The name without the characters a file name cannot hold.
std::string CleanFileName(std::string_view name);

// The path with its last extension replaced by ext (appended when there is none).
std::string ChangeFileExt(std::string_view path, std::string_view ext);

// The folder with a trailing path delimiter added when missing.
std::string IncludeTrailingPathDelimiter(std::string_view folder);

// The file name part of a path (after the last path delimiter).
std::string ExtractFileName(std::string_view path);
