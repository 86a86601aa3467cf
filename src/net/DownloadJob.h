#pragma once

#include "core/BrowserContext.h"
#include "core/DownloadOptions.h"
#include "core/ListChoice.h"

#include <optional>
#include <string>
#include <vector>

// One submission, as the session makes it from the addresses given (MakeJob): the pages
// to resolve, where their results go and where the files are saved.
struct DownloadJob
{
    // An address as given, and the normalised page it names; empty: refused (or blank).
    struct Given
    {
        std::string address;
        std::string page;
    };

    std::vector<std::string> urls; // normalised pages, each once
    std::vector<Given> given;
    TDownloadMode mode = TDownloadMode::Single;
    bool downloadChosen = true; // download the file rather than report its cache link
    std::string outputFolder;
    // Without a window: a page that cannot be read, or stops at an age gate, fails alone
    // and the job goes on with the next one.
    bool skipsUnreadablePages = false;
    // A page of any other site that lists several videos, or a feed, is taken apart
    // into the items chosen; none: a list page is taken as one page.
    std::optional<ListChoice> lists;
    BrowserContext browser = {}; // a job from the browser: what it sends with the media
};
