#pragma once

#include <string>
#include <string_view>
#include <vector>

// The lines of a text, split at CR LF, CR or LF; a line break at the very end opens no
// line, so an empty text has none.
std::vector<std::string> SplitLines(std::string_view text);

// The lines joined with LF between them.
std::string JoinLines(const std::vector<std::string> &lines);

// The lines without those that equal an earlier line, comparing ASCII letters without
// regard to case and everything else exactly; the first copy of each line stays where it
// is. Empty lines are lines too. One pass with a set of the lines seen: linear time.
std::vector<std::string> WithoutDuplicateLines(std::vector<std::string> lines);
