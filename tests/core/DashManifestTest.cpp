/*
 * Feeds small DASH manifests, held as XML strings, to ParseDashManifest and checks the tracks,
 * subtitles and failure texts that come back. The accepted manifests run through one parameterised
 * test, which flattens each track to readable lines with Describe and compares them with the
 * expected addresses. The refused ones run through a second, where small builder functions supply
 * most of the XML and the exact failure text is compared. Plain tests after each group cover
 * details the tables leave out, such as codecs, part durations, index ranges and the largest
 * accepted segment count. The cases share ManifestUrl, against which relative addresses are
 * resolved.
 */
#include "core/DashManifest.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The query does not carry over to the media: the expected addresses resolve against the folder
// alone. One refusal case also names this very address as its only segment.
constexpr const char *ManifestUrl = "https://media.example/films/one/manifest.mpd?sig=abc";
// The folder of ManifestUrl, with its closing slash, so an expected address is just this plus the
// relative path. It has to stay in step with ManifestUrl.
const std::string Here = "https://media.example/films/one/";

// A part as one line: its address, its byte range and whether it is an init section.
std::string Describe(const HlsPart &part)
{
    std::string text = part.uri;
    // The range prints as offset and length, not as first and last byte: the manifest's
    // "800-50799" shows up as "@800+50000". A part without a range prints as its bare address.
    if (part.range)
        text += " @" + std::to_string(part.range->offset) + "+" + std::to_string(part.range->length);
    return part.initSection ? text + " (init)" : text;
}

// A missing track and a track without parts both come out as an empty list, so a comparison of
// lists alone cannot tell them apart; the test checks has_value separately for the sound.
std::vector<std::string> Describe(const std::optional<DashTrack> &track)
{
    std::vector<std::string> parts;
    if (track)
        for (const HlsPart &part : track->parts)
            parts.push_back(Describe(part));
    return parts;
}

// One accepted manifest with the request made of it and the result expected. The cases fill it by
// position, so a new or moved field shifts the meaning of each initialiser in the table below.
struct Addressing
{
    // Serves twice: as the suffix of the test's name and as the text printed for the parameter. It
    // must therefore be unique within the table and made of letters, digits or underscores, as
    // GoogleTest demands of test names.
    const char *name;
    std::string manifest;
    // Cast to TVideoQuality in the test. The Ladder cases show the effect: 0 takes the 240-line
    // picture, 1 the 480, 3 the 1080 and 4 the highest there is, 2160.
    int quality;
    std::string locale;
    std::vector<std::string> video;
    std::vector<std::string> audio; // empty: no separate sound
    // In seconds, for what is actually returned: 4 rather than 12 when only the first of two
    // periods is taken.
    double duration;
    // Last and defaulted, so that cases which play in full can leave it out.
    bool firstPeriodOnly = false;
};

// GoogleTest finds this overload through the argument's namespace and uses it when it reports a
// parameter. Without it the struct would be printed as a dump of its raw bytes.
void PrintTo(const Addressing &addressing, std::ostream *out)
{
    *out << addressing.name;
}

class DashAddressing : public testing::TestWithParam<Addressing>
{
};

// Parses the case's manifest and compares both tracks part by part, in order, so a missing init
// section, a wrong number or a swapped segment each show up as a differing line.
TEST_P(DashAddressing, ListsThePartsOfTheChosenRepresentations)
{
    const Addressing &expected = GetParam();
    const DashManifest manifest =
        ParseDashManifest(expected.manifest, ManifestUrl, static_cast<TVideoQuality>(expected.quality), expected.locale);
    // Stops here on a refusal, so the log shows the parser's reason instead of a row of mismatches
    // that follow from it.
    ASSERT_EQ(manifest.failure, "");
    EXPECT_EQ(Describe(manifest.video), expected.video);
    EXPECT_EQ(Describe(manifest.audio), expected.audio);
    // Needed beside the list comparison: a sound track that exists but has no parts would also
    // describe itself as an empty list.
    EXPECT_EQ(manifest.audio.has_value(), !expected.audio.empty());
    EXPECT_DOUBLE_EQ(manifest.duration, expected.duration);
    EXPECT_EQ(manifest.firstPeriodOnly, expected.firstPeriodOnly);
    // The parts' durations add up to the whole.
    for (const std::optional<DashTrack> *track : {&manifest.video, &manifest.audio})
        if (*track) {
            // Init sections count as zero seconds, and a last segment that would run past the end
            // counts only up to it; otherwise the sum would overshoot. The wider tolerance than
            // above allows for rounding that builds up over the additions. An absent track is
            // skipped, since its sum of 0 could not match.
            double sum = 0;
            for (const HlsPart &part : (*track)->parts)
                sum += part.duration;
            EXPECT_NEAR(sum, expected.duration, 1e-9);
        }
}

// Segments numbered from a fixed duration. 4000 ticks at 1000 per second are 4 s, so 10 s need
// three segments, the last one only 2 s long. The picture counts from 1 with five digits (00001 to
// 00003); the sound counts from 0 without padding (192000 / 48000 is also 4 s). At quality 2 the
// 720 picture is taken, and of the two sounds the one with the higher bandwidth.
const std::string NumberTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" mediaPresentationDuration="PT10S" minBufferTime="PT2S"
     profiles="urn:mpeg:dash:profile:isoff-live:2011">
  <Period id="0">
    <AdaptationSet contentType="video" mimeType="video/mp4" segmentAlignment="true">
      <SegmentTemplate media="$RepresentationID$/seg-$Number%05d$.m4s" initialization="$RepresentationID$/init.mp4"
                       startNumber="1" timescale="1000" duration="4000"/>
      <Representation id="v360" bandwidth="800000" width="640" height="360" codecs="avc1.4d401e"/>
      <Representation id="v720" bandwidth="3000000" width="1280" height="720" codecs="avc1.4d401f"/>
      <Representation id="v1080" bandwidth="6000000" width="1920" height="1080" codecs="avc1.640028"/>
    </AdaptationSet>
    <AdaptationSet contentType="audio" mimeType="audio/mp4" lang="en">
      <SegmentTemplate media="$RepresentationID$/seg-$Number$.m4s" initialization="$RepresentationID$/init.mp4"
                       startNumber="0" timescale="48000" duration="192000"/>
      <Representation id="a64" bandwidth="64000" codecs="mp4a.40.2" audioSamplingRate="48000"/>
      <Representation id="a128" bandwidth="128000" codecs="mp4a.40.2"/>
    </AdaptationSet>
  </Period>
</MPD>
)";

// Segments addressed by start time. r counts repeats after the first, so r="2" gives three
// segments, at 900, 180900 and 360900; the next S has no t and carries on at 540900. Four times
// 180000 / 90000 makes 8 s, although the first time is not 0. In the sound, r="-1" repeats until
// the period ends: 8 s at 88200 / 44100 = 2 s each gives four segments, numbered 10 to 13.
const std::string TimelineTemplate = R"(<MPD type="static" mediaPresentationDuration="PT0H0M8.000S">
  <Period>
    <!-- typed by the set's mimeType -->
    <AdaptationSet mimeType="video/mp4" codecs="avc1.640028">
      <SegmentTemplate timescale="90000" media="v/$RepresentationID$/$Time$.m4s" initialization="v/$RepresentationID$/init.mp4">
        <SegmentTimeline>
          <S t="900" d="180000" r="2"/>
          <S d="180000"/>
        </SegmentTimeline>
      </SegmentTemplate>
      <Representation id="hd" bandwidth="4000000" height="1080"/>
    </AdaptationSet>
    <!-- typed by its representation's mimeType; repeated up to the period's end -->
    <AdaptationSet>
      <SegmentTemplate timescale="44100" media="a/$Time$-$Number$.m4s" initialization="a/init.m4s" startNumber="10">
        <SegmentTimeline><S t="0" d="88200" r="-1"/></SegmentTimeline>
      </SegmentTemplate>
      <Representation id="snd" mimeType="audio/mp4" codecs="mp4a.40.2" bandwidth="96000"/>
    </AdaptationSet>
  </Period>
</MPD>
)";

// The bandwidth is padded to eight digits, 03000000, and the doubled dollar after the number
// stands for one literal dollar, giving "chunk_03000000_1$.mp4". The length comes from the period,
// as the root gives none: 6 s at 50 / 25 = 2 s makes three segments. Without startNumber the count
// begins at 1, and without an initialization attribute no init part is listed.
const std::string BandwidthTemplate = R"(<MPD type="static">
  <Period duration="PT6S">
    <AdaptationSet contentType="video">
      <SegmentTemplate media="chunk_$Bandwidth%08d$_$Number$$$.mp4" timescale="25" duration="50"/>
      <Representation id="x" bandwidth="3000000" height="720" mimeType="video/mp4"/>
    </AdaptationSet>
  </Period>
</MPD>
)";

// Segments listed one by one. For the picture each has its own file below the joined base
// addresses, and &amp; must arrive as a plain ampersand. For the sound the base address is the
// file itself, and the entries are slices of it: both ends of a range are included, so "0-799" is
// 800 bytes and "50800-99999" is 49200. With no timescale, the sound's duration of 3 means
// seconds.
const std::string SegmentList = R"(<MPD type="static" mediaPresentationDuration="PT6S">
  <BaseURL>https://cdn.example/vod/</BaseURL>
  <Period>
    <AdaptationSet contentType="video">
      <Representation id="1" mimeType="video/mp4" codecs="avc1.4d401f" bandwidth="1000000" height="480">
        <BaseURL>480/</BaseURL>
        <SegmentList timescale="1000" duration="3000">
          <Initialization sourceURL="init.mp4"/>
          <SegmentURL media="s1.m4s"/>
          <SegmentURL media="s2.m4s?x=1&amp;y=2"/>
        </SegmentList>
      </Representation>
    </AdaptationSet>
    <AdaptationSet contentType="audio" lang="de">
      <Representation id="2" mimeType="audio/mp4" codecs="mp4a.40.2" bandwidth="96000">
        <BaseURL>audio/de.mp4</BaseURL>
        <SegmentList duration="3">
          <Initialization range="0-799"/>
          <SegmentURL mediaRange="800-50799"/>
          <SegmentURL mediaRange="50800-99999"/>
        </SegmentList>
      </Representation>
    </AdaptationSet>
  </Period>
</MPD>
)";

// Each representation is a single file, listed as one part without a byte range; the index and
// init ranges are kept apart in fileIndexes, which a later test checks. 1 min 30.5 s gives 90.5.
// The table asks for German here, yet the only sound, an English one, is still taken.
const std::string SegmentBase = R"(<MPD type="static" mediaPresentationDuration="PT1M30.5S"
     profiles="urn:mpeg:dash:profile:isoff-on-demand:2011">
  <Period>
    <AdaptationSet mimeType="video/webm" codecs="vp9">
      <Representation id="v" bandwidth="2000000" height="720">
        <BaseURL>video-720.webm</BaseURL>
        <SegmentBase indexRange="4000-5999"><Initialization range="0-3999"/></SegmentBase>
      </Representation>
    </AdaptationSet>
    <AdaptationSet mimeType="audio/webm" codecs="opus" lang="en">
      <Representation id="a" bandwidth="128000"><BaseURL>audio.webm</BaseURL><SegmentBase indexRange="300-499"/></Representation>
    </AdaptationSet>
  </Period>
</MPD>
)";

// A template is merged attribute by attribute from period to set to representation, the innermost
// value winning. The picture keeps the period's timescale and names, takes duration 2000 from its
// set and startNumber 5 from itself: 8 s in 2 s steps gives numbers 5 to 8. The sound inherits the
// period's template unchanged, so it has two segments of 4 s, numbered 1 and 2.
const std::string Inherited = R"(<MPD type="static" mediaPresentationDuration="PT8S">
  <Period>
    <SegmentTemplate timescale="1000" media="$RepresentationID$_$Number$.m4s" initialization="$RepresentationID$_init.m4s"
                     duration="4000"/>
    <AdaptationSet contentType="video">
      <SegmentTemplate duration="2000"/>
      <Representation id="v" bandwidth="1" height="360" mimeType="video/mp4" codecs="avc1.4d401e">
        <SegmentTemplate startNumber="5"/>
      </Representation>
    </AdaptationSet>
    <AdaptationSet contentType="audio"><Representation id="a" bandwidth="1" mimeType="audio/mp4"/></AdaptationSet>
  </Period>
</MPD>
)";

// Base addresses are joined level by level, giving content/p1/video/720/ for the picture. Where a
// level offers two, the first is used. Blanks around "720/" are trimmed and CDATA is read as text.
// The sound's "//audio.example/a/" replaces host and path and keeps only the https scheme, so
// nothing of the levels above remains in its address.
const std::string BaseUrls = R"(<MPD type="static" mediaPresentationDuration="PT4S">
  <BaseURL>https://cdn.example/content/</BaseURL>
  <BaseURL>https://backup.example/content/</BaseURL>
  <Period>
    <BaseURL>p1/</BaseURL>
    <AdaptationSet contentType="video">
      <BaseURL>video/</BaseURL>
      <SegmentTemplate media="seg-$Number$.m4s" initialization="init.mp4" duration="4"/>
      <Representation id="720" bandwidth="1" height="720"><BaseURL> 720/ </BaseURL></Representation>
    </AdaptationSet>
    <AdaptationSet contentType="audio">
      <BaseURL><![CDATA[//audio.example/a/]]></BaseURL>
      <SegmentTemplate media="$Number$.aac" duration="4"/>
      <Representation id="a" bandwidth="1"/>
    </AdaptationSet>
  </Period>
</MPD>
)";

// Two periods joined into one track each for picture and sound, even though the representation ids
// and their order differ between them. The second has no duration and gets the rest, 12 - 4 = 8 s:
// two picture segments of 4 s and one sound segment of 8 s. The picture's init section changes and
// is listed again at the boundary; the sound's is the same address in both periods and appears
// once.
const std::string TwoPeriods = R"(<MPD type="static" mediaPresentationDuration="PT12S">
  <Period id="1" duration="PT4S">
    <AdaptationSet contentType="video">
      <SegmentTemplate media="p1/$RepresentationID$/$Number$.m4s" initialization="p1/$RepresentationID$/init.mp4" duration="2"/>
      <Representation id="low" bandwidth="500000" height="360" codecs="avc1.4d401e"/>
      <Representation id="high" bandwidth="3000000" height="720" codecs="avc1.4d401f"/>
    </AdaptationSet>
    <AdaptationSet contentType="audio" lang="en">
      <SegmentTemplate media="p1/a/$Number$.m4s" initialization="a/init.mp4" duration="4"/>
      <Representation id="aac" bandwidth="128000" codecs="mp4a.40.2"/>
    </AdaptationSet>
  </Period>
  <Period id="2">
    <AdaptationSet contentType="video">
      <SegmentTemplate media="p2/$RepresentationID$/$Number$.m4s" initialization="p2/$RepresentationID$/init.mp4" duration="4"/>
      <Representation id="v-720" bandwidth="2500000" height="720" codecs="avc1.64001f"/>
      <Representation id="v-360" bandwidth="400000" height="360" codecs="avc1.4d401e"/>
    </AdaptationSet>
    <AdaptationSet contentType="audio" lang="en">
      <SegmentTemplate media="p2/a/$Number$.m4s" initialization="a/init.mp4" duration="8"/>
      <Representation id="aac" bandwidth="128000" codecs="mp4a.40.2"/>
    </AdaptationSet>
  </Period>
</MPD>
)";

// The periods differ in codec (avc1, then hvc1) and in height, and are not joined: only the first
// is returned, with firstPeriodOnly set. It has no duration of its own and ends where the next one
// starts, so its length is 4 s, or two segments of 2 s.
const std::string PeriodsApart = R"(<MPD type="static" mediaPresentationDuration="PT12S">
  <Period start="PT0S">
    <AdaptationSet contentType="video">
      <SegmentTemplate media="p1/$Number$.m4s" duration="2"/>
      <Representation id="a" bandwidth="500000" height="720" codecs="avc1.4d401f"/>
    </AdaptationSet>
  </Period>
  <Period start="PT4S">
    <AdaptationSet contentType="video">
      <SegmentTemplate media="p2/$Number$.m4s" duration="2"/>
      <Representation id="b" bandwidth="2500000" height="1080" codecs="hvc1.1.6.L120.90"/>
    </AdaptationSet>
  </Period>
</MPD>
)";

// Sound in three languages (the French one protected but never chosen), a trick-mode
// picture that is never taken, and a set typed only by its content component.
const std::string Languages = R"(<MPD type="static" mediaPresentationDuration="PT30S">
  <Period>
    <AdaptationSet><ContentComponent contentType="video"/>
      <Representation id="v" bandwidth="1000000" height="480" mimeType="video/mp4"><BaseURL>v.mp4</BaseURL></Representation>
    </AdaptationSet>
    <AdaptationSet contentType="video">
      <EssentialProperty schemeIdUri="http://dashif.org/guidelines/trickmode" value="1"/>
      <Representation id="trick" bandwidth="90000" height="2160"><BaseURL>trick.mp4</BaseURL></Representation>
    </AdaptationSet>
    <AdaptationSet contentType="audio" lang="en"><Role schemeIdUri="urn:mpeg:dash:role:2011" value="main"/>
      <Representation id="en" bandwidth="128000"><BaseURL>en.mp4</BaseURL></Representation>
    </AdaptationSet>
    <AdaptationSet contentType="audio" lang="de">
      <Representation id="de-lo" bandwidth="64000"><BaseURL>de-64.mp4</BaseURL></Representation>
      <Representation id="de-hi" bandwidth="192000"><BaseURL>de-192.mp4</BaseURL></Representation>
      <Representation id="de-mid" bandwidth="96000"><BaseURL>de-96.mp4</BaseURL></Representation>
    </AdaptationSet>
    <AdaptationSet contentType="audio" lang="fr">
      <ContentProtection schemeIdUri="urn:mpeg:dash:mp4protection:2011" value="cenc"/>
      <Representation id="fr" bandwidth="128000"><BaseURL>fr.mp4</BaseURL></Representation>
    </AdaptationSet>
  </Period>
</MPD>
)";

// The heights are out of order and spread over two sets, so a choice by position, or within the
// first set only, would give wrong answers. Quality 4 has to reach the second set for the 2160
// picture.
const std::string Ladder = R"(<MPD type="static" mediaPresentationDuration="PT5S"><Period>
  <AdaptationSet contentType="video" mimeType="video/mp4">
    <Representation id="720" bandwidth="3000000" height="720"><BaseURL>720.mp4</BaseURL></Representation>
    <Representation id="240" bandwidth="300000" height="240"><BaseURL>240.mp4</BaseURL></Representation>
    <Representation id="1080" bandwidth="6000000" height="1080"><BaseURL>1080.mp4</BaseURL></Representation>
    <Representation id="480" bandwidth="1200000" height="480"><BaseURL>480.mp4</BaseURL></Representation>
  </AdaptationSet>
  <AdaptationSet contentType="video" mimeType="video/webm">
    <Representation id="2160" bandwidth="16000000" height="2160"><BaseURL>2160.webm</BaseURL></Representation>
  </AdaptationSet>
</Period></MPD>
)";

// Several manifests are used more than once, with only the request changed. "de-AT" has no exact
// match in Languages and falls to the "de" set, whose strongest sound, 192000, is listed between
// two weaker ones; "ja" matches nothing and gets the set marked main. The protected French set
// does not make either case fail. The lambda at the end turns each case's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DashAddressing,
    testing::Values(
        Addressing{"TemplateNumber", NumberTemplate, 2, "en",
                   {Here + "v720/init.mp4 (init)", Here + "v720/seg-00001.m4s", Here + "v720/seg-00002.m4s",
                    Here + "v720/seg-00003.m4s"},
                   {Here + "a128/init.mp4 (init)", Here + "a128/seg-0.m4s", Here + "a128/seg-1.m4s", Here + "a128/seg-2.m4s"},
                   10},
        Addressing{"TemplateTimelineTime", TimelineTemplate, 4, "en",
                   {Here + "v/hd/init.mp4 (init)", Here + "v/hd/900.m4s", Here + "v/hd/180900.m4s", Here + "v/hd/360900.m4s",
                    Here + "v/hd/540900.m4s"},
                   {Here + "a/init.m4s (init)", Here + "a/0-10.m4s", Here + "a/88200-11.m4s", Here + "a/176400-12.m4s",
                    Here + "a/264600-13.m4s"},
                   8},
        Addressing{"TemplateBandwidthWithThePeriodsDuration", BandwidthTemplate, 4, "",
                   {Here + "chunk_03000000_1$.mp4", Here + "chunk_03000000_2$.mp4", Here + "chunk_03000000_3$.mp4"},
                   {},
                   6},
        Addressing{"SegmentList", SegmentList, 3, "de",
                   {"https://cdn.example/vod/480/init.mp4 (init)", "https://cdn.example/vod/480/s1.m4s",
                    "https://cdn.example/vod/480/s2.m4s?x=1&y=2"},
                   {"https://cdn.example/vod/audio/de.mp4 @0+800 (init)", "https://cdn.example/vod/audio/de.mp4 @800+50000",
                    "https://cdn.example/vod/audio/de.mp4 @50800+49200"},
                   6},
        Addressing{"SegmentBase", SegmentBase, 2, "de", {Here + "video-720.webm"}, {Here + "audio.webm"}, 90.5},
        Addressing{"InheritedFromPeriodAndSet", Inherited, 0, "",
                   {Here + "v_init.m4s (init)", Here + "v_5.m4s", Here + "v_6.m4s", Here + "v_7.m4s", Here + "v_8.m4s"},
                   {Here + "a_init.m4s (init)", Here + "a_1.m4s", Here + "a_2.m4s"},
                   8},
        Addressing{"BaseUrlAtEveryLevel", BaseUrls, 4, "",
                   {"https://cdn.example/content/p1/video/720/init.mp4 (init)", "https://cdn.example/content/p1/video/720/seg-1.m4s"},
                   {"https://audio.example/a/1.aac"},
                   4},
        Addressing{"PeriodsThatLineUp", TwoPeriods, 4, "en",
                   {Here + "p1/high/init.mp4 (init)", Here + "p1/high/1.m4s", Here + "p1/high/2.m4s",
                    Here + "p2/v-720/init.mp4 (init)", Here + "p2/v-720/1.m4s", Here + "p2/v-720/2.m4s"},
                   {Here + "a/init.mp4 (init)", Here + "p1/a/1.m4s", Here + "p2/a/1.m4s"},
                   12},
        Addressing{"PeriodsApartTakeTheFirst", PeriodsApart, 4, "", {Here + "p1/1.m4s", Here + "p1/2.m4s"}, {}, 4, true},
        Addressing{"SoundInTheLocaleLanguage", Languages, 4, "de-AT", {Here + "v.mp4"}, {Here + "de-192.mp4"}, 30},
        Addressing{"MainSoundWithoutLocaleMatch", Languages, 4, "ja", {Here + "v.mp4"}, {Here + "en.mp4"}, 30},
        Addressing{"QualityLowest", Ladder, 0, "", {Here + "240.mp4"}, {}, 5},
        Addressing{"QualityUpTo480", Ladder, 1, "", {Here + "480.mp4"}, {}, 5},
        Addressing{"QualityUpTo1080", Ladder, 3, "", {Here + "1080.mp4"}, {}, 5},
        Addressing{"QualityHighestAcrossSets", Ladder, 4, "", {Here + "2160.webm"}, {}, 5}),
    [](const testing::TestParamInfo<Addressing> &caseInfo) { return std::string(caseInfo.param.name); });

// Checks the descriptive fields of the chosen representations. mimeType stands on the set in
// NumberTemplate and codecs on the representation, so both sources have to reach the track.
TEST(DashManifest, TracksTellWhatTheyHold)
{
    const DashManifest manifest = ParseDashManifest(NumberTemplate, ManifestUrl, vqHD720, "en");
    ASSERT_EQ(manifest.failure, "");
    // Both tracks are dereferenced below, so the test must stop here if one is missing.
    ASSERT_TRUE(manifest.video && manifest.audio);
    EXPECT_EQ(manifest.video->representationId, "v720");
    EXPECT_EQ(manifest.video->mimeType, "video/mp4");
    EXPECT_EQ(manifest.video->codecs, "avc1.4d401f");
    EXPECT_EQ(manifest.video->bandwidth, 3000000u);
    EXPECT_EQ(manifest.video->height, 720);
    EXPECT_EQ(manifest.audio->representationId, "a128");
    EXPECT_EQ(manifest.audio->codecs, "mp4a.40.2");
    // The sound's representation gives no height, which reads as 0.
    EXPECT_EQ(manifest.audio->height, 0);
    std::vector<double> durations;
    for (const HlsPart &part : manifest.video->parts)
        durations.push_back(part.duration);
    // The init section comes first with 0 s; the last segment is cut from 4 s to 2 s by the 10 s
    // total. The outer parentheses are needed: the macro would otherwise split its arguments at
    // the commas inside the braces.
    EXPECT_EQ(durations, (std::vector<double>{0, 4, 4, 2}));
}

// Only subtitle sets that are one plain WebVTT or TTML file are listed. Left out are the one
// packed in MP4 (fr), the one cut into segments (it), the one without an address of its own (es)
// and the one whose address is not a web address (pt).
TEST(DashManifest, SubtitlesGivenAsWholeFiles)
{
    const DashManifest manifest = ParseDashManifest(
        R"(<MPD type="static" mediaPresentationDuration="PT4S"><Period><BaseURL>p/</BaseURL>
<AdaptationSet contentType="video" mimeType="video/mp4"><Representation id="v" bandwidth="1" height="720">
<BaseURL>v.mp4</BaseURL><SegmentBase indexRange="0-9"/></Representation></AdaptationSet>
<AdaptationSet contentType="text" mimeType="text/vtt" lang="de"><Label>Deutsch</Label><Role schemeIdUri="urn:mpeg:dash:role:2011" value="main"/>
<Representation id="de" bandwidth="1"><BaseURL>subs/de.vtt</BaseURL></Representation></AdaptationSet>
<AdaptationSet contentType="text" lang="en"><Representation id="en" mimeType="application/ttml+xml" bandwidth="1"><BaseURL>en.ttml</BaseURL></Representation></AdaptationSet>
<AdaptationSet contentType="text" mimeType="application/mp4" codecs="wvtt" lang="fr"><Representation id="fr"><BaseURL>fr.mp4</BaseURL></Representation></AdaptationSet>
<AdaptationSet contentType="text" mimeType="text/vtt" lang="it"><SegmentTemplate media="it-$Number$.vtt" duration="1"/><Representation id="it"/></AdaptationSet>
<AdaptationSet contentType="text" mimeType="text/vtt" lang="es"><Representation id="es"/></AdaptationSet>
<AdaptationSet contentType="text" mimeType="text/vtt" lang="pt"><Representation id="pt"><BaseURL>javascript:x</BaseURL></Representation></AdaptationSet>
</Period></MPD>)",
        ManifestUrl, vqHD720, "de");
    // A subtitle set that cannot be used must not spoil the manifest. For the picture it is
    // different: a base address that is not on the web is refused outright in the DashRefusal
    // cases.
    ASSERT_EQ(manifest.failure, "");
    using Format = SubtitleTrack::Format;
    // In manifest order. Both addresses run through the period's "p/". The German entry has a
    // label and the main role, and also matches the requested locale; the English one has none of
    // these, so its label is empty and its flag false.
    const std::vector<SubtitleTrack> expected{
        {"https://media.example/films/one/p/subs/de.vtt", "de", "Deutsch", true, Format::WebVtt},
        {"https://media.example/films/one/p/en.ttml", "en", "", false, Format::Ttml},
    };
    EXPECT_EQ(manifest.subtitles, expected);
}

// Companion to the SegmentBase case above, which sees only the single whole-file part: here the
// byte ranges of the init section and of the index are checked.
TEST(DashManifest, WholeFilesKeepWhereTheirIndexLies)
{
    const DashManifest manifest = ParseDashManifest(SegmentBase, ManifestUrl, vqHD720, "en");
    ASSERT_EQ(manifest.failure, "");
    ASSERT_TRUE(manifest.video && manifest.audio);
    // Asserted rather than expected, because the element is read by index right after.
    ASSERT_EQ(manifest.video->fileIndexes.size(), 1u);
    const DashFileIndex &video = manifest.video->fileIndexes[0];
    // An index into the track's parts, telling which file the ranges belong to.
    EXPECT_EQ(video.part, 0u);
    // Both ends of a manifest range are included, so "0-3999" becomes offset 0 with length 4000,
    // and the index "4000-5999" becomes offset 4000 with length 2000.
    EXPECT_EQ(video.initialization, (HlsByteRange{0, 4000}));
    EXPECT_EQ(video.index, (HlsByteRange{4000, 2000}));
    ASSERT_EQ(manifest.audio->fileIndexes.size(), 1u);
    // The sound's SegmentBase has no Initialization element, which stays an empty value instead of
    // becoming a range of zero length.
    EXPECT_FALSE(manifest.audio->fileIndexes[0].initialization);
    EXPECT_EQ(manifest.audio->fileIndexes[0].index, (HlsByteRange{300, 200}));
    EXPECT_EQ(manifest.audio->codecs, "opus");
    EXPECT_EQ(manifest.audio->mimeType, "audio/webm");
}

// A manifest whose one picture representation has the given segment addressing.
std::string OneVideo(const std::string &addressing, const std::string &durations = "mediaPresentationDuration=\"PT10S\"",
                     const std::string &set = "")
{
    // The arguments are pasted in as raw XML. durations lands among the root's attributes, so an
    // empty string gives a manifest without any length; set lands in the adaptation set before the
    // representation, and addressing inside the representation. Callers must pass well-formed
    // text, or the case fails as broken XML instead of for its intended reason.
    return "<MPD type=\"static\" " + durations + "><Period><AdaptationSet contentType=\"video\">" + set
        + "<Representation id=\"v\" bandwidth=\"1000\" height=\"720\">" + addressing + "</Representation></AdaptationSet></Period></MPD>";
}

// The same address repeats on purpose of the count: entries are counted one by one, not by
// distinct address. 100001 is one more than TheBoundItselfIsTaken shows to be accepted.
std::string ManySegmentUrls(int count)
{
    std::string list = "<SegmentList duration=\"1\">";
    for (int i = 0; i < count; ++i)
        list += "<SegmentURL media=\"s.m4s\"/>";
    return OneVideo(list + "</SegmentList>");
}

// Well-formed XML whose only oddity is its depth. The root adds a level of its own, so Nested(40)
// is 41 elements deep.
std::string Nested(int depth)
{
    std::string text = "<MPD>";
    for (int i = 0; i < depth; ++i)
        text += "<x>";
    for (int i = 0; i < depth; ++i)
        text += "</x>";
    return text + "</MPD>";
}

// Each period adds one whole-file part, so this reaches the segment bound through periods alone.
// The representations name no address, which is a refusal of its own for a single one; the
// expected text here is still the one about too many segments.
std::string ManyWholeFilePeriods(int count)
{
    std::string text = "<MPD type=\"static\">";
    for (int i = 0; i < count; ++i)
        text += "<Period duration=\"PT1S\"><AdaptationSet contentType=\"video\"><Representation id=\"v\"/></AdaptationSet></Period>";
    return text + "</MPD>";
}

// One manifest that must be turned down. The failure is compared word for word, so a change to a
// message in the parser has to be made here too.
struct Refusal
{
    const char *name;
    std::string manifest;
    std::string failure;
};

void PrintTo(const Refusal &refusal, std::ostream *out)
{
    *out << refusal.name;
}

class DashRefusal : public testing::TestWithParam<Refusal>
{
};

// Quality and locale are the same throughout, as the reason lies in the manifest alone.
TEST_P(DashRefusal, GivesTheReason)
{
    const DashManifest manifest = ParseDashManifest(GetParam().manifest, ManifestUrl, vqBestAvailable, "en");
    EXPECT_EQ(manifest.failure, GetParam().failure);
    // A refusal leaves no half result. In ProtectedSound the picture by itself would be readable,
    // yet it must be absent too.
    EXPECT_FALSE(manifest.video);
    EXPECT_FALSE(manifest.audio);
}

// 876600 hours are 100 years of 365.25 days, or 3155760000 s. With segments of one second that is
// far beyond the bound, and the number no longer fits a signed 32-bit integer.
const std::string Century = "mediaPresentationDuration=\"PT876600H\"";

// Some cases sit just past a limit. The repeats give 60000 + 40000 + 1 = 100001 segments, and the
// two periods 50000 + 50001. In LongBaseTimesManySegments the count is harmless, but 1200
// addresses of about 30000 characters make some 36 MB. In TimelinePastTheEndOfTime the first
// segment ends at 18446744073709551615, the largest 64-bit value, so its repeat would overflow.
// Well-formed XML with another root is "Not a DASH manifest", while a document type declaration,
// an unclosed element or empty input is "Bad DASH manifest".
INSTANTIATE_TEST_SUITE_P(
    Cases, DashRefusal,
    testing::Values(
        // Read without the server's time.
        Refusal{"LiveWithoutAClock", "<MPD type=\"dynamic\" availabilityStartTime=\"2024-01-01T00:00:00Z\"><Period/></MPD>",
                "Live DASH streams are not supported"},
        Refusal{"ProtectedSet",
                OneVideo("<SegmentBase/>", "mediaPresentationDuration=\"PT1S\"",
                         "<ContentProtection schemeIdUri=\"urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed\"/>"),
                "This stream is protected (DRM)"},
        Refusal{"ProtectedSound",
                R"(<MPD type="static" mediaPresentationDuration="PT1S"><Period>
                   <AdaptationSet contentType="video"><Representation id="v" bandwidth="1"/></AdaptationSet>
                   <AdaptationSet contentType="audio"><Representation id="a" bandwidth="1">
                   <ContentProtection schemeIdUri="urn:mpeg:dash:mp4protection:2011" value="cenc"/></Representation>
                   </AdaptationSet></Period></MPD>)",
                "This stream is protected (DRM)"},
        Refusal{"RepresentationWithoutAnAddress", OneVideo(""), "The manifest names no address for its media"},
        Refusal{"SegmentListNamingTheManifest",
                OneVideo("<SegmentList duration=\"1\"><SegmentURL media=\"" + std::string(ManifestUrl) + "\"/></SegmentList>"),
                "The manifest names no address for its media"},
        Refusal{"DurationOfOneTickForACentury",
                OneVideo("<SegmentTemplate media=\"$Number$.m4s\" duration=\"1\"/>", Century), "Too many segments in the playlist"},
        Refusal{"HugeRepeatCount",
                OneVideo("<SegmentTemplate media=\"$Time$.m4s\"><SegmentTimeline><S t=\"0\" d=\"1\" r=\"2000000000\"/>"
                         "</SegmentTimeline></SegmentTemplate>"),
                "Too many segments in the playlist"},
        Refusal{"OpenRepeatOverACentury",
                OneVideo("<SegmentTemplate media=\"$Time$.m4s\"><SegmentTimeline><S d=\"1\" r=\"-1\"/></SegmentTimeline>"
                         "</SegmentTemplate>",
                         Century),
                "Too many segments in the playlist"},
        Refusal{"RepeatsAddingUpPastTheBound",
                OneVideo("<SegmentTemplate media=\"$Time$.m4s\"><SegmentTimeline><S d=\"1\" r=\"59999\"/><S d=\"1\" r=\"39999\"/>"
                         "<S d=\"1\"/></SegmentTimeline></SegmentTemplate>"),
                "Too many segments in the playlist"},
        Refusal{"TooManySegmentUrls", ManySegmentUrls(100001), "Too many segments in the playlist"},
        Refusal{"TooManyWholeFilePeriods", ManyWholeFilePeriods(100001), "Too many segments in the playlist"},
        Refusal{"LongBaseTimesManySegments",
                OneVideo("<BaseURL>https://cdn.example/" + std::string(30000, 'a') + "/</BaseURL>"
                         "<SegmentTemplate media=\"$Number$.m4s\" duration=\"1\"/>",
                         "mediaPresentationDuration=\"PT1200S\""),
                "Manifest too large"},
        Refusal{"PeriodsAddingUpPastTheBound",
                R"(<MPD type="static"><Period duration="PT50000S"><AdaptationSet contentType="video">
                   <SegmentTemplate media="a$Number$" duration="1"/><Representation id="v" bandwidth="1"/></AdaptationSet></Period>
                   <Period duration="PT50001S"><AdaptationSet contentType="video">
                   <SegmentTemplate media="b$Number$" duration="1"/><Representation id="v" bandwidth="1"/></AdaptationSet></Period></MPD>)",
                "Too many segments in the playlist"},
        Refusal{"OpenRepeatWithoutDuration",
                OneVideo("<SegmentTemplate media=\"$Time$.m4s\"><SegmentTimeline><S d=\"1\" r=\"-1\"/></SegmentTimeline>"
                         "</SegmentTemplate>",
                         ""),
                "Manifest gives no duration"},
        Refusal{"DurationTemplateWithoutDuration", OneVideo("<SegmentTemplate media=\"$Number$.m4s\" duration=\"2\"/>", ""),
                "Manifest gives no duration"},
        Refusal{"UnknownIdentifier", OneVideo("<SegmentTemplate media=\"$Foo$.m4s\" duration=\"2\"/>"), "Bad segment template"},
        Refusal{"TimeOutsideATimeline", OneVideo("<SegmentTemplate initialization=\"$Time$.mp4\" media=\"$Number$.m4s\" duration=\"2\"/>"),
                "Bad segment template"},
        Refusal{"UnclosedIdentifier", OneVideo("<SegmentTemplate media=\"$Number.m4s\" duration=\"2\"/>"), "Bad segment template"},
        Refusal{"ZeroDuration", OneVideo("<SegmentTemplate media=\"$Number$.m4s\" duration=\"0\"/>"), "Bad segment template"},
        Refusal{"TimelineWithoutDuration",
                OneVideo("<SegmentTemplate media=\"$Time$\"><SegmentTimeline><S t=\"0\"/></SegmentTimeline></SegmentTemplate>"),
                "Bad segment timeline"},
        Refusal{"TimelinePastTheEndOfTime",
                OneVideo("<SegmentTemplate media=\"$Time$\"><SegmentTimeline><S t=\"18446744073709551610\" d=\"5\" r=\"1\"/>"
                         "</SegmentTimeline></SegmentTemplate>"),
                "Bad segment timeline"},
        Refusal{"BackwardRange", OneVideo("<SegmentList><SegmentURL mediaRange=\"9-1\"/></SegmentList>"), "Bad byte range"},
        Refusal{"BaseUrlNotOnTheWeb", OneVideo("<BaseURL>file:///etc/passwd</BaseURL>"), "Bad address in manifest"},
        Refusal{"NoStream",
                R"(<MPD type="static"><Period><AdaptationSet contentType="text" mimeType="application/ttml+xml">
                   <Representation id="t" bandwidth="1"/></AdaptationSet></Period></MPD>)",
                "No stream in manifest"},
        Refusal{"NoPeriod", "<MPD type=\"static\"/>", "No stream in manifest"},
        Refusal{"NothingButAnInitSection",
                OneVideo("<SegmentTemplate initialization=\"i.mp4\" media=\"$Number$.m4s\" duration=\"2\"/>",
                         "mediaPresentationDuration=\"PT0S\""),
                "No segments in manifest"},
        Refusal{"OtherXml", "<?xml version=\"1.0\"?><rss><channel/></rss>", "Not a DASH manifest"},
        Refusal{"HtmlPage", "<!DOCTYPE html><html><body>Not found</body></html>", "Bad DASH manifest"},
        Refusal{"EntityDeclarations",
                "<!DOCTYPE MPD [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]><MPD><BaseURL>&b;</BaseURL></MPD>",
                "Bad DASH manifest"},
        Refusal{"Unclosed", "<MPD type=\"static\"><Period>", "Bad DASH manifest"},
        Refusal{"Empty", "", "Bad DASH manifest"},
        Refusal{"TooDeep", Nested(40), "Manifest too large"},
        Refusal{"TooLarge", std::string(16 * 1024 * 1024 + 1, ' '), "Manifest too large"}),
    [](const testing::TestParamInfo<Refusal> &caseInfo) { return std::string(caseInfo.param.name); });

// Counterpart to the cases refused at 100001: 100000 s in steps of one second give exactly 100000
// segments, which must still pass. If the parser's bound moves, both sides have to move together.
TEST(DashManifest, TheBoundItselfIsTaken)
{
    const DashManifest manifest =
        ParseDashManifest(OneVideo("<SegmentTemplate media=\"$Number$.m4s\" duration=\"1\"/>", "mediaPresentationDuration=\"PT100000S\""),
                          ManifestUrl, vqBestAvailable, "");
    ASSERT_EQ(manifest.failure, "");
    ASSERT_TRUE(manifest.video);
    EXPECT_EQ(manifest.video->parts.size(), 100000u);
    // Numbering starts at 1, so the last number equals the count.
    EXPECT_EQ(manifest.video->parts.back().uri, Here + "100000.m4s");
}

// The address is judged by the ending of its path, ignoring case and query, and only for web
// schemes: ".mpd.html" and ftp are turned down. The content type is compared without regard to
// case, leading blanks or parameters such as charset, and plain "application/xml" is not enough.
TEST(DashManifest, RecognisedByAddressOrType)
{
    EXPECT_TRUE(IsDashAddress("https://a.example/v/Manifest.MPD?t=1"));
    EXPECT_FALSE(IsDashAddress("https://a.example/v/manifest.mpd.html"));
    EXPECT_FALSE(IsDashAddress("ftp://a.example/v.mpd"));
    EXPECT_TRUE(IsDashContentType(" Application/DASH+XML; charset=utf-8"));
    EXPECT_FALSE(IsDashContentType("application/xml"));
}

} // namespace
