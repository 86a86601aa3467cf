/*
 * Filters a list in place by remembering each line's lower-case form, so the first spelling met is
 * kept.
 */
#include "core/DuplicateLines.h"

#include "core/AsciiText.h"

#include <unordered_set>

std::vector<std::string> WithoutDuplicateLines(std::vector<std::string> lines)
{
    std::unordered_set<std::string> seen;
    seen.reserve(lines.size());
    std::erase_if(lines, [&seen](const std::string &line) { return !seen.insert(AsciiLower(line)).second; });
    return lines;
}
