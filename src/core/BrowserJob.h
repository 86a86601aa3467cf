#pragma once

#include "core/BrowserContext.h"

#include <string>
#include <vector>

// What the browser extension asks to save: the media addresses it saw on a page (none:
// the page itself), with the page's title and what the browser sends with them.
struct BrowserJob
{
    std::string pageUrl;
    std::string title;
    std::vector<std::string> media;
    BrowserContext context;

    bool operator==(const BrowserJob &) const = default;
};
