#include "core/PageDispatch.h"

#include "core/AsciiText.h"
#include "core/FileName.h"
#include "core/SiteConstants.h"

namespace {

constexpr int BatchMode = 1;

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

} // namespace

DispatchAction DispatchPageResult(int downloadMode, bool downloadChosen, std::string_view pageUrl, ResultSlots &result)
{
    if (result.FileName.empty())
        result.FileName = DefaultMediaFileName;

    DispatchAction action;
    if (downloadMode == BatchMode) {
        if (!result.DownloadUrl.empty()) {
            action.kind = DispatchAction::Kind::QueueItem;
            action.item = {result.DownloadUrl, CleanFileName(result.FileName)};
        }
        return action;
    }
    if (!result.DownloadUrl.empty() && !downloadChosen)
        return CacheLinkAction(pageUrl, result);
    action.kind = DispatchAction::Kind::StartTransfer;
    return action;
}
