/*
 * Checks the decision made once a page has been read: start a transfer, ask for or report a link,
 * queue an item or report a failure. DispatchPageResult returns that decision as a value and the
 * tests look at its fields. It depends on the mode, the flag after it, the site the page belongs
 * to, the address found, and optionally an error text and HTTP status. The cookie rule and the
 * actions that end the run are checked separately.
 */
#include "core/PageDispatch.h"

#include <gtest/gtest.h>

namespace {

constexpr TDownloadMode Single = TDownloadMode::Single;
constexpr TDownloadMode Batch = TDownloadMode::Batch;
const std::string YouTubePage = "http://www.youtube.com/watch?v=abc_12-Z";
const std::string MetacafePage = "http://www.metacafe.com/watch/123/x/";
// A page address of a site without its own handling; PageRoad::AnyPage is the road such a page
// takes.
const std::string AnyPage = "https://news.example/2024/storm";

} // namespace

TEST(PageDispatch, SingleModeStartsTheTransferWithOrWithoutAddress)
{
    const DispatchAction found = DispatchPageResult(Single, true, YouTubePage, {"http://media/x.flv", "Clip.flv"});
    EXPECT_EQ(found.kind, DispatchAction::Kind::StartTransfer);
    EXPECT_EQ(found.pageUrl, YouTubePage);
    EXPECT_EQ(found.result.DownloadUrl, "http://media/x.flv");
    EXPECT_EQ(found.result.FileName, "Clip.flv");

    // With no address found, even a false flag leads to a transfer. It carries the default name,
    // and the failure is told from there.
    const DispatchAction none = DispatchPageResult(Single, false, YouTubePage, {});
    EXPECT_EQ(none.kind, DispatchAction::Kind::StartTransfer);
    EXPECT_EQ(none.result.FileName, "get_video.flv");

    // A value other than Single and Batch is treated like Single instead of leaving the action
    // undecided.
    const DispatchAction unknownMode =
        DispatchPageResult(static_cast<TDownloadMode>(2), true, YouTubePage, {"http://media/x.flv", ""});
    EXPECT_EQ(unknownMode.kind, DispatchAction::Kind::StartTransfer);
}

TEST(PageDispatch, CacheLinkModeAsksTheServerOnlyForYouTubePages)
{
    // In single mode a false flag asks for the link instead of the file, provided an address was
    // found. YouTube's needs another request to the server; the Metacafe address is reported as it
    // is.
    const DispatchAction ask = DispatchPageResult(Single, false, YouTubePage, {"http://media/x.flv", "Clip.flv"});
    EXPECT_EQ(ask.kind, DispatchAction::Kind::ResolveCacheLink);

    const DispatchAction report = DispatchPageResult(Single, false, MetacafePage, {"http://media/y.flv", ""});
    EXPECT_EQ(report.kind, DispatchAction::Kind::ReportLink);
    EXPECT_EQ(report.link, "http://media/y.flv");
}

// The link goes into a one-line field and from there into settings.ini.
TEST(PageDispatch, ReportedLinkNeverCarriesAControlCharacter)
{
    // Written out as it stands, the part after the line break would become a Quality setting of
    // its own. The whole link is dropped, not just the tail, since half an address would be of no
    // use.
    ResultSlots broken{"http://media/y.flv\nQuality=3", ""};
    const DispatchAction report = DispatchPageResult(Single, false, MetacafePage, broken);
    EXPECT_EQ(report.kind, DispatchAction::Kind::ReportLink);
    EXPECT_EQ(report.link, "");
}

TEST(PageDispatch, BatchModeQueuesCleanedItemsAndReportsPagesWithoutAddress)
{
    // The name is cleaned before the item is queued: a:b?c.flv loses the colon and question mark
    // and becomes abc.flv.
    const DispatchAction queued = DispatchPageResult(Batch, true, YouTubePage, {"http://media/x.flv", "a:b?c.flv"});
    EXPECT_EQ(queued.kind, DispatchAction::Kind::QueueItem);
    EXPECT_EQ(queued.item.Url, "http://media/x.flv");
    EXPECT_EQ(queued.item.FileName, "abc.flv");

    // The flag has no influence in batch mode; the item is queued with the default name.
    EXPECT_EQ(DispatchPageResult(Batch, false, YouTubePage, {"http://media/x.flv", ""}).item.FileName,
              "get_video.flv");

    const DispatchAction nothingFound = DispatchPageResult(Batch, true, YouTubePage, {});
    EXPECT_EQ(nothingFound.kind, DispatchAction::Kind::PageFailed);
    EXPECT_EQ(nothingFound.failure, "No video found on the page");
    EXPECT_EQ(nothingFound.pageUrl, YouTubePage);
    // An error text that was passed in takes the place of the general message.
    EXPECT_EQ(DispatchPageResult(Batch, true, YouTubePage, {}, "Connection refused").failure, "Connection refused");
}

TEST(PageDispatch, PagesOfOtherSitesTakeTheirOwnRoad)
{
    const DispatchAction queued = DispatchPageResult(Batch, true, AnyPage, {"http://media/x.webm", "Storm.webm"});
    EXPECT_EQ(queued.kind, DispatchAction::Kind::QueueItem);
    EXPECT_EQ(queued.road, PageRoad::AnyPage);
    // The item carries the road as well, because it is downloaded later, when the action that
    // queued it is gone.
    EXPECT_EQ(queued.item.Road, PageRoad::AnyPage);
    EXPECT_EQ(DispatchPageResult(Batch, true, YouTubePage, {"http://media/x.flv", ""}).item.Road, PageRoad::Site);

    const DispatchAction failed = DispatchPageResult(Batch, true, AnyPage, {});
    EXPECT_EQ(failed.kind, DispatchAction::Kind::PageFailed);
    EXPECT_EQ(failed.failure, "No video found on https://news.example/2024/storm");

    // Single mode still answers StartTransfer without an address, so the failure text is what
    // tells this apart from a real transfer.
    const DispatchAction single = DispatchPageResult(Single, true, AnyPage, {});
    EXPECT_EQ(single.kind, DispatchAction::Kind::StartTransfer);
    EXPECT_EQ(single.failure, "No video found on https://news.example/2024/storm");
    EXPECT_EQ(DispatchPageResult(Single, true, YouTubePage, {}).failure,
              "Unable get html from http://www.youtube.com/watch?v=abc_12-Z");
    // The text stays empty when there is an address.
    EXPECT_EQ(DispatchPageResult(Single, true, AnyPage, {"http://media/x.webm", ""}).failure, "");

    // A page answered with an error says so, in both modes; the sites' pages keep their text.
    EXPECT_EQ(DispatchPageResult(Single, true, AnyPage, {}, {}, 404).failure, "HTTP 404 from https://news.example/2024/storm");
    EXPECT_EQ(DispatchPageResult(Batch, true, AnyPage, {}, {}, 410).failure, "HTTP 410 from https://news.example/2024/storm");
    // A status of 200 is no error, so the missing video is named as the reason.
    EXPECT_EQ(DispatchPageResult(Single, true, AnyPage, {}, {}, 200).failure, "No video found on https://news.example/2024/storm");
    EXPECT_EQ(DispatchPageResult(Single, true, YouTubePage, {}, {}, 404).failure,
              "Unable get html from http://www.youtube.com/watch?v=abc_12-Z");

    // A page that could not be loaded is told as the sites' pages are.
    EXPECT_EQ(DispatchPageResult(Batch, true, AnyPage, {}, "Host not found").failure, "Host not found");
    // Batch mode passes the error on as it is, while single mode puts its own sentence with the
    // page address in its place.
    EXPECT_EQ(DispatchPageResult(Single, true, AnyPage, {}, "Host not found").failure,
              "Unable get html from https://news.example/2024/storm");
}

TEST(PageDispatch, MediaRequestsOfOtherSitesCarryNoVisitorCookie)
{
    // The visitor cookie belongs to the sites with their own road and must not be sent to a
    // foreign host.
    EXPECT_EQ(MediaRequestCookie(PageRoad::Site, "VISITOR_INFO1_LIVE=x;"), "VISITOR_INFO1_LIVE=x;");
    EXPECT_EQ(MediaRequestCookie(PageRoad::AnyPage, "VISITOR_INFO1_LIVE=x;"), "");
}

TEST(PageDispatch, OnlyTheCacheLinkActionsEndTheRun)
{
    using Kind = DispatchAction::Kind;
    // Both actions that deal in links finish the run, as no download follows them. QueueItem and
    // PageFailed must not, or a batch would stop at its first page.
    const std::pair<Kind, bool> table[] = {
        {Kind::StartTransfer, false}, {Kind::ResolveCacheLink, true}, {Kind::ReportLink, true},
        {Kind::QueueItem, false},     {Kind::PageFailed, false},
    };
    // The number identifies the failing row, since a scoped enum cannot be streamed directly.
    for (const auto &[kind, ends] : table)
        EXPECT_EQ(EndsRun(kind), ends) << static_cast<int>(kind);
}
