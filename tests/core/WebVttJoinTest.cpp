/*
 * Checks that JoinWebVtt merges the parts of a subtitle track into one WebVTT text on a common
 * clock, and that ParseWebVttTime reads single time stamps as milliseconds. A join gives either
 * the text or a failure message, and one part that is not WebVTT, too many cues or too much text
 * fails the whole track.
 */
#include "core/WebVttJoin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct JoinCase
{
    std::string name;
    std::vector<std::string> parts;
    std::string expected; // the joined text, or the failure
};

class WebVttJoining : public testing::TestWithParam<JoinCase>
{
};

TEST_P(WebVttJoining, JoinsInOrder)
{
    const WebVttJoined joined = JoinWebVtt(GetParam().parts);
    // A failure goes before the text, so one column can hold either. Whether the text is empty
    // after a failure is checked separately below.
    EXPECT_EQ(joined.failure.empty() ? joined.text : joined.failure, GetParam().expected);
}

// Output times have hours, and cue numbers and header remarks are dropped while settings such as
// "align:start" stay. With a timestamp map a cue moves by MPEGTS/90000 s minus LOCAL: in part two
// 2 s - 1 s + 10 s = 11 s. In NegativeTimesCut the shift is -2 s, so a cue ending at 1.5 s
// disappears and one from 1.5 s to 3 s becomes 0 s to 1 s. A text line with an arrow ends the cue,
// so "x --> y" is not kept.
INSTANTIATE_TEST_SUITE_P(
    Parts, WebVttJoining,
    testing::Values(
        JoinCase{"OneFile",
                 {"\xEF\xBB\xBFWEBVTT - a film\r\n\r\n1\r\n00:01.000 --> 00:02.500 align:start\r\nHallo\r\nWelt\r\n"},
                 "WEBVTT\n\n00:00:01.000 --> 00:00:02.500 align:start\nHallo\nWelt\n\n"},
        // MPEGTS 900000 is 10 s on the picture's clock; LOCAL 0 is that moment.
        JoinCase{"TimestampMapMovesCues",
                 {"WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:900000,LOCAL:00:00:00.000\n\n00:00:00.500 --> 00:00:01.000\nA\n",
                  "WEBVTT\nX-TIMESTAMP-MAP=LOCAL:00:00:01.000,MPEGTS:900000\n\n00:00:02.000 --> 00:00:03.000\nB\n"},
                 "WEBVTT\n\n00:00:10.500 --> 00:00:11.000\nA\n\n00:00:11.000 --> 00:00:12.000\nB\n\n"},
        JoinCase{"RepeatedCueKeptOnce",
                 {"WEBVTT\n\n00:00:00.500 --> 00:00:01.500\nA\n", "WEBVTT\n\n00:00:00.500 --> 00:00:01.500\nA\n\n00:00:01.500 --> 00:00:02.000\nB\n"},
                 "WEBVTT\n\n00:00:00.500 --> 00:00:01.500\nA\n\n00:00:01.500 --> 00:00:02.000\nB\n\n"},
        JoinCase{"NoteStyleAndBrokenTimingsLeftOut",
                 {"WEBVTT\n\nNOTE a remark\n\nSTYLE\n::cue { color: red }\n\n00:00:05.000 --> 00:00:04.000\nBackwards\n\n"
                  "00:00:61.000 --> 00:01:02.000\nBad seconds\n\n00:00:01.000 --> 00:00:02.000\nKept\nx --> y\n"},
                 "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nKept\n\n"},
        JoinCase{"NegativeTimesCut",
                 {"WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:0,LOCAL:00:00:02.000\n\n00:00:01.000 --> 00:00:01.500\nGone\n\n"
                  "00:00:01.500 --> 00:00:03.000\nCut\n"},
                 "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\nCut\n\n"},
        JoinCase{"NotWebVtt", {"WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nA\n", "<tt xmlns=\"http://www.w3.org/ns/ttml\"/>"},
                 "Not a WebVTT file"},
        JoinCase{"NoParts", {}, "WEBVTT\n\n"}),
    [](const testing::TestParamInfo<JoinCase> &caseInfo) { return caseInfo.param.name; });

TEST(WebVttJoin, TooManyCuesLeaveTheTrackOut)
{
    std::string many = "WEBVTT\n\n";
    // The "<=" makes one cue more than allowed. The number in each text is needed, because
    // repeated cues are kept once and would otherwise collapse into a single one.
    for (std::size_t i = 0; i <= MaxSubtitleCues; ++i)
        many += "00:00:01.000 --> 00:00:02.000\n" + std::to_string(i) + "\n\n";
    const WebVttJoined joined = JoinWebVtt(std::vector<std::string>{many});
    EXPECT_EQ(joined.failure, "More than 10000 cues");
    EXPECT_TRUE(joined.text.empty());
}

TEST(WebVttJoin, TooLargeLeavesTheTrackOut)
{
    const std::string text(4 * 1024 * 1024, 'x');
    std::vector<std::string> parts;
    // Six texts of 4 MiB make 24 MiB, over the limit of 20. Each part starts at another second, so
    // its cue is no repeat, and each starts before the common end at 9 s, as a cue running
    // backwards would be left out.
    for (int second = 1; second <= 6; ++second)
        parts.push_back("WEBVTT\n\n00:00:0" + std::to_string(second) + ".000 --> 00:00:09.000\n" + text + "\n");
    EXPECT_EQ(JoinWebVtt(parts).failure, "Larger than 20 MiB");
}

struct TimeCase
{
    std::string text;
    std::optional<std::int64_t> expected;
};

class WebVttTimes : public testing::TestWithParam<TimeCase>
{
};

TEST_P(WebVttTimes, Parse)
{
    EXPECT_EQ(ParseWebVttTime(GetParam().text), GetParam().expected);
}

// The first row adds up as 3,600,000 + 120,000 + 3,000 + 4. Hours may be missing or longer than
// two digits, but seconds stop at 59 and the fraction must have exactly three digits.
INSTANTIATE_TEST_SUITE_P(Times, WebVttTimes,
                         testing::Values(TimeCase{"01:02:03.004", 3723004}, TimeCase{"02:03.004", 123004},
                                         TimeCase{"100:00:00.000", 360000000}, TimeCase{"00:60.000", std::nullopt},
                                         TimeCase{"00:01.00", std::nullopt}, TimeCase{"1:2:3:4.000", std::nullopt},
                                         TimeCase{"00:01.0000", std::nullopt}, TimeCase{"", std::nullopt}));

} // namespace
