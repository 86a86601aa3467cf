/*
 * Checks the HLS playlist parser and the choices made from its result. A playlist text and its own
 * address go in; out comes a master playlist with variants and renditions, a media playlist with
 * parts in download order, or an invalid one with a reason. From a master, a variant is chosen by
 * quality level first, and its groups then limit which sound and subtitle renditions qualify. The
 * remaining tests cover byte ranges, keys, variables, live playlists, size limits, and telling a
 * playlist by address or content type.
 */
#include "core/HlsPlaylist.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The query matters: it supplies the value where a playlist defines a variable from the parameter
// "token", and it must not leak into addresses resolved against this one.
constexpr const char *MasterUrl = "https://video.example/stream/master.m3u8?token=1";
// Two directories deep, so that "../shared/seg-8.ts" has somewhere to go: it becomes
// /v/shared/seg-8.ts.
constexpr const char *MediaUrl = "https://cdn.example/v/720p/index.m3u8";

using Kind = HlsPlaylist::Kind;

// Builds the 16 bytes of an IV from two numbers, highest byte first. Iv(0, 300) has 0x01 in byte
// 14 and 0x2C in byte 15, since 300 is 0x012C.
std::array<unsigned char, 16> Iv(std::uint64_t high, std::uint64_t low)
{
    std::array<unsigned char, 16> iv{};
    // i counts from the lowest byte upwards, so the index runs backwards from 7 and from 15.
    for (int i = 0; i < 8; ++i) {
        iv[static_cast<std::size_t>(7 - i)] = static_cast<unsigned char>(high >> (8 * i));
        iv[static_cast<std::size_t>(15 - i)] = static_cast<unsigned char>(low >> (8 * i));
    }
    return iv;
}

// Keeps the order of the parts, init sections included, so one comparison checks both the
// addresses and the download order.
std::vector<std::string> Uris(const HlsPlaylist &playlist)
{
    std::vector<std::string> uris;
    for (const HlsPart &part : playlist.parts)
        uris.push_back(part.uri);
    return uris;
}

TEST(HlsPlaylist, MasterListsItsVariants)
{
    // The text begins with a byte order mark and has CRLF line ends, a comment and a blank line,
    // none of which may disturb the result. The commas inside the quoted CODECS values must not
    // split the attribute list, or RESOLUTION and BANDWIDTH after them could be misread.
    const HlsPlaylist playlist = ParseHlsPlaylist("\xEF\xBB\xBF#EXTM3U\r\n"
                                                  "#EXT-X-VERSION:3\r\n"
                                                  "# a comment\r\n"
                                                  "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,CODECS=\"avc1.4d401e,mp4a.40.2\"\r\n"
                                                  "360p/index.m3u8\r\n"
                                                  "\r\n"
                                                  "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=90000,URI=\"iframes.m3u8\"\r\n"
                                                  "#EXT-X-STREAM-INF:CODECS=\"a,b\",RESOLUTION=1920x1080,BANDWIDTH=5000000\r\n"
                                                  "/abs/1080p.m3u8\r\n"
                                                  "#EXT-X-STREAM-INF:BANDWIDTH=64000,CODECS=\"mp4a.40.2\"\r\n"
                                                  "https://other.example/audio.m3u8\r\n",
                                                  MasterUrl);
    ASSERT_EQ(playlist.kind, Kind::Master);
    // Three, not four: the I-frame stream carries its address in the tag and is not offered as a
    // variant. Asserted, because the lines below index up to 2.
    ASSERT_EQ(playlist.variants.size(), 3u);
    EXPECT_EQ(playlist.variants[0].uri, "https://video.example/stream/360p/index.m3u8");
    EXPECT_EQ(playlist.variants[0].bandwidth, 800000u);
    EXPECT_EQ(playlist.variants[0].height, 360);
    EXPECT_EQ(playlist.variants[1].uri, "https://video.example/abs/1080p.m3u8");
    EXPECT_EQ(playlist.variants[1].height, 1080);
    EXPECT_EQ(playlist.variants[2].uri, "https://other.example/audio.m3u8");
    // A variant without RESOLUTION gets height 0, which marks the height as unknown.
    EXPECT_EQ(playlist.variants[2].height, 0);
}

struct VariantChoice
{
    const char *name;
    std::vector<HlsVariant> variants;
    // Same scale as for page rules: 0 lowest, 1 to 3 up to 480, 720 and 1080, 4 highest.
    int quality;
    std::string expected;
};

class HlsVariantChoice : public testing::TestWithParam<VariantChoice>
{
};

TEST_P(HlsVariantChoice, PicksByQualityLevel)
{
    const std::optional<HlsVariant> chosen = ChooseHlsVariant(GetParam().variants, GetParam().quality);
    // An assertion, since the next line looks into the optional.
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->uri, GetParam().expected);
}

// The address is just a short label here, so a failed expectation names the variant that was
// picked.
HlsVariant Variant(const char *uri, std::uint64_t bandwidth, int height)
{
    return {uri, bandwidth, height, {}, {}};
}

// Shuffled, so that position in the list cannot give the right answer by chance. It holds two
// variants of 720 with different bandwidths, and a sound-only one with the smallest bandwidth and
// height 0, which level 0 must not mistake for the lowest picture.
const std::vector<HlsVariant> Ladder = {Variant("720", 3000000, 720),   Variant("240", 300000, 240),
                                        Variant("1080", 6000000, 1080), Variant("480", 1200000, 480),
                                        Variant("2160", 16000000, 2160), Variant("360", 700000, 360),
                                        Variant("audio", 64000, 0),     Variant("720hi", 4500000, 720)};
// Nothing here fits the 480 cap of level 1, so the choice falls back to the lowest, 720.
const std::vector<HlsVariant> AllHigh = {Variant("1080", 6000000, 1080), Variant("720", 3000000, 720)};
// No variant has a height, so bandwidth has to do the ranking.
const std::vector<HlsVariant> BandwidthOnly = {Variant("mid", 2000000, 0), Variant("low", 500000, 0),
                                               Variant("high", 8000000, 0)};

// At level 2 the Ladder offers 240, 360, 480 and two of 720; the greatest height wins, and between
// the two the 4,500,000 variant beats the 3,000,000 one. Without heights, level 2 takes the middle
// of three bandwidths. Level 9 is beyond the scale and gives the same as 4.
INSTANTIATE_TEST_SUITE_P(
    Levels, HlsVariantChoice,
    testing::Values(VariantChoice{"LowestHeight", Ladder, 0, "240"}, VariantChoice{"UpTo480", Ladder, 1, "480"},
                    VariantChoice{"UpTo720TakesTheRicherOfTwo", Ladder, 2, "720hi"},
                    VariantChoice{"UpTo1080", Ladder, 3, "1080"}, VariantChoice{"Highest", Ladder, 4, "2160"},
                    VariantChoice{"NothingWithinTheCapTakesTheLowest", AllHigh, 1, "720"},
                    VariantChoice{"BandwidthLowest", BandwidthOnly, 0, "low"},
                    VariantChoice{"BandwidthMiddle", BandwidthOnly, 2, "mid"},
                    VariantChoice{"BandwidthHighest", BandwidthOnly, 4, "high"},
                    VariantChoice{"OutOfRangeLevelIsClamped", Ladder, 9, "2160"}),
    [](const testing::TestParamInfo<VariantChoice> &caseInfo) { return std::string(caseInfo.param.name); });

TEST(HlsVariantChoice, NoVariantsNoChoice)
{
    // An empty list gives no value rather than a default variant, so callers have to test the
    // result.
    EXPECT_FALSE(ChooseHlsVariant({}, 2));
}

// A master playlist read, its variant picked by quality and its sound by locale.
struct MasterPick
{
    const char *name;
    std::string text;
    int quality;
    // May be a bare language, or carry a region and an encoding as in "en_GB.UTF-8"; the language
    // at its start is what gets compared. May also be empty.
    std::string locale;
    std::string variant;
    // No value means that no rendition was chosen, as for a variant that names no audio group.
    std::optional<std::string> sound; // the rendition's address; "" for the variant's own sound
};

class HlsMasterPick : public testing::TestWithParam<MasterPick>
{
};

TEST_P(HlsMasterPick, ChoosesPictureAndSound)
{
    const MasterPick &pick = GetParam();
    const HlsPlaylist master = ParseHlsPlaylist(pick.text, MasterUrl);
    // Streaming the parser's reason puts it into the report when the playlist is refused.
    ASSERT_EQ(master.kind, Kind::Master) << master.failure;
    const std::optional<HlsVariant> variant = ChooseHlsVariant(master.variants, pick.quality);
    ASSERT_TRUE(variant);
    EXPECT_EQ(variant->uri, pick.variant);
    // The variant has to be chosen first, because its audio group decides which renditions come
    // into question.
    const std::optional<HlsRendition> rendition = ChooseHlsRendition(master.renditions, variant->audioGroup, pick.locale);
    // Reduced to the address, which keeps "no rendition" apart from "a rendition without an
    // address of its own".
    EXPECT_EQ(rendition ? std::optional<std::string>(rendition->uri) : std::nullopt, pick.sound);
}

// The directory of MasterUrl, against which the relative addresses below are resolved.
const std::string Base = "https://video.example/stream/";
// The low variant uses group "aac" with English and German, the high one "ac3" with German alone.
// The German language code is written in capitals in one line, and a German subtitle rendition is
// mixed in that must not be taken for sound.
const std::string TwoLanguages =
    "#EXTM3U\n"
    "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",LANGUAGE=\"en\",NAME=\"English\",DEFAULT=YES,AUTOSELECT=YES,URI=\"en.m3u8\"\n"
    "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",LANGUAGE=\"de\",NAME=\"Deutsch\",URI=\"subs-de.m3u8\"\n"
    "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",LANGUAGE=\"DE\",NAME=\"Deutsch\",AUTOSELECT=YES,URI=\"de.m3u8\"\n"
    "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"ac3\",LANGUAGE=\"de\",NAME=\"Deutsch 5.1\",URI=\"de-ac3.m3u8\"\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,AUDIO=\"aac\",SUBTITLES=\"subs\"\n360p.m3u8\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=5000000,RESOLUTION=1920x1080,AUDIO=\"ac3\"\n1080p.m3u8\n";
// No rendition is marked DEFAULT. The one with AUTOSELECT stands second, so simply taking the
// first would give "fr" and fail.
const std::string NoDefault = "#EXTM3U\n"
                              "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",LANGUAGE=\"fr\",URI=\"fr.m3u8\"\n"
                              "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",LANGUAGE=\"es\",AUTOSELECT=YES,URI=\"es.m3u8\"\n"
                              "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",LANGUAGE=\"it\",URI=\"it.m3u8\"\n"
                              "#EXT-X-STREAM-INF:BANDWIDTH=800000,AUDIO=\"a\"\nv.m3u8\n";
// The default rendition has no URI, which in HLS means that its sound is already in the variant's
// own stream.
const std::string InsideVariant = "#EXTM3U\n"
                                  "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",LANGUAGE=\"en\",DEFAULT=YES,NAME=\"Main\"\n"
                                  "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",LANGUAGE=\"de\",URI=\"de.m3u8\"\n"
                                  "#EXT-X-STREAM-INF:BANDWIDTH=800000,AUDIO=\"a\"\nv.m3u8\n";

// Language beats DEFAULT, which beats AUTOSELECT. "De-AT" is cut to its language and matches "DE"
// regardless of case, while "ja" matches nothing and gets the default, English. At level 4 the
// group is "ac3", so German is taken even for "en". The bandwidth 7680000.6 has to be read despite
// its decimals; counted as zero, the top variant would lose to the 128000 one. In the last row
// {$cdn} takes its value from the tag and {$token} takes "1" from the query of MasterUrl, and
// group names are expanded as well as addresses.
INSTANTIATE_TEST_SUITE_P(
    Cases, HlsMasterPick,
    testing::Values(
        MasterPick{"DecimalBandwidthIsNotZero",
                   "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=7680000.6,CODECS=\"avc1.640028,mp4a.40.2\"\nhigh.m3u8\n"
                   "#EXT-X-STREAM-INF:BANDWIDTH=128000,CODECS=\"mp4a.40.2\"\naudio.m3u8\n"
                   "#EXT-X-STREAM-INF:BANDWIDTH=2560000.25\nmid.m3u8\n",
                   4, "en", Base + "high.m3u8", std::nullopt},
        MasterPick{"LocaleLanguage", TwoLanguages, 0, "de", Base + "360p.m3u8", Base + "de.m3u8"},
        MasterPick{"RegionalLocaleIgnoringCase", TwoLanguages, 0, "De-AT", Base + "360p.m3u8", Base + "de.m3u8"},
        MasterPick{"DefaultWithoutLocaleMatch", TwoLanguages, 0, "ja", Base + "360p.m3u8", Base + "en.m3u8"},
        MasterPick{"OnlyTheVariantsGroup", TwoLanguages, 4, "en", Base + "1080p.m3u8", Base + "de-ac3.m3u8"},
        MasterPick{"AutoselectBreaksTheTie", NoDefault, 0, "ja", Base + "v.m3u8", Base + "es.m3u8"},
        MasterPick{"FirstWithNothingElse", NoDefault, 0, "", Base + "v.m3u8", Base + "es.m3u8"},
        MasterPick{"SoundInsideTheVariant", InsideVariant, 0, "en_GB.UTF-8", Base + "v.m3u8", ""},
        MasterPick{"SeparateSoundInTheLocaleLanguage", InsideVariant, 0, "de", Base + "v.m3u8", Base + "de.m3u8"},
        MasterPick{"DefinedVariables",
                   "#EXTM3U\n#EXT-X-DEFINE:NAME=\"cdn\",VALUE=\"https://cdn.example/s\"\n#EXT-X-DEFINE:QUERYPARAM=\"token\"\n"
                   "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"{$cdn}\",URI=\"{$cdn}/a.m3u8?t={$token}\"\n"
                   "#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO=\"{$cdn}\"\n{$cdn}/v.m3u8?t={$token}\n",
                   0, "", "https://cdn.example/s/v.m3u8?t=1", "https://cdn.example/s/a.m3u8?t=1"}),
    [](const testing::TestParamInfo<MasterPick> &caseInfo) { return std::string(caseInfo.param.name); });

TEST(HlsPlaylist, RenditionsKeepTheirNames)
{
    const HlsPlaylist master = ParseHlsPlaylist(TwoLanguages, MasterUrl);
    ASSERT_EQ(master.kind, Kind::Master) << master.failure;
    // Four renditions are written in the text, but the subtitle one is kept apart, so the "ac3"
    // entry is at index 2.
    ASSERT_EQ(master.renditions.size(), 3u);
    const HlsRendition &english = master.renditions[0];
    EXPECT_EQ(english.groupId, "aac");
    EXPECT_EQ(english.language, "en");
    EXPECT_EQ(english.name, "English");
    EXPECT_TRUE(english.isDefault);
    EXPECT_TRUE(english.autoselect);
    // The German line has no DEFAULT attribute; a missing flag reads as no.
    EXPECT_FALSE(master.renditions[1].isDefault);
    EXPECT_EQ(master.renditions[2].name, "Deutsch 5.1");
    EXPECT_FALSE(master.renditions[2].autoselect);
}

TEST(HlsPlaylist, SubtitleRenditionsOfTheVariantsGroup)
{
    // Of the three entries in group "subs" the French one has no address and so gives no track.
    // The Italian one belongs to another group, and closed captions travel inside the video
    // itself.
    const HlsPlaylist master = ParseHlsPlaylist(
        "#EXTM3U\n"
        "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",LANGUAGE=\"en\",NAME=\"English\",DEFAULT=YES,URI=\"subs/en.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",LANGUAGE=\"de\",NAME=\"Deutsch\",URI=\"subs/de.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",LANGUAGE=\"fr\",NAME=\"No address\"\n"
        "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"other\",LANGUAGE=\"it\",URI=\"it.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=CLOSED-CAPTIONS,GROUP-ID=\"cc\",LANGUAGE=\"en\",INSTREAM-ID=\"CC1\"\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=800000,SUBTITLES=\"subs\",CLOSED-CAPTIONS=\"cc\"\nlow.m3u8\n",
        MasterUrl);
    ASSERT_EQ(master.kind, Kind::Master) << master.failure;
    // This list is for sound, so subtitles and captions must not show up in it.
    EXPECT_TRUE(master.renditions.empty());
    ASSERT_EQ(master.variants.size(), 1u);
    EXPECT_EQ(master.variants[0].subtitleGroup, "subs");
    // The group name comes from the variant, just as the audio group does when sound is chosen.
    const std::vector<SubtitleTrack> tracks = HlsSubtitleTracks(master.subtitles, master.variants[0].subtitleGroup);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0], (SubtitleTrack{"https://video.example/stream/subs/en.m3u8", "en", "English", true, SubtitleTrack::Format::WebVtt}));
    EXPECT_EQ(tracks[1].uri, "https://video.example/stream/subs/de.m3u8");
    // A variant without a subtitle group gets no tracks, not the tracks of some other group.
    EXPECT_TRUE(HlsSubtitleTracks(master.subtitles, "").empty());
}

TEST(HlsPlaylist, MediaSegmentsInOrderAsMpegTs)
{
    // The second EXTINF has a comma in its title, which must not upset its duration or the address
    // after it. The third segment is on another host and is kept as written.
    const HlsPlaylist playlist = ParseHlsPlaylist("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:7\n"
                                                  "#EXTINF:9.009,\nseg-7.ts\n#EXTINF:9.009,title, with comma\n"
                                                  "../shared/seg-8.ts?sig=a%2Cb\n#EXT-X-DISCONTINUITY\n"
                                                  "#EXTINF:3.0,\nhttp://other.example/seg-9.ts\n#EXT-X-ENDLIST\n",
                                                  MediaUrl);
    ASSERT_EQ(playlist.kind, Kind::Media) << playlist.failure;
    // No EXT-X-MAP tag occurs, so the parts count as MPEG-TS and the joined file is to end in .ts.
    EXPECT_FALSE(playlist.fragmentedMp4);
    EXPECT_STREQ(playlist.Extension(), ".ts");
    // "../" climbs out of 720p, and %2C in the query stays escaped.
    EXPECT_EQ(Uris(playlist), (std::vector<std::string>{"https://cdn.example/v/720p/seg-7.ts",
                                                         "https://cdn.example/v/shared/seg-8.ts?sig=a%2Cb",
                                                         "http://other.example/seg-9.ts"}));
    for (const HlsPart &part : playlist.parts) {
        EXPECT_FALSE(part.range);
        EXPECT_FALSE(part.encryption);
        EXPECT_FALSE(part.initSection);
    }
}

TEST(HlsPlaylist, InitSectionGoesFirstAndAgainOnlyWhenItChanges)
{
    // The second EXT-X-MAP repeats the one in force, so it adds nothing before c.m4s. The third
    // names another file and range, so its init section has to go in before d.m4s.
    const HlsPlaylist playlist = ParseHlsPlaylist("#EXTM3U\n#EXT-X-MAP:URI=\"init.mp4\"\n#EXTINF:4,\na.m4s\n#EXTINF:4,\nb.m4s\n"
                                                  "#EXT-X-MAP:URI=\"init.mp4\"\n#EXTINF:4,\nc.m4s\n"
                                                  "#EXT-X-MAP:URI=\"init2.mp4\",BYTERANGE=\"720@16\"\n#EXTINF:4,\nd.m4s\n"
                                                  "#EXT-X-ENDLIST\n",
                                                  MediaUrl);
    ASSERT_EQ(playlist.kind, Kind::Media) << playlist.failure;
    // Having an init section is what marks the playlist as fragmented MP4, and the extension
    // follows from that.
    EXPECT_TRUE(playlist.fragmentedMp4);
    EXPECT_STREQ(playlist.Extension(), ".mp4");
    const std::string base = "https://cdn.example/v/720p/";
    EXPECT_EQ(Uris(playlist), (std::vector<std::string>{base + "init.mp4", base + "a.m4s", base + "b.m4s", base + "c.m4s",
                                                         base + "init2.mp4", base + "d.m4s"}));
    EXPECT_TRUE(playlist.parts[0].initSection);
    EXPECT_FALSE(playlist.parts[1].initSection);
    EXPECT_TRUE(playlist.parts[4].initSection);
    // The tag writes length@offset, the struct holds offset first: "720@16" becomes {16, 720}.
    EXPECT_EQ(playlist.parts[4].range, (HlsByteRange{16, 720}));
}

TEST(HlsPlaylist, ByteRangesFollowOnWithinTheSameResource)
{
    // Ranges with and without offsets on one resource, then a change of resource, then a segment
    // without a range.
    const HlsPlaylist playlist = ParseHlsPlaylist("#EXTM3U\n#EXT-X-MAP:URI=\"all.mp4\",BYTERANGE=\"800\"\n"
                                                  "#EXTINF:4,\n#EXT-X-BYTERANGE:1000@800\nall.mp4\n"
                                                  "#EXTINF:4,\n#EXT-X-BYTERANGE:500\nall.mp4\n"
                                                  "#EXTINF:4,\n#EXT-X-BYTERANGE:300@0\nother.mp4\n"
                                                  "#EXTINF:4,\nwhole.mp4\n#EXT-X-ENDLIST\n",
                                                  MediaUrl);
    ASSERT_EQ(playlist.kind, Kind::Media) << playlist.failure;
    ASSERT_EQ(playlist.parts.size(), 5u);
    // For an init section a range without an offset starts at 0. A segment's range is treated
    // differently: without an offset it must follow an earlier range of the same resource.
    EXPECT_EQ(playlist.parts[0].range, (HlsByteRange{0, 800}));
    EXPECT_EQ(playlist.parts[1].range, (HlsByteRange{800, 1000}));
    // No offset is written, so the range starts where the previous one on all.mp4 ended: 800 +
    // 1000 = 1800.
    EXPECT_EQ(playlist.parts[2].range, (HlsByteRange{1800, 500}));
    EXPECT_EQ(playlist.parts[3].range, (HlsByteRange{0, 300}));
    // A range belongs to one segment. The next one has no range tag and is fetched whole.
    EXPECT_FALSE(playlist.parts[4].range);
}

// Segment addresses as written, resolved against the playlist's own address.
struct SegmentAddresses
{
    const char *name;
    std::string playlistUrl;
    std::string text;
    // The addresses of the parts in order, followed by the key address of each encrypted part.
    std::vector<std::string> uris;
};

class HlsSegmentAddresses : public testing::TestWithParam<SegmentAddresses>
{
};

TEST_P(HlsSegmentAddresses, Resolve)
{
    // The header and the end tag are added here, so a row holds just the lines that matter to it.
    const HlsPlaylist playlist = ParseHlsPlaylist("#EXTM3U\n" + GetParam().text + "#EXT-X-ENDLIST\n", GetParam().playlistUrl);
    ASSERT_EQ(playlist.kind, Kind::Media) << playlist.failure;
    std::vector<std::string> uris = Uris(playlist);
    // Runs after the part addresses have been collected. A key is listed once for each part that
    // uses it, which is why DefinedValues expects the same key address twice, for the init section
    // and for the segment.
    for (const HlsPart &part : playlist.parts)
        if (part.encryption)
            uris.push_back(part.encryption->keyUri);
    EXPECT_EQ(uris, GetParam().uris);
}

// In the first row "..//b.ts" drops the directory x but keeps the empty segment, giving "//b.ts"
// after the host. A query parameter is inserted as written, with %2F left alone, and the first of
// two "token" values counts. Text that is no proper reference, such as "{$a b}" or an unclosed
// "{$a", stays in the address. Expansion is a single pass: "{${$a}}" becomes "{$v}" and is not
// looked up again, and a value that itself contains "{$a}" is inserted unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, HlsSegmentAddresses,
    testing::Values(
        SegmentAddresses{"EmptySegmentAfterDot", "http://h/x/m.m3u8", "#EXTINF:4,\n.//a.ts\n#EXTINF:4,\n..//b.ts\n",
                         {"http://h/x//a.ts", "http://h//b.ts"}},
        SegmentAddresses{"DefinedValues", "http://h/x/m.m3u8",
                         "#EXT-X-DEFINE:NAME=\"path\",VALUE=\"/media/v1\"\n#EXT-X-DEFINE:NAME=\"k-1_\",VALUE=\"key=9\"\n"
                         "#EXT-X-DEFINE:NAME=\"iv\",VALUE=\"0F\"\n#EXT-X-KEY:METHOD=AES-128,URI=\"{$path}/k?{$k-1_}\",IV=0x{$iv}\n"
                         "#EXT-X-MAP:URI=\"{$path}/init.mp4\"\n#EXTINF:4,\n{$path}/s.m4s?{$k-1_}\n",
                         {"http://h/media/v1/init.mp4", "http://h/media/v1/s.m4s?key=9", "http://h/media/v1/k?key=9",
                          "http://h/media/v1/k?key=9"}},
        SegmentAddresses{"QueryParameterAsWritten", "https://h/x/m.m3u8?a=1&token=a%2Fb&token=2",
                         "#EXT-X-DEFINE:QUERYPARAM=\"token\"\n#EXTINF:4,\ns.ts?token={$token}\n",
                         {"https://h/x/s.ts?token=a%2Fb"}},
        SegmentAddresses{"NotAReference", "http://h/x/m.m3u8",
                         "#EXT-X-DEFINE:NAME=\"a\",VALUE=\"v\"\n#EXTINF:4,\n{$a b}{${$a}}{$}{$a\n",
                         {"http://h/x/{$a%20b}{$v}{$}{$a"}},
        SegmentAddresses{"DefinitionsAreNotExpanded", "http://h/x/m.m3u8",
                         "#EXT-X-DEFINE:NAME=\"a\",VALUE=\"1\"\n#EXT-X-DEFINE:NAME=\"b\",VALUE=\"{$a}\"\n#EXTINF:4,\n{$b}\n",
                         {"http://h/x/{$a}"}}),
    [](const testing::TestParamInfo<SegmentAddresses> &caseInfo) { return std::string(caseInfo.param.name); });

TEST(HlsPlaylist, AesKeysWithIvFromTheTagOrTheSequenceNumber)
{
    // Runs through the ways to give an IV: none at all, the full 16 bytes, and a short one with a
    // capital X. METHOD=NONE then ends the encryption.
    const HlsPlaylist playlist = ParseHlsPlaylist(
        "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:300\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.example/k1?id=1,2\"\n#EXTINF:6,\ns300.ts\n#EXTINF:6,\ns301.ts\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"k2.bin\",IV=0x000102030405060708090A0B0C0D0E0F,KEYFORMAT=\"identity\"\n"
        "#EXTINF:6,\ns302.ts\n#EXT-X-KEY:METHOD=AES-128,URI=\"k3\",IV=0Xff\n#EXTINF:6,\ns303.ts\n"
        "#EXT-X-KEY:METHOD=NONE\n#EXTINF:6,\ns304.ts\n#EXT-X-ENDLIST\n",
        MediaUrl);
    ASSERT_EQ(playlist.kind, Kind::Media) << playlist.failure;
    ASSERT_EQ(playlist.parts.size(), 5u);
    const auto &parts = playlist.parts;
    // Checked up front, because the lines below look into these optionals.
    ASSERT_TRUE(parts[0].encryption && parts[1].encryption && parts[2].encryption && parts[3].encryption);
    // The comma belongs to the quoted address and must not end the attribute.
    EXPECT_EQ(parts[0].encryption->keyUri, "https://keys.example/k1?id=1,2");
    // With no IV in the tag, the segment's sequence number serves as one. The count starts at 300,
    // so the next segment, under the same key, has 301.
    EXPECT_EQ(parts[0].encryption->iv, Iv(0, 300));
    EXPECT_EQ(parts[1].encryption->iv, Iv(0, 301));
    EXPECT_EQ(parts[2].encryption->keyUri, "https://cdn.example/v/720p/k2.bin");
    EXPECT_EQ(parts[2].encryption->iv, Iv(0x0001020304050607, 0x08090A0B0C0D0E0F));
    // Shorter hex is filled with zeros on the left, so 0Xff sets just the last byte.
    EXPECT_EQ(parts[3].encryption->iv, Iv(0, 0xFF));
    EXPECT_FALSE(parts[4].encryption);
}

TEST(HlsPlaylist, EncryptedInitSectionTakesTheKeyInForceAtItsTag)
{
    // The key is switched off between the init section's tag and the first segment. The init
    // section is added to the parts along with that segment, so its key has to be remembered from
    // the moment its tag is read.
    const HlsPlaylist playlist = ParseHlsPlaylist("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x1\n"
                                                  "#EXT-X-MAP:URI=\"init.mp4\"\n#EXT-X-KEY:METHOD=NONE\n"
                                                  "#EXTINF:4,\na.m4s\n#EXT-X-ENDLIST\n",
                                                  MediaUrl);
    ASSERT_EQ(playlist.kind, Kind::Media) << playlist.failure;
    ASSERT_EQ(playlist.parts.size(), 2u);
    ASSERT_TRUE(playlist.parts[0].encryption);
    EXPECT_EQ(playlist.parts[0].encryption->iv, Iv(0, 1));
    EXPECT_FALSE(playlist.parts[1].encryption);
}

// One playlist text and whether it is expected to go on growing.
struct Liveness
{
    const char *name;
    std::string text;
    // True as long as EXT-X-ENDLIST is missing, even for a playlist of type EVENT.
    bool live;
    std::vector<std::uint64_t> sequences; // of the parts, init sections included
};

class HlsLiveness : public testing::TestWithParam<Liveness>
{
};

// Without an end the playlist is still growing; each part keeps its sequence number.
TEST_P(HlsLiveness, ToldByTheEndTag)
{
    const HlsPlaylist playlist = ParseHlsPlaylist(GetParam().text, MediaUrl);
    ASSERT_EQ(playlist.kind, Kind::Media) << playlist.failure;
    EXPECT_EQ(playlist.live, GetParam().live);
    // The same for every row, so each text must carry EXT-X-TARGETDURATION:6.
    EXPECT_EQ(playlist.targetDuration, 6);
    std::vector<std::uint64_t> sequences;
    for (const HlsPart &part : playlist.parts)
        sequences.push_back(part.sequence);
    EXPECT_EQ(sequences, GetParam().sequences);
}

// Without a sequence tag the numbering starts at 0. A second sequence tag after a segment is
// ignored: b.ts gets 8, not 2. An init section shares the number of the segment it precedes, hence
// 7, 8, 8. A live playlist may be empty for now, whereas one with an end tag and no segments is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, HlsLiveness,
    testing::Values(
        Liveness{"Live", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-MEDIA-SEQUENCE:41\n#EXTINF:6,\na.ts\n#EXTINF:6,\nb.ts\n",
                 true, {41, 42}},
        Liveness{"LiveWithNothingYet", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n", true, {}},
        Liveness{"EventWithoutEnd", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-PLAYLIST-TYPE:EVENT\n#EXTINF:6,\na.ts\n", true, {0}},
        Liveness{"EventEnded",
                 "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-PLAYLIST-TYPE:EVENT\n#EXTINF:6,\na.ts\n#EXT-X-ENDLIST\n", false, {0}},
        Liveness{"SequenceTagAfterASegmentIsLeftOut",
                 "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-MEDIA-SEQUENCE:7\n#EXTINF:6,\na.ts\n#EXT-X-MEDIA-SEQUENCE:2\n#EXTINF:6,\nb.ts\n",
                 true, {7, 8}},
        Liveness{"InitTakesItsSegmentsNumber",
                 "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-MEDIA-SEQUENCE:7\n#EXTINF:6,\na.m4s\n"
                 "#EXT-X-DISCONTINUITY\n#EXT-X-MAP:URI=\"i.mp4\"\n#EXTINF:6,\nb.m4s\n",
                 true, {7, 8, 8}}),
    [](const testing::TestParamInfo<Liveness> &param) { return std::string(param.param.name); });

// One playlist that must be refused, with the exact reason.
struct Refusal
{
    const char *name;
    std::string text;
    // Compared word for word, so changing a message in the parser means changing its row here.
    std::string failure;
};

class HlsPlaylistRefusal : public testing::TestWithParam<Refusal>
{
};

TEST_P(HlsPlaylistRefusal, GivesTheReason)
{
    const HlsPlaylist playlist = ParseHlsPlaylist(GetParam().text, MediaUrl);
    EXPECT_EQ(playlist.kind, Kind::Invalid);
    EXPECT_EQ(playlist.failure, GetParam().failure);
    // A refused playlist must not hand out what was read before the fault, or a caller could start
    // on half a download.
    EXPECT_TRUE(playlist.parts.empty());
    EXPECT_TRUE(playlist.variants.empty());
}

// A valid, finished playlist with the given number of one-second segments, used to test the limit
// on both sides.
std::string Segments(int count)
{
    std::string text = "#EXTM3U\n";
    for (int i = 0; i < count; ++i)
        text += "#EXTINF:1,\ns.ts\n";
    return text + "#EXT-X-ENDLIST\n";
}

// Several rows sit right at an edge. The range 2@18446744073709551615 starts at the largest 64-bit
// number, so its end would overflow; the long IV has 17 bytes; 100,001 segments are one too many.
// A range without an offset needs a previous range on the same resource, and a preceding whole
// segment does not count as one. Variables hold from their definition onwards, so earlier use
// fails, and one undefined name spoils a master even if its first variant is good. Quoting an
// unknown method drops its blank: "ROT 13" is reported as ROT13.
INSTANTIATE_TEST_SUITE_P(
    Cases, HlsPlaylistRefusal,
    testing::Values(
        Refusal{"SequenceTooLarge", "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:18446744073709551615\n#EXTINF:6,\na.ts\n",
                "Bad media sequence number"},
        Refusal{"SampleAes", "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://x\"\n#EXTINF:6,\na.ts\n#EXT-X-ENDLIST\n",
                "Encryption method SAMPLE-AES is not supported"},
        Refusal{"UnknownMethod", "#EXTM3U\n#EXT-X-KEY:METHOD=\"ROT 13\"\n#EXTINF:6,\na.ts\n#EXT-X-ENDLIST\n",
                "Encryption method ROT13 is not supported"},
        Refusal{"KeyFormat",
                "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",KEYFORMAT=\"com.example.drm\"\n#EXTINF:6,\na.ts\n#EXT-X-ENDLIST\n",
                "Key format com.example.drm is not supported"},
        Refusal{"KeyWithoutUri", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128\n#EXTINF:6,\na.ts\n#EXT-X-ENDLIST\n",
                "Encryption key address missing"},
        Refusal{"BadIv", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0xZZ\n#EXTINF:6,\na.ts\n#EXT-X-ENDLIST\n",
                "Bad encryption IV"},
        Refusal{"IvTooLong",
                "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x000102030405060708090A0B0C0D0E0F10\n#EXTINF:6,\na.ts\n"
                "#EXT-X-ENDLIST\n",
                "Bad encryption IV"},
        Refusal{"ZeroLengthRange", "#EXTM3U\n#EXTINF:6,\n#EXT-X-BYTERANGE:0@5\na.ts\n#EXT-X-ENDLIST\n", "Bad byte range"},
        Refusal{"RangePastTheEnd", "#EXTM3U\n#EXTINF:6,\n#EXT-X-BYTERANGE:2@18446744073709551615\na.ts\n#EXT-X-ENDLIST\n",
                "Bad byte range"},
        Refusal{"RangeWithoutOffsetFirst", "#EXTM3U\n#EXTINF:6,\n#EXT-X-BYTERANGE:500\na.ts\n#EXT-X-ENDLIST\n",
                "Byte range without an offset follows no range of the same resource"},
        Refusal{"RangeWithoutOffsetAfterAnotherResource",
                "#EXTM3U\n#EXTINF:6,\n#EXT-X-BYTERANGE:500@0\na.ts\n#EXTINF:6,\n#EXT-X-BYTERANGE:300\nb.ts\n#EXT-X-ENDLIST\n",
                "Byte range without an offset follows no range of the same resource"},
        Refusal{"RangeWithoutOffsetAfterTheWholeResource",
                "#EXTM3U\n#EXTINF:6,\na.ts\n#EXTINF:6,\n#EXT-X-BYTERANGE:300\na.ts\n#EXT-X-ENDLIST\n",
                "Byte range without an offset follows no range of the same resource"},
        Refusal{"UndefinedVariable", "#EXTM3U\n#EXT-X-DEFINE:NAME=\"a\",VALUE=\"1\"\n#EXTINF:6,\n{$a}/{$token}.ts\n#EXT-X-ENDLIST\n",
                "Playlist variable token is not defined"},
        Refusal{"VariableUsedBeforeItsDefinition",
                "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"{$k}\"\n#EXT-X-DEFINE:NAME=\"k\",VALUE=\"1\"\n#EXTINF:6,\na.ts\n"
                "#EXT-X-ENDLIST\n",
                "Playlist variable k is not defined"},
        Refusal{"ImportedVariable", "#EXTM3U\n#EXT-X-DEFINE:IMPORT=\"cdn\"\n#EXTINF:6,\n{$cdn}/a.ts\n#EXT-X-ENDLIST\n",
                "Playlist variable cdn is not defined"},
        Refusal{"UndefinedVariableInMaster",
                "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=2\n{$v}.m3u8\n",
                "Playlist variable v is not defined"},
        Refusal{"QueryParameterMissing", "#EXTM3U\n#EXT-X-DEFINE:QUERYPARAM=\"token\"\n#EXTINF:6,\na.ts\n#EXT-X-ENDLIST\n",
                "Playlist variable token is not in the playlist's address"},
        Refusal{"TooManySegments", Segments(100001), "Too many segments in the playlist"},
        Refusal{"NoSegments", "#EXTM3U\n#EXT-X-ENDLIST\n", "No segments in playlist"},
        Refusal{"SegmentNotOnTheWeb", "#EXTM3U\n#EXTINF:6,\nfile:///etc/passwd\n#EXT-X-ENDLIST\n", "Bad address in playlist"},
        Refusal{"KeyNotOnTheWeb", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"data:text/plain,0123456789abcdef\"\n#EXTINF:6,\na.ts\n"
                                  "#EXT-X-ENDLIST\n",
                "Bad encryption key address"},
        Refusal{"MasterWithoutVariants", "#EXTM3U\n#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1,URI=\"i.m3u8\"\n",
                "No stream in playlist"},
        Refusal{"NoHeader", "#EXTINF:6,\na.ts\n#EXT-X-ENDLIST\n", "Not an HLS playlist"},
        Refusal{"HtmlPage", "<!DOCTYPE html><html>#EXTM3U</html>", "Not an HLS playlist"},
        Refusal{"Empty", "", "Not an HLS playlist"},
        Refusal{"HeaderRunOn", "#EXTM3U8\n#EXTINF:6,\na.ts\n#EXT-X-ENDLIST\n", "Not an HLS playlist"}),
    [](const testing::TestParamInfo<Refusal> &caseInfo) { return std::string(caseInfo.param.name); });

TEST(HlsPlaylist, JunkLinesAreSkipped)
{
    // Tags without a value, an unclosed quote, a negative sequence number and control bytes. None
    // may cause more than the ordinary refusal of a playlist that offers no stream.
    const HlsPlaylist master = ParseHlsPlaylist("#EXTM3U\n#EXT-X-STREAM-INF\n#EXT-X-KEY\n#EXT-X-MAP:\n#EXT-X-MAP:URI=\"\n"
                                                "#EXT-X-MEDIA-SEQUENCE:-4\n#EXTINF\n\x01\x02\n#EXT-X-ENDLIST:extra\n",
                                                MediaUrl);
    EXPECT_EQ(master.kind, Kind::Invalid);
    EXPECT_EQ(master.failure, "No stream in playlist");
    // Both EXT-X-MAP lines lack a usable address and are ignored, as are the bad sequence number
    // and duration. The key line is littered with stray commas and a lone quote, and what can
    // still be read from it is METHOD=NONE, so the segment survives unencrypted.
    const HlsPlaylist media = ParseHlsPlaylist("#EXTM3U\n#EXT-X-MAP:URI=\n#EXT-X-MAP:BYTERANGE=\"1@2\"\n#EXT-X-MEDIA-SEQUENCE:x\n"
                                               "#EXTINF:abc\n#EXT-X-KEY:URI=\"a\",,=,METHOD=NONE,\"\n#UNKNOWN\n#EXT-X-FUTURE-TAG:1\n"
                                               "a.ts\n#EXT-X-ENDLIST\n",
                                               MediaUrl);
    ASSERT_EQ(media.kind, Kind::Media) << media.failure;
    EXPECT_EQ(Uris(media), std::vector<std::string>{"https://cdn.example/v/720p/a.ts"});
    // An ignored EXT-X-MAP must not turn the playlist into fragmented MP4.
    EXPECT_FALSE(media.fragmentedMp4);
}

// Long attribute lists, an unterminated quote, 20000 segments and a long run of blank lines.
std::string HugePlaylist(const std::string &mapRange)
{
    std::string text = "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",";
    text.append(200000, ',');
    // The quote after IV= is not closed before the line ends; the damage must stay within that
    // line.
    text += "\n#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"" + mapRange + "\"\n#EXT-X-KEY:METHOD=NONE,IV=\"";
    text.append(200000, '=');
    text += "\n";
    // The first range states its offset. The 19,999 after it rely on the one before, which makes a
    // long chain.
    text += "#EXTINF:1,\n#EXT-X-BYTERANGE:10@0\nall.ts\n";
    for (int i = 1; i < 20000; ++i)
        text += "#EXTINF:1,\n#EXT-X-BYTERANGE:10\nall.ts\n";
    text.append(300000, '\n');
    // The end tag has no line break after it, so the last line has to be read without one.
    return text + "#EXT-X-ENDLIST";
}

TEST(HlsPlaylist, HugeLinesAndManySegments)
{
    // A number of 200,000 nines fits no integer type. It must be refused, not wrapped round to
    // some smaller range.
    const HlsPlaylist overflow = ParseHlsPlaylist(HugePlaylist(std::string(200000, '9')), MediaUrl);
    EXPECT_EQ(overflow.kind, Kind::Invalid);
    EXPECT_EQ(overflow.failure, "Bad byte range");

    const HlsPlaylist media = ParseHlsPlaylist(HugePlaylist("64@0"), MediaUrl);
    ASSERT_EQ(media.kind, Kind::Media) << media.failure;
    // 20,000 segments and the init section.
    ASSERT_EQ(media.parts.size(), 20001u);
    // The last segment follows 19,999 ranges of 10 bytes, so it starts at 199,990.
    EXPECT_EQ(media.parts.back().range, (HlsByteRange{199990, 10}));
    // METHOD=NONE counts although the rest of its line is broken.
    EXPECT_FALSE(media.parts.back().encryption);

    // The largest number of segments that is accepted; one more is refused in the table above.
    const HlsPlaylist bound = ParseHlsPlaylist(Segments(100000), MediaUrl);
    ASSERT_EQ(bound.kind, Kind::Media) << bound.failure;
    EXPECT_EQ(bound.parts.size(), 100000u);
}

TEST(HlsPlaylist, ManyReferencesToALongVariableAreRefused)
{
    // 200 references to 100,000 letters would grow a text of about 100 KB into an address of 20
    // MB. The expansion needs a limit of its own, since the size of the input gives no warning.
    std::string text = "#EXTM3U\n#EXT-X-DEFINE:NAME=\"v\",VALUE=\"" + std::string(100000, 'x') + "\"\n#EXTINF:1,\n";
    for (int i = 0; i < 200; ++i)
        text += "{$v}";
    const HlsPlaylist playlist = ParseHlsPlaylist(text + "\n#EXT-X-ENDLIST\n", MediaUrl);
    EXPECT_EQ(playlist.kind, Kind::Invalid);
    EXPECT_EQ(playlist.failure, "Playlist variables expand too far");
}

// Shares its name with a struct of other fields in GenericPageRulesTest.cpp. The unnamed
// namespaces keep the two apart when both files are linked into one program.
struct AddressCase
{
    std::string url;
    bool hls;
};

class HlsAddress : public testing::TestWithParam<AddressCase>
{
};

TEST_P(HlsAddress, PathEndsInM3u8)
{
    // The address is added to the message because the rows have no names and would show up as mere
    // numbers.
    EXPECT_EQ(IsHlsAddress(GetParam().url), GetParam().hls) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(Addresses, HlsAddress,
                         testing::Values(AddressCase{"https://a.example/v/master.m3u8", true},
                                         AddressCase{"https://a.example/v/MASTER.M3U8?token=x.mp4", true},
                                         AddressCase{"http://a.example/index.m3u8#t=10", true},
                                         AddressCase{"http://a.example/video.mp4?list=x.m3u8", false},
                                         AddressCase{"http://a.example/video.m3u", false},
                                         AddressCase{"http://cdn.m3u8", false}, AddressCase{"ftp://a.example/x.m3u8", false},
                                         AddressCase{"", false}));

TEST(HlsContentType, PlaylistTypesIgnoringCaseAndParameters)
{
    EXPECT_TRUE(IsHlsContentType("application/vnd.apple.mpegurl"));
    // Headers may have a leading blank, mixed case and a charset; all of that is put aside before
    // comparing.
    EXPECT_TRUE(IsHlsContentType(" Application/X-MpegURL; charset=UTF-8"));
    EXPECT_FALSE(IsHlsContentType("video/mp2t"));
    // The whole type has to match, not just its beginning.
    EXPECT_FALSE(IsHlsContentType("application/vnd.apple.mpegurl.audio"));
    EXPECT_FALSE(IsHlsContentType(""));
}

} // namespace

// What each segment lasts, so a joined file can be checked against it; a duration that
// does not read as one counts as unknown, never as a huge or negative time.
TEST(HlsPlaylist, SegmentsKeepTheirDurations)
{
    // EXTINF:3 has no comma after the number and is still read. The word, the negative number and
    // 1e300 count as unknown, and so does f.ts, which has no EXTINF line; each keeps its place in
    // the list.
    const HlsPlaylist playlist = ParseHlsPlaylist("#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:2.5,\na.ts\n#EXTINF:3\nb.ts\n"
                                                  "#EXTINF:bogus,\nc.ts\n#EXTINF:-1,\nd.ts\n#EXTINF:1e300,\ne.ts\nf.ts\n"
                                                  "#EXT-X-ENDLIST\n",
                                                  MediaUrl);
    std::vector<double> durations;
    for (const HlsPart &part : playlist.parts)
        durations.push_back(part.duration);
    // Comparing doubles exactly works here because 2.5 and 3 have exact binary forms. Unknown
    // durations are 0.
    EXPECT_EQ(durations, (std::vector<double>{2.5, 3, 0, 0, 0, 0}));
}
