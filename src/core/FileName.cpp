#include "core/FileName.h"

#include "core/AsciiText.h"
#include "core/Utf8Text.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace {

#ifdef _WIN32
constexpr char PathDelimiter = '\\';
// Qt hands out '/' paths on Windows as well; ':' ends a drive.
constexpr std::string_view NameDelimiters = "\\/:";
#else
constexpr char PathDelimiter = '/';
constexpr std::string_view NameDelimiters = "/";
#endif

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> TitleEntities{{
    {"&amp;", "&"},
    {"&quot;", ""},
    {"&lt;", ""},
    {"&gt;", ""},
    {"&nbsp;", " "},
    {"&copy;", "@"},
}};

bool IsForbiddenInFileName(char c)
{
    constexpr std::string_view forbidden = "*/:<>?\\|";
    return static_cast<unsigned char>(c) < 32 || forbidden.find(c) != std::string_view::npos;
}

std::size_t FileNameStart(std::string_view path)
{
    const auto delimiter = path.find_last_of(NameDelimiters);
    return delimiter == std::string_view::npos ? 0 : delimiter + 1;
}

// A shrinking replacement can only form a new occurrence that overlaps it, so searching
// again from pattern.size() - 1 bytes before it finds exactly what a search from the
// start would find.
std::string ReplaceShrinking(std::string text, std::string_view pattern, std::string_view replacement)
{
    std::size_t at = text.find(pattern);
    while (at != std::string::npos) {
        text.replace(at, pattern.size(), replacement);
        at = text.find(pattern, at >= pattern.size() - 1 ? at - (pattern.size() - 1) : 0);
    }
    return text;
}

// A replacement at least as long as its pattern would make the repeated search run
// forever; one pass from left to right replaces each original occurrence once.
std::string ReplaceOnePass(std::string_view text, std::string_view pattern, std::string_view replacement)
{
    std::string result;
    std::size_t from = 0;
    for (auto at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, from)) {
        result.append(text.substr(from, at - from)).append(replacement);
        from = at + pattern.size();
    }
    result.append(text.substr(from));
    return result;
}

} // namespace

std::string TitleToFileName(std::string_view title)
{
    std::string name(title);
    for (const auto &[entity, text] : TitleEntities)
        name = ReplaceAll(name, entity, text);
    return CleanFileName(std::string(TrimControls(name)) + ".flv");
}

std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement)
{
    if (pattern.empty())
        return std::string(text);
    if (replacement.size() >= pattern.size())
        return ReplaceOnePass(text, pattern, replacement);
    return ReplaceShrinking(std::string(text), pattern, replacement);
}

std::string CleanFileName(std::string_view name)
{
    std::string cleaned;
    cleaned.reserve(name.size());
    std::copy_if(name.begin(), name.end(), std::back_inserter(cleaned),
                 [](char c) { return !IsForbiddenInFileName(c); });
    // Only a name that is UTF-8 holds them: any other is read byte by byte as
    // Windows-1252, which has none. Checked after the controls are gone, since removing
    // one can join the bytes around it into such a character.
    return IsValidUtf8(cleaned) ? WithoutFormattingCharacters(cleaned) : cleaned;
}

std::string CleanFoldedFileName(std::string_view name)
{
    std::string folded = CleanFileName(name);
    const auto doubled = [](char a, char b) { return a == ' ' && b == ' '; };
    folded.erase(std::unique(folded.begin(), folded.end(), doubled), folded.end());
    return folded;
}

std::string ChangeFileExt(std::string_view path, std::string_view ext)
{
    const auto dot = path.rfind('.');
    const bool hasExtension = dot != std::string_view::npos && dot >= FileNameStart(path);
    return std::string(hasExtension ? path.substr(0, dot) : path) + std::string(ext);
}

std::string IncludeTrailingPathDelimiter(std::string_view folder)
{
    std::string result(folder);
    if (result.empty() || result.back() != PathDelimiter)
        result += PathDelimiter;
    return result;
}

std::string ExtractFileName(std::string_view path)
{
    return std::string(path.substr(FileNameStart(path)));
}
