#include "core/MediaTarget.h"

#include "core/FileName.h"
#include "core/PageDispatch.h"

std::string MediaFileName(std::string_view cleanedName, int quality, PageRoad road)
{
    // "", "." and ".." would name the folder itself or its parent.
    const bool usable = cleanedName.find_first_not_of('.') != std::string_view::npos;
    const std::string name = usable ? std::string(cleanedName) : std::string(DefaultMediaFileName);
    return quality > 0 && road == PageRoad::Site ? ChangeFileExt(name, ".mp4") : name;
}

std::string MediaTargetPath(std::string_view outputFolder, std::string_view mediaFileName)
{
    return IncludeTrailingPathDelimiter(outputFolder) + std::string(mediaFileName);
}
