/*
 * Splits text into lines, joins lines into text and drops repeated ones.
 */
#include "core/TextLines.h"

#include "core/AsciiText.h"

#include <unordered_set>

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto end = text.find_first_of("\r\n");
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        // CR LF is removed as one break; taken singly, "a\r\nb" would gain an empty line.
        text.remove_prefix(end + (text.substr(end).starts_with("\r\n") ? 2 : 1));
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string> &lines)
{
    std::size_t size = lines.size();
    for (const std::string &line : lines)
        size += line.size();
    std::string text;
    text.reserve(size);
    for (const std::string &line : lines) {
        // Compares addresses, not contents, so a later line equal to the first still gets its LF.
        if (&line != &lines.front())
            text += '\n';
        text += line;
    }
    return text;
}

std::vector<std::string> WithoutDuplicateLines(std::vector<std::string> lines)
{
    std::unordered_set<std::string> seen;
    seen.reserve(lines.size());
    // insert reports false when the lowercased line is already in the set, which marks this one as
    // a repeat.
    std::erase_if(lines, [&seen](const std::string &line) { return !seen.insert(AsciiLower(line)).second; });
    return lines;
}
