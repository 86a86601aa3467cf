/*
 * Simulates the recording of a live HLS stream by handing LiveSegments a series of playlists, each
 * a sliding window of numbered segments. The first playlist goes to Begin and each later one to
 * Take; the parts they return are collected, and the gap count, note, end state and reload delay
 * are read after the last. A second table checks when a playlist that no longer answers counts as
 * gone for good. No network or clock is involved, as times are passed in as numbers.
 */
#include "core/LiveSegments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A live playlist of 2-s segments (target duration 2) from first to last.
HlsPlaylist Window(std::uint64_t first, std::uint64_t last, bool ended = false, const char *init = nullptr)
{
    // Segment names carry their sequence numbers, so Window(5, 7) offers s5.ts, s6.ts and s7.ts
    // and a missing or repeated one shows by name.
    std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\n";
    if (init)
        text += std::string("#EXT-X-MAP:URI=\"") + init + "\"\n";
    for (std::uint64_t sequence = first; sequence <= last; ++sequence)
        text += "#EXTINF:2,\ns" + std::to_string(sequence) + ".ts\n";
    if (ended)
        text += "#EXT-X-ENDLIST\n";
    return ParseHlsPlaylist(text, "http://live.example/a/live.m3u8");
}

// Reduces each address to what follows its last slash. Initialization sections are parts as well
// and appear among the segments.
std::vector<std::string> Names(const std::vector<HlsPart> &parts)
{
    std::vector<std::string> names;
    for (const HlsPart &part : parts)
        names.push_back(part.uri.substr(part.uri.rfind('/') + 1));
    return names;
}

struct Reload
{
    // Both ends are included.
    std::uint64_t first, last;
    bool ended = false;
    const char *init = nullptr;
};

struct Recording
{
    const char *name;
    // True starts near the live edge instead of at the oldest segment offered.
    bool fromNow;
    std::vector<Reload> reloads; // the first is the playlist the recording begins with
    std::vector<std::string> taken; // over all readings, in order
    // Counts interruptions, not segments: a jump from 7 to 12 is one gap although four segments
    // are lost.
    int gaps;
    std::string note;
    bool ended;
    int lastDelayMs; // after the last reading
};

class LiveRecording : public testing::TestWithParam<Recording>
{
};

TEST_P(LiveRecording, TakesEachSegmentOnce)
{
    LiveSegments segments;
    std::vector<std::string> taken;
    bool first = true;
    for (const Reload &reload : GetParam().reloads) {
        const HlsPlaylist playlist = Window(reload.first, reload.last, reload.ended, reload.init);
        // Begin must come first and only once; the readings after it rely on what the same object
        // has already taken.
        const std::vector<HlsPart> parts =
            first ? segments.Begin(playlist, GetParam().fromNow) : segments.Take(playlist);
        first = false;
        for (const std::string &name : Names(parts))
            taken.push_back(name);
    }
    EXPECT_EQ(taken, GetParam().taken);
    EXPECT_EQ(segments.Gaps(), GetParam().gaps);
    EXPECT_EQ(segments.GapNote(), GetParam().note);
    EXPECT_EQ(segments.Ended(), GetParam().ended);
    EXPECT_EQ(segments.ReloadDelayMs(), GetParam().lastDelayMs);
}

// Segments last 2 s. From now means three target durations, 6 s, so 1 to 9 starts at s7. In
// StallMakesAGap 8 to 11 are lost, 4 x 2 = 8 s; TwoGaps loses 3, 4, 8 and 9, again 8 s in the
// note. A reading that brings something new waits the full 2000 ms, one that brings nothing waits
// half. An initialization section is repeated only when its address changes, and then goes before
// the segment that needs it.
INSTANTIATE_TEST_SUITE_P(
    Cases, LiveRecording,
    testing::Values(
        Recording{"FromTheFirstOffered", false, {{5, 7}, {6, 8}, {7, 9}}, {"s5.ts", "s6.ts", "s7.ts", "s8.ts", "s9.ts"}, 0, "", false, 2000},
        Recording{"NothingNewWaitsHalf", false, {{5, 7}, {5, 7}}, {"s5.ts", "s6.ts", "s7.ts"}, 0, "", false, 1000},
        Recording{"FromNowTakesTheLastThreeTargetDurations", true, {{1, 9}, {2, 10}}, {"s7.ts", "s8.ts", "s9.ts", "s10.ts"}, 0, "",
                  false, 2000},
        Recording{"StallMakesAGap", false, {{5, 7}, {12, 14}}, {"s5.ts", "s6.ts", "s7.ts", "s12.ts", "s13.ts", "s14.ts"}, 1,
                  "1 gap, 8 s missing", false, 2000},
        Recording{"TwoGaps", false, {{0, 2}, {5, 7}, {10, 12}}, {"s0.ts", "s1.ts", "s2.ts", "s5.ts", "s6.ts", "s7.ts",
                  "s10.ts", "s11.ts", "s12.ts"}, 2, "2 gaps, 8 s missing", false, 2000},
        Recording{"EndTagEnds", false, {{5, 7}, {6, 8, true}}, {"s5.ts", "s6.ts", "s7.ts", "s8.ts"}, 0, "", true, 2000},
        Recording{"InitSectionOnceUntilItChanges", false, {{5, 6, false, "i.mp4"}, {6, 7, false, "i.mp4"}, {7, 8, false, "j.mp4"}},
                  {"i.mp4", "s5.ts", "s6.ts", "s7.ts", "j.mp4", "s8.ts"}, 0, "", false, 2000},
        Recording{"SequenceGoingBackBringsNothing", false, {{5, 7}, {1, 3}}, {"s5.ts", "s6.ts", "s7.ts"}, 0, "", false, 1000}),
    [](const testing::TestParamInfo<Recording> &param) { return std::string(param.param.name); });

struct Gone
{
    const char *name;
    // Text, because it is pasted into the playlist as it stands.
    const char *targetDuration;
    std::int64_t goneMs;
    bool tooLong;
};

class LiveGone : public testing::TestWithParam<Gone>
{
};

// A playlist that stops answering has ended once three target durations have passed.
TEST_P(LiveGone, AfterThreeTargetDurations)
{
    LiveSegments segments;
    // GoneTooLong is given only the elapsed time, so the target duration has to come from the
    // playlist passed to Begin.
    segments.Begin(ParseHlsPlaylist(std::string("#EXTM3U\n#EXT-X-TARGETDURATION:") + GetParam().targetDuration
                                        + "\n#EXTINF:1,\na.ts\n",
                                    "http://live.example/live.m3u8"),
                   false);
    EXPECT_EQ(segments.GoneTooLong(GetParam().goneMs), GetParam().tooLong);
}

// The limit itself is still within: with a target of 2 s, 3 x 2000 = 6000 ms is not too long and
// 6001 is. A target of 0 counts as 1 s, or the limit would be zero and the first failed reload
// would end the recording.
INSTANTIATE_TEST_SUITE_P(Cases, LiveGone,
                         testing::Values(Gone{"Within", "2", 6000, false}, Gone{"Beyond", "2", 6001, true},
                                         Gone{"NoTargetCountsAsOneSecond", "0", 3001, true},
                                         Gone{"NoTargetWithin", "0", 3000, false}),
                         [](const testing::TestParamInfo<Gone> &param) { return std::string(param.param.name); });

} // namespace
