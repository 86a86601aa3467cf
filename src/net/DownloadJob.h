#pragma once

#include "net/ResolutionRun.h"

#include <string>
#include <vector>

// One submission: the normalised page addresses, where their results go, and what the
// files are saved with.
struct DownloadJob
{
    std::vector<std::string> urls;
    ResolutionRun::Routing routing;
    std::string outputFolder;
    std::string visitorCookie;
};
