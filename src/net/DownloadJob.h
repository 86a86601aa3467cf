#pragma once

#include "core/BrowserContext.h"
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
    BrowserContext browser = {}; // a job from the browser: what it sends with the media
};
