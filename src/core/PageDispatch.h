#pragma once

#include "core/DownloadOptions.h"
#include "core/ExtractionRules.h"
#include "core/PageFacts.h"
#include "core/PageRoad.h"

#include <string>
#include <string_view>

// One resolved batch item on its way to the batch list.
struct TMy_Download
{
    std::string Url;
    std::string FileName;
    PageRoad Road = PageRoad::Site;
};

inline constexpr std::string_view DefaultMediaFileName = "get_video.flv";
// Why a batch page of the sites' road that loaded gave no media address (any other
// page's reason is NoVideoFoundOn and its address).
inline constexpr std::string_view NoVideoFoundReason = "No video found on the page";

// What the download window does with a page once its attempts are over.
struct DispatchAction
{
    enum class Kind {
        StartTransfer,    // single mode: the transfer phase (it reports a missing address itself)
        ResolveCacheLink, // cache-link mode on a YouTube page: ask the server for the redirect
        ReportLink,       // cache-link mode elsewhere: the media address is the link
        QueueItem,        // batch mode: hand the item to the batch list
        PageFailed,       // batch mode without an address: the list shows the page and why
    };
    Kind kind = Kind::PageFailed;
    std::string pageUrl;
    PageRoad road = PageRoad::Site;
    ResultSlots result;  // the page's result slots, the file name filled in
    std::string link;    // ReportLink
    TMy_Download item;   // QueueItem
    std::string failure; // PageFailed, and StartTransfer without an address: what to tell
    PageFacts facts;     // what the page says of its video, for the saved file; none without a page
};

// Decides the consumer of a page's result by mode. Fills in the default file name when
// none was found. Any mode other than batch is single mode: its panel is the one shown.
// loadFailure: why the page could not be loaded at all, empty when it was; answerStatus:
// the status code its final answer came with, 0 when none did.
DispatchAction DispatchPageResult(TDownloadMode downloadMode, bool downloadChosen, std::string_view pageUrl,
                                  ResultSlots result, std::string_view loadFailure = {}, int answerStatus = 0);

// Whether carrying out the action ends the resolution run: the pages after it are not
// loaded.
bool EndsRun(DispatchAction::Kind kind);
