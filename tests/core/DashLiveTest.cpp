#include "core/DashManifest.h"
#include "core/LiveSegments.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr const char *ManifestUrl = "https://live.example/event/live.mpd";
const std::string Here = "https://live.example/event/";
constexpr double Start = 1797595200; // 2026-12-18T12:00:00Z, the manifests' availabilityStartTime

// A live presentation of 2-s segments, picture and sound, addressed by number or by a
// timeline that runs up to now.
std::string Live(const std::string &addressing, const std::string &attributes = "timeShiftBufferDepth=\"PT6S\" minimumUpdatePeriod=\"PT2S\"")
{
    return "<MPD type=\"dynamic\" availabilityStartTime=\"2026-12-18T12:00:00Z\" " + attributes
           + "><Period start=\"PT0S\">"
             "<AdaptationSet contentType=\"video\" mimeType=\"video/mp4\">"
           + addressing
           + "<Representation id=\"v\" bandwidth=\"500000\" height=\"360\"/></AdaptationSet>"
             "<AdaptationSet contentType=\"audio\" mimeType=\"audio/mp4\" lang=\"en\">"
           + addressing + "<Representation id=\"a\" bandwidth=\"64000\"/></AdaptationSet></Period></MPD>";
}

const std::string Numbers =
    "<SegmentTemplate media=\"$RepresentationID$-$Number$.m4s\" initialization=\"$RepresentationID$-init.mp4\" "
    "startNumber=\"1\" duration=\"2\" timescale=\"1\"/>";
const std::string Timeline = "<SegmentTemplate media=\"$RepresentationID$-$Time$.m4s\" initialization=\"$RepresentationID$-init.mp4\" "
                             "timescale=\"1000\"><SegmentTimeline><S t=\"0\" d=\"2000\" r=\"-1\"/></SegmentTimeline></SegmentTemplate>";

struct Offer
{
    const char *name;
    std::string manifest;
    double now;                     // seconds after the start time, by the server's clock
    std::vector<std::string> video; // names after Here, the init section first when any segment is
    std::vector<std::uint64_t> keys; // of the picture's segments
    bool live;
};

void PrintTo(const Offer &offer, std::ostream *out)
{
    *out << offer.name;
}

class DashLiveOffer : public testing::TestWithParam<Offer>
{
};

TEST_P(DashLiveOffer, IsWhatTheClockMakesAvailable)
{
    const Offer &expected = GetParam();
    const DashManifest manifest = ParseDashManifest(expected.manifest, ManifestUrl, vqBestAvailable, "en", Start + expected.now);
    ASSERT_EQ(manifest.failure, "");
    ASSERT_TRUE(manifest.video && manifest.audio);
    std::vector<std::string> names;
    std::vector<std::uint64_t> keys;
    for (const HlsPart &part : manifest.video->parts) {
        names.push_back(part.uri.substr(Here.size()));
        if (!part.initSection)
            keys.push_back(part.sequence);
    }
    EXPECT_EQ(names, expected.video);
    EXPECT_EQ(keys, expected.keys);
    EXPECT_EQ(manifest.live, expected.live);
    EXPECT_EQ(manifest.audio->parts.size(), manifest.video->parts.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DashLiveOffer,
    testing::Values(
        // Complete by 10 s: segments 1-5; within the 6-s buffer: those from 4 s on.
        Offer{"NumbersWithinTheBuffer", Live(Numbers), 10, {"v-init.mp4", "v-3.m4s", "v-4.m4s", "v-5.m4s"}, {4000, 6000, 8000}, true},
        // Halfway through segment 6 it is not offered yet, and segment 3 has begun to leave the buffer.
        Offer{"WholeSegmentsOnly", Live(Numbers), 11.5, {"v-init.mp4", "v-4.m4s", "v-5.m4s"}, {6000, 8000}, true},
        Offer{"BeforeTheStart", Live(Numbers), -30, {"v-init.mp4"}, {}, true},
        // Without a buffer's depth, all from the start.
        Offer{"NumbersWithoutABuffer", Live(Numbers, "minimumUpdatePeriod=\"PT2S\""), 4, {"v-init.mp4", "v-1.m4s", "v-2.m4s"},
              {0, 2000}, true},
        Offer{"TimelineUpToNow", Live(Timeline), 7, {"v-init.mp4", "v-0.m4s", "v-2000.m4s", "v-4000.m4s"}, {0, 2000, 4000}, true},
        // Without an update period the manifest is final: what it offers now is all there is.
        Offer{"NoUpdatePeriod", Live(Numbers, "timeShiftBufferDepth=\"PT6S\""), 8, {"v-init.mp4", "v-2.m4s", "v-3.m4s", "v-4.m4s"},
              {2000, 4000, 6000}, false}),
    [](const testing::TestParamInfo<Offer> &caseInfo) { return std::string(caseInfo.param.name); });

struct Reading
{
    double now;
    bool ended = false; // the manifest has turned static
};

struct Recording
{
    const char *name;
    std::string addressing;
    std::vector<Reading> readings;
    std::vector<std::string> taken; // the picture's, over all readings
    std::string note;
    bool ended;
};

void PrintTo(const Recording &recording, std::ostream *out)
{
    *out << recording.name;
}

class DashLiveRecording : public testing::TestWithParam<Recording>
{
};

// A static manifest of the whole presentation, as the live one turns at its end.
std::string Ended(const std::string &addressing)
{
    std::string text = Live(addressing, "mediaPresentationDuration=\"PT24S\"");
    text.replace(text.find("dynamic"), 7, "static");
    return text;
}

TEST_P(DashLiveRecording, TakesEachSegmentOnce)
{
    LiveSegments segments;
    std::vector<std::string> taken;
    bool first = true;
    for (const Reading &reading : GetParam().readings) {
        const std::string text = reading.ended ? Ended(GetParam().addressing) : Live(GetParam().addressing);
        const HlsPlaylist playlist =
            DashLiveReading(ParseDashManifest(text, ManifestUrl, vqBestAvailable, "en", Start + reading.now), false);
        ASSERT_EQ(playlist.kind, HlsPlaylist::Kind::Media);
        for (const HlsPart &part : first ? segments.Begin(playlist, false) : segments.Take(playlist))
            taken.push_back(part.uri.substr(Here.size()));
        first = false;
    }
    EXPECT_EQ(taken, GetParam().taken);
    EXPECT_EQ(segments.GapNote(), GetParam().note);
    EXPECT_EQ(segments.Ended(), GetParam().ended);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DashLiveRecording,
    testing::Values(
        Recording{"NumbersToTheEnd",
                  Numbers,
                  {{10}, {12}, {12}, {16}, {30, true}},
                  {"v-init.mp4", "v-3.m4s", "v-4.m4s", "v-5.m4s", "v-6.m4s", "v-7.m4s", "v-8.m4s", "v-9.m4s", "v-10.m4s", "v-11.m4s",
                   "v-12.m4s"},
                  "",
                  true},
        // A stall from 12 s to 30 s: segments 7-12 left the buffer unseen.
        Recording{"NumbersAfterAStall",
                  Numbers,
                  {{10}, {12}, {30}},
                  {"v-init.mp4", "v-3.m4s", "v-4.m4s", "v-5.m4s", "v-6.m4s", "v-13.m4s", "v-14.m4s", "v-15.m4s"},
                  "1 gap, 12 s missing",
                  false},
        // A timeline without a buffer's depth keeps everything: nothing is missed.
        Recording{"TimelineKeepsAllItOffers",
                  Timeline,
                  {{5}, {9}, {30}},
                  {"v-init.mp4", "v-0.m4s", "v-2000.m4s", "v-4000.m4s", "v-6000.m4s", "v-8000.m4s", "v-10000.m4s", "v-12000.m4s",
                   "v-14000.m4s", "v-16000.m4s", "v-18000.m4s", "v-20000.m4s", "v-22000.m4s", "v-24000.m4s", "v-26000.m4s",
                   "v-28000.m4s"},
                  "",
                  false}),
    [](const testing::TestParamInfo<Recording> &caseInfo) { return std::string(caseInfo.param.name); });

TEST(DashLive, ReadingReloadsByTheUpdatePeriodAtMostASegmentApart)
{
    const DashManifest manifest = ParseDashManifest(Live(Numbers, "minimumUpdatePeriod=\"PT30S\""), ManifestUrl, vqBestAvailable,
                                                    "en", Start + 10);
    const HlsPlaylist sound = DashLiveReading(manifest, true);
    EXPECT_TRUE(sound.live && sound.sequenceIsTime && sound.fragmentedMp4);
    EXPECT_EQ(sound.targetDuration, 2);
    EXPECT_EQ(sound.parts.front().uri, Here + "a-init.mp4");
    EXPECT_EQ(DashLiveReading(ParseDashManifest("<MPD/>", ManifestUrl, vqBestAvailable, "en"), false).kind,
              HlsPlaylist::Kind::Invalid);
}

TEST(DashLive, RefusedWithoutAClock)
{
    EXPECT_EQ(ParseDashManifest(Live(Numbers), ManifestUrl, vqBestAvailable, "en").failure, "Live DASH streams are not supported");
    std::string noStart = Live(Numbers);
    noStart.replace(noStart.find("availabilityStartTime"), 9, "something");
    EXPECT_EQ(ParseDashManifest(noStart, ManifestUrl, vqBestAvailable, "en", Start).failure, "A live manifest without a start time");
}

} // namespace
