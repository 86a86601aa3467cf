#include "core/PageDispatch.h"

#include <gtest/gtest.h>

namespace {

constexpr int Single = 0;
constexpr int Batch = 1;
const std::string YouTubePage = "http://www.youtube.com/watch?v=abc_12-Z";
const std::string MetacafePage = "http://www.metacafe.com/watch/123/x/";

} // namespace

TEST(PageDispatch, SingleModeStartsTheTransferWithOrWithoutAddress)
{
    ResultSlots found{"http://media/x.flv", "Clip.flv"};
    EXPECT_EQ(DispatchPageResult(Single, true, YouTubePage, found).kind, DispatchAction::Kind::StartTransfer);

    ResultSlots none;
    EXPECT_EQ(DispatchPageResult(Single, false, YouTubePage, none).kind, DispatchAction::Kind::StartTransfer);
    EXPECT_EQ(none.FileName, "get_video.flv");

    ResultSlots unknownMode{"http://media/x.flv", ""};
    EXPECT_EQ(DispatchPageResult(2, true, YouTubePage, unknownMode).kind, DispatchAction::Kind::StartTransfer);
}

TEST(PageDispatch, CacheLinkModeAsksTheServerOnlyForYouTubePages)
{
    ResultSlots youtube{"http://media/x.flv", "Clip.flv"};
    const DispatchAction ask = DispatchPageResult(Single, false, YouTubePage, youtube);
    EXPECT_EQ(ask.kind, DispatchAction::Kind::ResolveCacheLink);

    ResultSlots metacafe{"http://media/y.flv", ""};
    const DispatchAction report = DispatchPageResult(Single, false, MetacafePage, metacafe);
    EXPECT_EQ(report.kind, DispatchAction::Kind::ReportLink);
    EXPECT_EQ(report.link, "http://media/y.flv");
}

// The link goes into a one-line field and from there into settings.ini.
TEST(PageDispatch, ReportedLinkNeverCarriesAControlCharacter)
{
    ResultSlots broken{"http://media/y.flv\nQuality=3", ""};
    const DispatchAction report = DispatchPageResult(Single, false, MetacafePage, broken);
    EXPECT_EQ(report.kind, DispatchAction::Kind::ReportLink);
    EXPECT_EQ(report.link, "");
}

TEST(PageDispatch, BatchModeQueuesCleanedItemsAndDropsPagesWithoutAddress)
{
    ResultSlots found{"http://media/x.flv", "a:b?c.flv"};
    const DispatchAction queued = DispatchPageResult(Batch, true, YouTubePage, found);
    EXPECT_EQ(queued.kind, DispatchAction::Kind::QueueItem);
    EXPECT_EQ(queued.item.Url, "http://media/x.flv");
    EXPECT_EQ(queued.item.FileName, "abc.flv");

    ResultSlots untitled{"http://media/x.flv", ""};
    EXPECT_EQ(DispatchPageResult(Batch, false, YouTubePage, untitled).item.FileName, "get_video.flv");

    ResultSlots none;
    EXPECT_EQ(DispatchPageResult(Batch, true, YouTubePage, none).kind, DispatchAction::Kind::Nothing);
}
