/*
 * Makes the names that media files and list folders are saved under, checks names and folders read
 * back, and joins folder and name into a path. A media name is made UTF-8 first, then given its
 * extension and cut last, so the limit is measured on the final bytes.
 */
#include "core/MediaTarget.h"

#include "core/AsciiText.h"
#include "core/DownloadOptions.h"
#include "core/FileName.h"
#include "core/PageDispatch.h"
#include "core/Utf8Text.h"

#include <algorithm>

namespace {

// Cut in the stem, so the name keeps its extension.
std::string FitNameLength(const std::string &name)
{
    if (name.size() <= MaxMediaNameBytes)
        return name;
    const std::size_t dot = name.rfind('.');
    // An extension that would fill the limit by itself counts as none, so the subtraction below
    // cannot wrap and the stem has room for a byte at least. With ".mp4" the stem keeps up to 246
    // bytes.
    const std::string_view extension =
        dot != std::string::npos && name.size() - dot < MaxMediaNameBytes ? std::string_view(name).substr(dot) : "";
    const std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size());
    return std::string(CutUtf8(stem, MaxMediaNameBytes - extension.size())) + std::string(extension);
}

} // namespace

std::string MediaFileName(std::string_view cleanedName, int quality, PageRoad road)
{
    // "", "." and ".." would name the folder itself or its parent.
    const bool usable = cleanedName.find_first_not_of('.') != std::string_view::npos;
    // UTF-8 throughout, so two titles never meet in one file-system name.
    const std::string name = usable ? AsUtf8(cleanedName) : std::string(DefaultMediaFileName);
    // Tested first because sound alone gets its extension on any road.
    if (quality == vqSoundOnly)
        return FitNameLength(ChangeFileExt(name, ".m4a"));
    return FitNameLength(quality > 0 && road == PageRoad::Site ? ChangeFileExt(name, ".mp4") : name);
}

std::string ListFolderName(std::string_view title)
{
    const std::string cleaned = AsUtf8(CleanFileName(title));
    std::string_view name = cleaned;
    // Dots and blanks at the ends: ".." leads out, and some file systems drop the rest.
    const auto inner = [](char c) { return c != '.' && c != ' '; };
    const auto first = std::find_if(name.begin(), name.end(), inner);
    // The reverse search's base is one past the last character kept: "..a. " gives first 2 and
    // last 3, so "a". With only dots and blanks, first is the end and last the beginning, hence
    // the test below.
    const auto last = std::find_if(name.rbegin(), name.rend(), inner).base();
    if (first >= last)
        return {};
    name = name.substr(static_cast<std::size_t>(first - name.begin()), static_cast<std::size_t>(last - first));
    return std::string(CutUtf8(name, MaxMediaNameBytes));
}

bool IsPlainFileName(std::string_view name)
{
    constexpr std::size_t LongestName = 255;
    return !name.empty() && name.size() <= LongestName && name.find_first_not_of('.') != std::string_view::npos
           && name.find_first_of("/\\") == std::string_view::npos && !HasControlCharacter(name);
}

bool IsPlainFolder(std::string_view folder)
{
    if (folder.empty() || folder.front() != '/' || folder.back() != '/')
        return false;
    for (std::size_t at = 1; at < folder.size();) {
        // Always finds a delimiter, since the folder was checked to end in one. "/a/b/" yields the
        // steps "a" and "b"; "/" alone yields none.
        const std::size_t end = folder.find('/', at);
        const std::string_view step = folder.substr(at, end - at);
        if (step == "." || step == ".." || HasControlCharacter(step))
            return false;
        at = end + 1;
    }
    return true;
}

std::string MediaTargetPath(std::string_view outputFolder, std::string_view mediaFileName)
{
    return IncludeTrailingPathDelimiter(outputFolder) + std::string(mediaFileName);
}
