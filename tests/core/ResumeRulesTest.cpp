#include "core/ResumeRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Answer(std::vector<std::string> headers)
{
    headers.insert(headers.begin(), "HTTP/1.1 206 Partial Content");
    return headers;
}

} // namespace

TEST(ResumeRules, ContentRangeNamesAPieceInsideItsFile)
{
    const auto range = ContentRangeOf(Answer({"Content-Range: bytes 100-199/1000"}));
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, 100);
    EXPECT_EQ(range->last, 199);
    EXPECT_EQ(range->total, 1000);
    EXPECT_EQ(ContentRangeOf(Answer({"content-range: BYTES 0-0/*"}))->total, std::nullopt);
    for (const char *odd : {"Content-Range: bytes 5-4/10", "Content-Range: bytes 0-9/9", "Content-Range: bytes -1-9/10",
                            "Content-Range: items 0-9/10", "Content-Range: bytes 0-9", "Content-Range: bytes x-9/10"})
        EXPECT_FALSE(ContentRangeOf(Answer({odd}))) << odd;
    EXPECT_EQ(CompleteLengthOf(Answer({"Content-Range: bytes */4000"})), 4000);
    EXPECT_EQ(CompleteLengthOf(Answer({"Content-Range: bytes 0-9/4000"})), 4000);
    EXPECT_EQ(CompleteLengthOf(Answer({})), std::nullopt);
}

TEST(ResumeRules, TheVersionIsAStrongTagElseTheDate)
{
    EXPECT_EQ(ValidatorOf(Answer({"ETag: \"v1\"", "Last-Modified: Tue, 15 Dec 2026 10:00:00 GMT"})), "\"v1\"");
    EXPECT_EQ(ValidatorOf(Answer({"ETag: W/\"v1\"", "Last-Modified: Tue, 15 Dec 2026 10:00:00 GMT"})),
              "Tue, 15 Dec 2026 10:00:00 GMT");
    EXPECT_EQ(ValidatorOf(Answer({"ETag: \"v1\x01\""})), "");
    EXPECT_EQ(ValidatorOf(Answer({})), "");
    EXPECT_TRUE(OffersRanges(Answer({"Accept-Ranges: bytes"})));
    EXPECT_FALSE(OffersRanges(Answer({"Accept-Ranges: none"})));
}

TEST(ResumeRules, WaitsGrowOrFollowTheServerUpToAMinute)
{
    constexpr std::int64_t Now = 1792567660; // Wed, 21 Oct 2026 07:27:40 GMT
    const std::vector<int> waits{RetryWaitUnits(1, {}, Now), RetryWaitUnits(2, {}, Now), RetryWaitUnits(3, {}, Now),
                                 RetryWaitUnits(4, {}, Now), RetryWaitUnits(5, {}, Now)};
    EXPECT_EQ(waits, (std::vector<int>{1, 2, 4, 8, 16}));
    EXPECT_EQ(RetryWaitUnits(1, Answer({"Retry-After: 7"}), Now), 7);
    EXPECT_EQ(RetryWaitUnits(1, Answer({"Retry-After: 3600"}), Now), 60);
    EXPECT_EQ(RetryWaitUnits(2, Answer({"Retry-After: Wed, 21 Oct 2026 07:28:00 GMT"}), Now), 20);
    EXPECT_EQ(RetryWaitUnits(2, Answer({"Retry-After: Wed, 21 Oct 2026 09:00:00 GMT"}), Now), 60);
    EXPECT_EQ(RetryWaitUnits(2, Answer({"Retry-After: Tue, 20 Oct 2026 07:28:00 GMT"}), Now), 0);
    EXPECT_EQ(RetryWaitUnits(2, Answer({"Retry-After: soon"}), Now), 2);
    EXPECT_EQ(RetryNote(2), "Retrying (2 of 5)\xe2\x80\xa6");
}
