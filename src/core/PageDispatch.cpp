#include "core/PageDispatch.h"

#include "core/AsciiText.h"
#include "core/CacheLink.h"
#include "core/FileName.h"
#include "core/SiteConstants.h"

namespace {

constexpr int BatchMode = 1;

DispatchAction CacheLinkAction(std::string_view pageUrl, const ResultSlots &slots)
{
    DispatchAction action;
    if (!ContainsNoCase(pageUrl, YouTubeDomain)) {
        action.kind = DispatchAction::Kind::ReportLink;
        action.link = slots.DownloadUrl;
        return action;
    }
    // An id that could shape the raw request is never sent; the link stays empty.
    if (auto videoId = VideoIdFromPageUrl(pageUrl)) {
        action.kind = DispatchAction::Kind::ResolveCacheLink;
        action.videoId = std::move(*videoId);
    } else {
        action.kind = DispatchAction::Kind::ReportLink;
    }
    return action;
}

} // namespace

DispatchAction DispatchPageResult(int downloadMode, bool downloadChosen, std::string_view pageUrl, ResultSlots &slots)
{
    if (slots.FileName.empty())
        slots.FileName = DefaultMediaFileName;

    DispatchAction action;
    if (downloadMode == BatchMode) {
        if (!slots.DownloadUrl.empty()) {
            action.kind = DispatchAction::Kind::QueueItem;
            action.item = {slots.DownloadUrl, CleanFileName(slots.FileName)};
        }
        return action;
    }
    if (!slots.DownloadUrl.empty() && !downloadChosen)
        return CacheLinkAction(pageUrl, slots);
    action.kind = DispatchAction::Kind::StartTransfer;
    return action;
}
