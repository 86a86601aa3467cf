/*
 * Feeds small handmade pages to the extraction rules for YouTube, Metacafe and Google Video. Each
 * rule set reads a page, writes an address and a file name into ResultSlots and returns a
 * RuleOutcome: go on, ask for another pass, or stop for an age gate or an unavailable video. The
 * slots go in as well as out, so many tests fill them first to show whether an earlier result is
 * kept, replaced or emptied. Tables carry the page variants, and each row's name becomes part of
 * the test name.
 */
#include "core/ExtractionRules.h"
#include "core/SiteConstants.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::string_view WatchUrl = "http://www.youtube.com/watch?v=abc";
constexpr std::string_view MetacafeUrl = "http://www.metacafe.com/watch/1/clip/";
constexpr std::string_view GoogleUrl = "http://video.google.com/videoplay?docid=1";

// A watch page in pieces: head, player script, flag that the page is complete.
std::string YouTubePage(std::string_view body, bool complete = true)
{
    // The full stop in the title is there to be lost: this title form drops its last character,
    // which makes the name "Clip one.flv".
    std::string page = "<html><head><title>YouTube - Clip one.</title></head><body>\n";
    page += body;
    // Without this flag the rules ask for another pass even when all else was found. The text
    // added after the body holds no comma, bar or single quote, because one of those would end an
    // address that a case such as NoEndYet leaves open on purpose.
    if (complete)
        page += "\n<script>var flags = {\"IS_HD_AVAILABLE\": true};</script>";
    return page + "\n</body></html>";
}

// A format map as the player script carries it: slashes escaped, entries separated by ",".
const std::string FormatMap =
    R"(<script>var fmt = "itag=37 itag=22 itag=18"; var map = ")"
    R"(37|http:\/\/v37.example.test\/videoplayback?id=1,)"
    R"(22|http:\/\/v22.example.test\/videoplayback?id=1,)"
    R"(18|http:\/\/v18.example.test\/videoplayback?id=1,)"
    R"(5|http:\/\/v5.example.test\/videoplayback?id=1";</script>)";
// 37 is missing from both the itag list and the map, since the rules look at both: the list
// decides which format is chosen and the map supplies its address.
const std::string FormatMapWithout37 =
    R"(<script>var fmt = "itag=22 itag=18"; var map = ")"
    R"(22|http:\/\/v22.example.test\/videoplayback?id=1,)"
    R"(18|http:\/\/v18.example.test\/videoplayback?id=1,)"
    R"(5|http:\/\/v5.example.test\/videoplayback?id=1";</script>)";
// The comma after the address is needed although no entry follows, because an address without an
// end mark asks for another pass.
const std::string FormatMapOnly18 =
    R"(<script>var fmt = "itag=18"; var map = "18|http:\/\/v18.example.test\/videoplayback?id=1,";</script>)";

struct YouTubeAddressCase
{
    const char *name;
    std::string body;
    // 0 reads the image request instead of the format map. 1 takes format 18, 2 prefers 22 and
    // then 18, and 3 and 4 prefer 37, then 22, then 18.
    int quality;
    RuleOutcome outcome;
    std::string downloadUrl;
};

class YouTubeAddressTest : public testing::TestWithParam<YouTubeAddressCase>
{
};

TEST_P(YouTubeAddressTest, ChoosesTheAddressForTheQuality)
{
    const auto &param = GetParam();
    // The slots must start empty here, because an address already present is kept and the page's
    // address would not be taken.
    ResultSlots slots;
    EXPECT_EQ(ApplyYouTubeRules(WatchUrl, YouTubePage(param.body), param.quality, slots), param.outcome);
    EXPECT_EQ(slots.DownloadUrl, param.downloadUrl);
}

// The No18 rows ask for another pass although the wanted format is complete, because itag=18 is
// not listed. FormatKeyWithoutSearchKey lists 22 but has no 22| entry: the rules go on with no
// address and do not fall back to the 18 entry. Backslashes vanish only in front of a slash, so
// a\b\\c\\/d becomes a\b\\c/d. At quality 0 the first generate_204 becomes videoplayback and the
// second stays; a page with no image request goes on with no address, while one whose request is
// not closed asks for another pass.
INSTANTIATE_TEST_SUITE_P(
    Table, YouTubeAddressTest,
    testing::Values(
        YouTubeAddressCase{"HqTakes18", FormatMap, 1, RuleOutcome::GoOn, "http://v18.example.test/videoplayback?id=1"},
        YouTubeAddressCase{"Hd720Takes22", FormatMap, 2, RuleOutcome::GoOn, "http://v22.example.test/videoplayback?id=1"},
        YouTubeAddressCase{"Hd720Without22Takes18", FormatMapOnly18, 2, RuleOutcome::GoOn,
                           "http://v18.example.test/videoplayback?id=1"},
        YouTubeAddressCase{"Hd1080Takes37", FormatMap, 3, RuleOutcome::GoOn, "http://v37.example.test/videoplayback?id=1"},
        YouTubeAddressCase{"BestTakes37", FormatMap, 4, RuleOutcome::GoOn, "http://v37.example.test/videoplayback?id=1"},
        YouTubeAddressCase{"Hd1080Without37Takes22", FormatMapWithout37, 3, RuleOutcome::GoOn,
                           "http://v22.example.test/videoplayback?id=1"},
        YouTubeAddressCase{"BestWithout37Takes22", FormatMapWithout37, 4, RuleOutcome::GoOn,
                           "http://v22.example.test/videoplayback?id=1"},
        YouTubeAddressCase{"BestWithOnly18Takes18", FormatMapOnly18, 4, RuleOutcome::GoOn,
                           "http://v18.example.test/videoplayback?id=1"},
        YouTubeAddressCase{"No18AtHd720", R"(itag=22 itag=37 22|http:\/\/v22.example.test\/x,)", 2,
                           RuleOutcome::AnotherPass, ""},
        YouTubeAddressCase{"No18AtBest", R"(itag=22 itag=37 37|http:\/\/v37.example.test\/x,)", 4,
                           RuleOutcome::AnotherPass, ""},
        YouTubeAddressCase{"FormatKeyWithoutSearchKey", R"(itag=18 itag=22 18|http:\/\/v18.example.test\/x,)", 2,
                           RuleOutcome::GoOn, ""},
        YouTubeAddressCase{"EndsAtBarWithoutComma", R"(itag=18 18|http:\/\/v18.example.test\/x|sig)", 1,
                           RuleOutcome::GoOn, "http://v18.example.test/x"},
        YouTubeAddressCase{"NoEndYet", R"(itag=18 18|http:\/\/v18.example.test\/x)", 1, RuleOutcome::AnotherPass, ""},
        YouTubeAddressCase{"BackslashRunsBeforeSlashGo", R"(itag=18 18|http:\\/\\\/h.example.test\/a\b\\c\\/d,)", 1,
                           RuleOutcome::GoOn, R"(http://h.example.test/a\b\\c/d)"},
        YouTubeAddressCase{"NormalTakesImageRequest",
                           R"(img.src = 'http:\/\/h.example.test\/generate_204?id=1&next=generate_204';)", 0,
                           RuleOutcome::GoOn, "http://h.example.test/videoplayback?id=1&next=generate_204"},
        YouTubeAddressCase{"NormalRemovesBackslashRuns", R"(img.src = 'http:\\\/\/h.example.test\\/v';)", 0,
                           RuleOutcome::GoOn, "http://h.example.test/v"},
        YouTubeAddressCase{"NormalSkipsCharacterAfterMarker", R"(img.src = "http:\/\/h.example.test\/v';)", 0,
                           RuleOutcome::GoOn, "http://h.example.test/v"},
        YouTubeAddressCase{"NormalWithoutImageRequest", FormatMap, 0, RuleOutcome::GoOn, ""},
        YouTubeAddressCase{"NormalImageRequestNotEnded", R"(img.src = 'http:\/\/h.example.test\/v)", 0,
                           RuleOutcome::AnotherPass, ""}),
    [](const testing::TestParamInfo<YouTubeAddressCase> &caseInfo) { return std::string(caseInfo.param.name); });

TEST(YouTubeRules, AddressFoundEarlierIsKept)
{
    // The first slot is the address, the second the file name. Quality 3 would choose the v37
    // address from this page if the slot were empty.
    ResultSlots slots{"http://earlier.example.test/v", ""};
    EXPECT_EQ(ApplyYouTubeRules(WatchUrl, YouTubePage(FormatMap), 3, slots), RuleOutcome::GoOn);
    EXPECT_EQ(slots.DownloadUrl, "http://earlier.example.test/v");
}

TEST(YouTubeRules, PageWithoutCompletenessFlagAsksForAnotherPassWithSlotsFilled)
{
    ResultSlots slots;
    // AnotherPass does not mean that nothing was found: address and name are already written when
    // the missing flag is noticed, so a caller can't take filled slots as a sign that the page was
    // complete.
    EXPECT_EQ(ApplyYouTubeRules(WatchUrl, YouTubePage(FormatMap, false), 1, slots), RuleOutcome::AnotherPass);
    EXPECT_EQ(slots.DownloadUrl, "http://v18.example.test/videoplayback?id=1");
    EXPECT_EQ(slots.FileName, "Clip one.flv");
}

struct YouTubeTitleCase
{
    const char *name;
    std::string page;
    // Goes into the name slot before the rules run; whether it survives depends on which title
    // form matches.
    std::string earlierName;
    std::string fileName;
};

class YouTubeTitleTest : public testing::TestWithParam<YouTubeTitleCase>
{
};

TEST_P(YouTubeTitleTest, NamesTheFileFromTheTitle)
{
    const auto &param = GetParam();
    ResultSlots slots{"", param.earlierName};
    // The outcome is left unchecked because these pages carry neither an address nor the
    // completeness flag; only the name matters here.
    ApplyYouTubeRules(WatchUrl, param.page, 1, slots);
    EXPECT_EQ(slots.FileName, param.fileName);
}

// Three forms are tried in order: a title starting with "YouTube - ", the meta title, then any
// title. The first replaces an earlier name and drops the last character, so "Tom &amp; Jerry: 2 "
// loses its final blank, then its colon in cleaning. The meta form leaves an earlier name alone
// and may run to the end of the page, but if it is empty there the next form is used. The third
// keeps its whole text, needs its end tag and replaces an earlier name that has no extension, such
// as GoogleVideo7.
INSTANTIATE_TEST_SUITE_P(
    Table, YouTubeTitleTest,
    testing::Values(
        YouTubeTitleCase{"FirstFormDropsLastCharacter", "<title>YouTube - Clip one!</title>", "", "Clip one.flv"},
        YouTubeTitleCase{"FirstFormDecodesEntities", "<title>YouTube - Tom &amp; Jerry: 2 </title>", "",
                         "Tom & Jerry 2.flv"},
        YouTubeTitleCase{"FirstFormReplacesEarlierName", "<title>YouTube - New clip.</title>", "Old.flv",
                         "New clip.flv"},
        YouTubeTitleCase{"FirstFormNeedsExactCase", "<title>youtube - Clip</title>", "", "youtube - Clip.flv"},
        YouTubeTitleCase{"MetaForm", R"(<meta name="title" content="Meta clip"><title>Other</title>)", "",
                         "Meta clip.flv"},
        YouTubeTitleCase{"MetaFormRunningToPageEnd", R"(<title>Other</title><meta name="title" content="Tail clip)",
                         "", "Tail clip.flv"},
        YouTubeTitleCase{"MetaFormEmptyAtPageEnd", R"(<title>Other</title><meta name="title" content=")", "",
                         "Other.flv"},
        YouTubeTitleCase{"MetaFormWhenFirstFormUnfinished",
                         R"(<meta name="title" content="Meta clip"><title>YouTube - Unfinished)", "", "Meta clip.flv"},
        YouTubeTitleCase{"MetaFormKeepsEarlierName", R"(<meta name="title" content="Meta clip">)", "Old.flv", "Old.flv"},
        YouTubeTitleCase{"ThirdFormKeepsWholeText", "<title>Plain clip!</title>", "", "Plain clip!.flv"},
        YouTubeTitleCase{"ThirdFormNeedsEnd", "<title>Plain clip", "", ""},
        YouTubeTitleCase{"ThirdFormReplacesNameWithoutExtension", "<title>Plain clip</title>", "GoogleVideo7",
                         "Plain clip.flv"}),
    [](const testing::TestParamInfo<YouTubeTitleCase> &caseInfo) { return std::string(caseInfo.param.name); });

struct GateCase
{
    const char *name;
    std::string body;
    RuleOutcome outcome;
};

class YouTubeGateTest : public testing::TestWithParam<GateCase>
{
};

TEST_P(YouTubeGateTest, RecognisesPagesThatWillNotPlay)
{
    // Both slots are filled so that a body without any video data can still reach GoOn. With an
    // empty address slot, a missing itag=18 would ask for another pass and hide what the gate
    // check decided.
    ResultSlots slots{"http://earlier.example.test/v", "Earlier.flv"};
    EXPECT_EQ(ApplyYouTubeRules(WatchUrl, YouTubePage(GetParam().body), 1, slots), GetParam().outcome);
}

// The age phrases match in any case, while the unavailable sentence needs its exact case.
// verify_age counts only together with an 18 in the page, so the text that YouTubePage puts around
// the body must stay free of that number. When both kinds of phrase are present, the age gate
// wins.
INSTANTIATE_TEST_SUITE_P(
    Table, YouTubeGateTest,
    testing::Values(GateCase{"ConfirmBirthDate", "Please CONFIRM Birth Date", RuleOutcome::AgeGate},
                    GateCase{"VerifyEighteen", "Please Verify You Are 18 Or Older", RuleOutcome::AgeGate},
                    GateCase{"VerifyAgeWith18", "<a href=\"/VERIFY_AGE?next=1\">18+</a>", RuleOutcome::AgeGate},
                    GateCase{"VerifyAgeWithout18", "<a href=\"/verify_age?next=1\">adult</a>", RuleOutcome::GoOn},
                    GateCase{"GateBeforeUnavailable",
                             "confirm birth date. This functionality is not available right now.",
                             RuleOutcome::AgeGate},
                    GateCase{"Unavailable", "This functionality is not available right now.", RuleOutcome::EndOfAttempt},
                    GateCase{"UnavailableNeedsExactCase", "this functionality is not available right now.",
                             RuleOutcome::GoOn}),
    [](const testing::TestParamInfo<GateCase> &caseInfo) { return std::string(caseInfo.param.name); });

TEST(YouTubeRules, AgeGateMessageText)
{
    // The adjacent literals join into one string, so the blank that ends a piece belongs to the
    // message, and so does the empty line made by the two \r\n pairs.
    EXPECT_EQ(AgeGateMessage,
              "This video may contain content that is inappropriate for some users, as flagged by YouTube\"s user "
              "commnunity. To view this video, please verify you are 18 or older by logging in or signing up.\r\n\r\n"
              "Please log in your account on Internet Explorer firstly. You need to check the option \"Stay signed "
              "in\". It\"s better to change the YouTube show languages to English. Then download the video again.");
}

struct MetacafeCase
{
    const char *name;
    std::string page;
    RuleOutcome outcome;
    std::string fileName;
    std::string filePart; // the address is the media prefix and this; empty: no address
};

class MetacafeTest : public testing::TestWithParam<MetacafeCase>
{
};

TEST_P(MetacafeTest, CutsTheFileOutOfThePage)
{
    const auto &param = GetParam();
    // The earlier name is set to show that these rules don't keep it: it is replaced by the title
    // or the file part, or emptied when the page has neither.
    ResultSlots slots{"", "Earlier.flv"};
    EXPECT_EQ(ApplyMetacafeRules(MetacafeUrl, param.page, slots), param.outcome);
    EXPECT_EQ(slots.FileName, param.fileName);
    EXPECT_EQ(slots.DownloadUrl, param.filePart.empty() ? "" : std::string(MetacafeMediaPrefix) + param.filePart);
}

const std::string MetacafeTitle = "<TITLE>\t Cafe clip - VIDEO</TITLE>";
// Built so that a wrong cut shows. The file part runs from the last %2520 before the first .flv,
// in any case, up to and including that extension: Cafe%20clip.FLV. Starting at the first %2520
// would bring in www%255D, and searching for the last .flv would land in the query, where only
// .flv follows the separator.
const std::string MetacafePlayer =
    R"(<embed src="http://media.example.test/ItemFiles/%255BFrom%2520www%255D%2520Cafe%20clip.FLV?x=%2520.flv">)";

// A title loses its outer blanks and its "- Video" ending in any case, then gets .flv, but slash
// and colon stay because this name isn't cleaned. Without a title the file part serves as the
// name, with %20 left as it is. A separator found only after the .flv does not count, so that page
// needs another pass although its name is already set.
INSTANTIATE_TEST_SUITE_P(
    Table, MetacafeTest,
    testing::Values(
        MetacafeCase{"TitleAndFile", MetacafeTitle + MetacafePlayer, RuleOutcome::GoOn, "Cafe clip.flv",
                     "Cafe%20clip.FLV"},
        MetacafeCase{"FileNameFromFilePart", "<p>clip</p>" + MetacafePlayer, RuleOutcome::GoOn, "Cafe%20clip.FLV",
                     "Cafe%20clip.FLV"},
        MetacafeCase{"TitleKeepsFileNameCharacters", "<title>A/B: c - Video</title>" + MetacafePlayer, RuleOutcome::GoOn,
                     "A/B: c.flv", "Cafe%20clip.FLV"},
        MetacafeCase{"SeparatorOnlyAfterFlv", MetacafeTitle + "<p>clip.flv?x=%2520y</p>", RuleOutcome::AnotherPass,
                     "Cafe clip.flv", ""},
        MetacafeCase{"NoFlvYet", MetacafeTitle + "<p>%2520clip</p>", RuleOutcome::AnotherPass, "Cafe clip.flv", ""},
        MetacafeCase{"NothingYetEmptiesEarlierName", "<p>loading</p>", RuleOutcome::AnotherPass, "", ""}),
    [](const testing::TestParamInfo<MetacafeCase> &caseInfo) { return std::string(caseInfo.param.name); });

struct GoogleVideoCase
{
    const char *name;
    std::string page;
    std::string earlierName;
    RuleOutcome outcome;
    std::string fileName;
    std::string downloadUrl;
};

class GoogleVideoTest : public testing::TestWithParam<GoogleVideoCase>
{
};

TEST_P(GoogleVideoTest, TakesTitleAndPlayerLink)
{
    const auto &param = GetParam();
    ResultSlots slots{"", param.earlierName};
    // The number source is passed in as a function, so a fixed 7 makes the fallback name
    // predictable: GoogleVideo7.
    EXPECT_EQ(ApplyGoogleVideoRules(GoogleUrl, param.page, slots, [] { return 7; }), param.outcome);
    EXPECT_EQ(slots.FileName, param.fileName);
    EXPECT_EQ(slots.DownloadUrl, param.downloadUrl);
}

// The &amp; and the lone quote inside the address are deliberate: the address must come out
// undecoded, and must end at the quote followed by > rather than at the first quote.
const std::string PlayerUrl = std::string(GoogleVideoPlayerOrigin) + "/videodownload?id=1&amp;x=\"2";
const std::string PlayerLink = "<a href=\"" + PlayerUrl + "\">Download</a>";

// Changes ASCII letters only. It serves both the page and the expected address, since the marker
// matches in any case but the address is returned as the page spells it.
std::string Upper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return text;
}

// The title is trimmed and gets .mp4 but keeps its colon. An empty title still counts as one and
// gives just ".mp4", whereas a page with no title gets a numbered name without an extension. A
// numbered name from before, like GoogleVideo200, is kept instead of drawing a new number, so the
// name stays the same from pass to pass. Links to another origin are not taken, and a link without
// its end asks for another pass.
INSTANTIATE_TEST_SUITE_P(
    Table, GoogleVideoTest,
    testing::Values(
        GoogleVideoCase{"TitleAndLink", "<Title> Google: clip\t</TITLE>" + PlayerLink, "", RuleOutcome::GoOn,
                        "Google: clip.mp4", PlayerUrl},
        GoogleVideoCase{"LinkMarkerInAnyCase", "<title>G</title>" + Upper(PlayerLink), "", RuleOutcome::GoOn, "G.mp4",
                        Upper(PlayerUrl)},
        GoogleVideoCase{"RandomNameWithoutTitle", PlayerLink, "", RuleOutcome::GoOn, "GoogleVideo7", PlayerUrl},
        GoogleVideoCase{"EarlierNameWithoutTitle", PlayerLink, "GoogleVideo200", RuleOutcome::GoOn, "GoogleVideo200",
                        PlayerUrl},
        GoogleVideoCase{"EmptyTitleStillNames", "<title> </title>", "", RuleOutcome::AnotherPass, ".mp4", ""},
        GoogleVideoCase{"NoLinkYet", "<title>G</title><a href=\"http://other.example.test/\">", "",
                        RuleOutcome::AnotherPass, "G.mp4", ""},
        GoogleVideoCase{"LinkNotEnded", "<title>G</title><a href=\"" + std::string(GoogleVideoPlayerOrigin) + "/v",
                        "", RuleOutcome::AnotherPass, "G.mp4", ""}),
    [](const testing::TestParamInfo<GoogleVideoCase> &caseInfo) { return std::string(caseInfo.param.name); });

TEST(GoogleVideoRules, ClockRandomNameStaysWithinAByte)
{
    // The value can differ from call to call, so the test checks the range over 100 draws and not
    // a fixed number.
    for (int i = 0; i < 100; ++i) {
        const int value = ClockSeededRandomByte();
        EXPECT_GE(value, 0);
        EXPECT_LE(value, 255);
    }
}

} // namespace
