#include "core/MediaTarget.h"

#include <gtest/gtest.h>

TEST(MediaTarget, HigherQualitiesSaveAsMp4)
{
    EXPECT_EQ(MediaFileName("Some title.flv", 0), "Some title.flv");
    EXPECT_EQ(MediaFileName("Some title.flv", 1), "Some title.mp4");
    EXPECT_EQ(MediaFileName("Clip.flv", 4), "Clip.mp4");
    EXPECT_EQ(MediaFileName("GoogleVideo17", 2), "GoogleVideo17.mp4");
}

TEST(MediaTarget, AnyOtherPagesFileKeepsItsExtensionAtEveryQuality)
{
    for (int quality = 0; quality <= 4; ++quality)
        EXPECT_EQ(MediaFileName("Storm footage.webm", quality, PageRoad::AnyPage), "Storm footage.webm");
}

TEST(MediaTarget, NamesThatWouldLeaveTheFolderFallBackToTheDefault)
{
    EXPECT_EQ(MediaFileName("", 0), "get_video.flv");
    EXPECT_EQ(MediaFileName("..", 0), "get_video.flv");
    EXPECT_EQ(MediaFileName("..", 1), "get_video.mp4");
}

TEST(MediaTarget, PathJoinsFolderAndNameOnce)
{
    EXPECT_EQ(MediaTargetPath("/videos", "Some title.flv"), "/videos/Some title.flv");
    EXPECT_EQ(MediaTargetPath("/videos/", "Some title.flv"), "/videos/Some title.flv");
}
