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
        action.link = result.DownloadUrl;
    }
    return action;
}

DispatchAction Decide(TDownloadMode downloadMode, bool downloadChosen, std::string_view pageUrl,
                      const ResultSlots &result, std::string_view loadFailure)
{
    DispatchAction action;
    if (downloadMode == TDownloadMode::Batch) {
        if (!result.DownloadUrl.empty()) {
            action.kind = DispatchAction::Kind::QueueItem;
            action.item = {result.DownloadUrl, CleanFileName(result.FileName)};
        } else {
            action.kind = DispatchAction::Kind::PageFailed;
            action.failure = loadFailure.empty() ? NoVideoFoundReason : loadFailure;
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
                                  ResultSlots result, std::string_view loadFailure)
{
    if (result.FileName.empty())
        result.FileName = DefaultMediaFileName;
    DispatchAction action = Decide(downloadMode, downloadChosen, pageUrl, result, loadFailure);
    action.pageUrl = pageUrl;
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
