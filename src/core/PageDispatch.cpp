#include "core/PageDispatch.h"

#include "core/AsciiText.h"
#include "core/FileName.h"
#include "core/SiteConstants.h"

namespace {

DispatchAction CacheLinkAction(std::string_view pageUrl, const ResultSlots &result)
{
    DispatchAction action;
    if (ContainsNoCase(pageUrl, YouTubeDomain)) {
        action.kind = DispatchAction::Kind::ResolveCacheLink;
    } else {
        action.kind = DispatchAction::Kind::ReportLink;
        // The link lands in a one-line field: a text with control characters is no link.
        if (!HasControlCharacter(result.DownloadUrl))
            action.link = result.DownloadUrl;
    }
    return action;
}

// What the user is told of a page that ended without a media address: in single mode
// the message, in batch mode the failed row's reason. Another site's page that loaded is
// told to have no video, or the error it was answered with; one that did not load is told
// as the sites' pages are.
std::string NoMediaText(TDownloadMode downloadMode, PageRoad road, std::string_view pageUrl,
                        std::string_view loadFailure, int answerStatus)
{
    const std::string page(pageUrl);
    if (road == PageRoad::AnyPage && loadFailure.empty() && answerStatus >= 400)
        return "HTTP " + std::to_string(answerStatus) + " from " + page;
    const bool noVideo = road == PageRoad::AnyPage && loadFailure.empty();
    if (downloadMode != TDownloadMode::Batch)
        return (noVideo ? std::string(NoVideoFoundOn) : std::string("Unable get html from ")) + page;
    if (!loadFailure.empty())
        return std::string(loadFailure);
    return noVideo ? std::string(NoVideoFoundOn) + page : std::string(NoVideoFoundReason);
}

DispatchAction Decide(TDownloadMode downloadMode, bool downloadChosen, std::string_view pageUrl,
                      const ResultSlots &result)
{
    DispatchAction action;
    action.road = RoadOf(pageUrl);
    if (downloadMode == TDownloadMode::Batch) {
        if (!result.DownloadUrl.empty()) {
            action.kind = DispatchAction::Kind::QueueItem;
            action.item = {result.DownloadUrl, CleanFileName(result.FileName), action.road};
        } else {
            action.kind = DispatchAction::Kind::PageFailed;
        }
        return action;
    }
    if (!result.DownloadUrl.empty() && !downloadChosen)
        return CacheLinkAction(pageUrl, result);
    action.kind = DispatchAction::Kind::StartTransfer;
    return action;
}

} // namespace

DispatchAction DispatchPageResult(TDownloadMode downloadMode, bool downloadChosen, std::string_view pageUrl,
                                  ResultSlots result, std::string_view loadFailure, int answerStatus)
{
    if (result.FileName.empty())
        result.FileName = DefaultMediaFileName;
    DispatchAction action = Decide(downloadMode, downloadChosen, pageUrl, result);
    action.pageUrl = pageUrl;
    if (result.DownloadUrl.empty())
        action.failure = NoMediaText(downloadMode, action.road, pageUrl, loadFailure, answerStatus);
    action.result = std::move(result);
    return action;
}

bool EndsRun(DispatchAction::Kind kind)
{
    switch (kind) {
    case DispatchAction::Kind::ResolveCacheLink:
    case DispatchAction::Kind::ReportLink:
        return true;
    case DispatchAction::Kind::StartTransfer:
    case DispatchAction::Kind::QueueItem:
    case DispatchAction::Kind::PageFailed:
        return false;
    }
    return false;
}
