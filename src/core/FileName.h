#pragma once

#include <string>
#include <string_view>

// A raw page title as a file name: entities decoded, trimmed, ".flv" appended, cleaned.
std::string TitleToFileName(std::string_view title);

// Every occurrence of pattern replaced, searching again from the start after each
// replacement, so an occurrence a replacement forms with its neighbours goes as well.
// A replacement at least as long as its pattern is done in one left-to-right pass
// instead (the repeated search would never end). An empty pattern changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement);

// The name without the characters a file name cannot hold, nor, when it is UTF-8, the
// formatting characters that would make it show other than it is.
std::string CleanFileName(std::string_view name);

// CleanFileName for the name of any other page's file, each run of spaces then folded to
// one, as a removed character leaves two ("Night : Day" gives "Night Day"). The sites'
// names keep what CleanFileName leaves.
std::string CleanFoldedFileName(std::string_view name);

// The path with its last extension (a '.' after the last path delimiter) replaced by
// ext, or ext appended when there is none; ".flv" alone counts as an extension.
std::string ChangeFileExt(std::string_view path, std::string_view ext);

// The folder with a trailing path delimiter ('\\' on Windows, '/' elsewhere) added when
// missing; an empty folder becomes the delimiter alone.
std::string IncludeTrailingPathDelimiter(std::string_view folder);

// The file name part of a path (after the last path delimiter).
std::string ExtractFileName(std::string_view path);
