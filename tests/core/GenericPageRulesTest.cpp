/*
 * Checks the rules that search a page's markup for a media address and a file name, and the small
 * functions that judge an address by its text alone. The fixture pages are string constants; a
 * table row names a page, its address, whether loading has ended and a quality level, and the test
 * compares the returned outcome and the two result slots. A second table sets one kind of markup
 * against another to pin down which wins. Nothing is fetched: page text and header lines are
 * handed in as strings.
 */
#include "core/GenericPageRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A news article: the video sits in the article's JSON-LD; Open Graph names only a picture.
const std::string NewsArticle = R"(<!DOCTYPE html>
<html lang="en"><head>
<meta charset="utf-8">
<title>Storm hits the coast | Daily Example</title>
<meta property="og:title" content="Storm hits the coast">
<meta property="og:image" content="https://img.news.example/storm.jpg">
<script type="application/ld+json">
{
  "@context": "https://schema.org",
  "@type": "NewsArticle",
  "headline": "Storm hits the coast",
  "image": {"@type": "ImageObject", "contentUrl": "https://img.news.example/storm.jpg"},
  "video": {
    "@type": "VideoObject",
    "name": "Storm footage",
    "embedUrl": "https://player.news.example/embed/8812",
    "contentUrl": "https:\/\/media.news.example\/2024\/storm-footage.mp4",
    "uploadDate": "2024-03-02T08:00:00Z"
  }
}
</script>
</head><body><article><h1>Storm hits the coast</h1><p>Winds of 140 km/h...</p></article></body></html>)";

// A video page without Open Graph: its VideoObjects name themselves, the <title> names the site too.
const std::string NamedVideos = R"page(<html><head><title>Harbour at dawn | Example   Films</title>
<script type="application/ld+json">[
 {"@type":"VideoObject","name":"Harbour at dawn (360p)","contentUrl":"/v/360.mp4","height":360},
 {"@type":"VideoObject","name":"Harbour  at dawn:  full   HD","contentUrl":"/v/1080.mp4","height":1080},
 {"@type":"VideoObject","contentUrl":"/v/720.mp4","height":720}]</script>
</head><body></body></html>)page";

// The same site's pages as an @graph, and as a list of several encodings.
const std::string GraphPage = R"(<html><head><title>Graph page</title>
<script type="application/ld+json">{"@context":"https://schema.org","@graph":[
 {"@type":"WebPage","url":"https://news.example/a"},
 {"@type":["VideoObject"],"contentUrl":"/clips/graph.webm","encodingFormat":"video/webm"}]}</script>
</head><body></body></html>)";

// The heights are out of order and one is a JSON string, "1080", beside plain numbers. At level 2
// that entry is over the cap of 720, so the 720 entry wins although it stands last. None of the
// entries has a name, so the file is named after the <title>.
const std::string ListPage = R"(<html><head><title>List page</title>
<script type="application/ld+json">[
 {"@type":"VideoObject","contentUrl":"https://cdn.example/v/360.mp4","height":360},
 {"@type":"VideoObject","contentUrl":"https://cdn.example/v/1080.mp4","height":"1080"},
 {"@type":"VideoObject","contentUrl":"https://cdn.example/v/720.mp4","height":720}]</script>
</head><body></body></html>)";

// An archive item page: Open Graph video entries with a secure address, type and size.
const std::string ArchiveItem = R"(<html><head>
<title>Internet Archive: Night of the Example (1968)</title>
<meta property="og:title" content="Night of the Example : Free Download &amp; Streaming">
<meta property="og:type" content="video.movie">
<meta property="og:video" content="http://archive.example/download/night/night_512kb.mp4">
<meta property="og:video:secure_url" content="https://archive.example/download/night/night_512kb.mp4">
<meta property="og:video:type" content="video/mp4">
<meta property="og:video:width" content="640">
<meta property="og:video:height" content="480">
<meta property="og:video" content="http://archive.example/download/night/night.ogv">
<meta property="og:video:type" content="video/ogg">
<meta property="og:video:height" content="240">
</head><body><div id="theatre"></div></body></html>)";

// A blog post with a player of three heights and a caption track.
const std::string BlogPost = R"(<html><head><title>  Our trip
 to the fjords &ndash; a blog  </title></head>
<body><p>Here is the film:</p>
<video controls poster="/img/fjord.jpg" width="640">
  <source src="/media/fjord-480.mp4" type="video/mp4" size="480">
  <source src='/media/fjord-1080.mp4' type='video/mp4' size='1080'>
  <source src=/media/fjord-720.mp4 type=video/mp4 size=720>
  <track kind="captions" src="/media/fjord.vtt" srclang="en">
</video></body></html>)";

// An embed-only page: Open Graph and Twitter name a player page, never a file.
const std::string EmbedOnly = R"(<html><head><title>Watch: cats</title>
<meta property="og:video" content="https://player.example/embed/42">
<meta property="og:video:type" content="text/html">
<meta name="twitter:card" content="player">
<meta name="twitter:player" content="https://player.example/embed/42">
</head><body><iframe src="https://player.example/embed/42"></iframe>
<video src="blob:https://player.example/5c1f"></video></body></html>)";

// Entity-encoded and relative addresses under a <base>.
const std::string RelativePage = R"(<html><head><base href="/static/v2/">
<meta property='og:title' content='Caf&eacute; &#8220;live&#8221;'>
<meta content="media/caf&#233;.webm?a=1&amp;b=2" property="og:video:url">
</head><body></body></html>)";

// One row of the table: the four values after the name go into the call, the last three are what
// must come out of it.
struct GenericCase
{
    // Becomes part of the test's name through the lambda that ends the table, so GoogleTest wants
    // letters, digits and underscores here, and no name twice in the table.
    const char *name;
    std::string pageUrl;
    std::string page;
    // False stands for a page that is still arriving. JSON-LD is then taken as soon as the head is
    // closed, while Open Graph entries have to wait for the end, since the markup read so far may
    // not be the whole of it.
    bool loadEnded;
    // Level 0 asks for the lowest height, 1 to 3 cap it at 480, 720 and 1080, and 4 takes the
    // highest. When nothing fits under the cap the smallest is taken: with 1080 and 720 on offer,
    // level 1 gives 720.
    int quality;
    // GoOn goes with filled slots. AnotherPass is expected while the page is loading and nothing
    // can be settled yet, EndOfAttempt once loading has ended without a usable address.
    RuleOutcome outcome;
    // Empty in the rows that expect AnotherPass or EndOfAttempt: an undecided or failed pass must
    // not leave an address behind.
    std::string downloadUrl;
    // The stem comes from og:title, else from the name of the chosen VideoObject, else from
    // <title>. NewsArticle shows the first step: its video is called "Storm footage" and its
    // <title> also names the site, yet the file is "Storm hits the coast.mp4".
    std::string fileName;
};

// Has no state of its own; TEST_P needs a class to tie the GenericCase rows to.
class GenericPageRulesTest : public testing::TestWithParam<GenericCase>
{
};

TEST_P(GenericPageRulesTest, FindsTheMediaAddressAndName)
{
    const GenericCase &param = GetParam();
    // Fresh for each row, so an expected "" shows that this call left the slot empty and not that
    // an earlier row did.
    ResultSlots slots;
    // A plain expectation, not an assertion: when the outcome is wrong the slots are still
    // compared, and the report shows how far the rules got.
    EXPECT_EQ(ApplyGenericPageRules(param.pageUrl, param.page, param.loadEnded, param.quality, slots), param.outcome);
    EXPECT_EQ(slots.DownloadUrl, param.downloadUrl);
    EXPECT_EQ(slots.FileName, param.fileName);
}

// NamedVideos shows how quality steers the name. Level 2 rules out 1080 and picks the 720 entry,
// which has no name, so "Harbour at dawn | Example   Films" is used: the bar is dropped and the
// blanks are folded into "Harbour at dawn Example Films.mp4". JsonLdWaitsForTheHead cuts the page
// just before </head>, so its JSON-LD is complete but not yet taken. In EntitiesAndBase the entity
// &#233; ends up as %c3%a9, its UTF-8 bytes, in the address, while the title's entities become
// plain UTF-8 in the file name.
INSTANTIATE_TEST_SUITE_P(
    Table, GenericPageRulesTest,
    testing::Values(
        GenericCase{"NewsArticleJsonLd", "https://news.example/2024/storm", NewsArticle, true, 1, RuleOutcome::GoOn,
                    "https://media.news.example/2024/storm-footage.mp4", "Storm hits the coast.mp4"},
        GenericCase{"JsonLdTakenBeforeLoadEnds", "https://news.example/2024/storm", NewsArticle, false, 1,
                    RuleOutcome::GoOn, "https://media.news.example/2024/storm-footage.mp4",
                    "Storm hits the coast.mp4"},
        GenericCase{"JsonLdWaitsForTheHead", "https://news.example/2024/storm",
                    NewsArticle.substr(0, NewsArticle.find("</head>")), false, 1, RuleOutcome::AnotherPass, "", ""},
        GenericCase{"JsonLdNameBeforeTitle", "https://films.example/harbour", NamedVideos, true, 0, RuleOutcome::GoOn,
                    "https://films.example/v/360.mp4", "Harbour at dawn (360p).mp4"},
        GenericCase{"JsonLdNameOfTheVideoTaken", "https://films.example/harbour", NamedVideos, true, 4,
                    RuleOutcome::GoOn, "https://films.example/v/1080.mp4", "Harbour at dawn full HD.mp4"},
        GenericCase{"JsonLdWithoutNameTakesTitle", "https://films.example/harbour", NamedVideos, true, 2,
                    RuleOutcome::GoOn, "https://films.example/v/720.mp4", "Harbour at dawn Example Films.mp4"},
        GenericCase{"GraphWithDeclaredType", "https://news.example/a", GraphPage, true, 0, RuleOutcome::GoOn,
                    "https://news.example/clips/graph.webm", "Graph page.webm"},
        GenericCase{"ListLowest", "https://news.example/l", ListPage, true, 0, RuleOutcome::GoOn,
                    "https://cdn.example/v/360.mp4", "List page.mp4"},
        GenericCase{"ListUpTo480", "https://news.example/l", ListPage, true, 1, RuleOutcome::GoOn,
                    "https://cdn.example/v/360.mp4", "List page.mp4"},
        GenericCase{"ListUpTo720", "https://news.example/l", ListPage, true, 2, RuleOutcome::GoOn,
                    "https://cdn.example/v/720.mp4", "List page.mp4"},
        GenericCase{"ArchiveSecureAddressFirst", "https://archive.example/details/night", ArchiveItem, true, 4,
                    RuleOutcome::GoOn, "https://archive.example/download/night/night_512kb.mp4",
                    "Night of the Example Free Download & Streaming.mp4"},
        GenericCase{"ArchiveLowestHeight", "https://archive.example/details/night", ArchiveItem, true, 0,
                    RuleOutcome::GoOn, "http://archive.example/download/night/night.ogv",
                    "Night of the Example Free Download & Streaming.ogv"},
        GenericCase{"OpenGraphWaitsForLoadEnd", "https://archive.example/details/night", ArchiveItem, false, 4,
                    RuleOutcome::AnotherPass, "", ""},
        GenericCase{"BlogSmallest", "https://blog.example/2023/05/fjords.html", BlogPost, true, 0, RuleOutcome::GoOn,
                    "https://blog.example/media/fjord-480.mp4", "Our trip to the fjords \xE2\x80\x93 a blog.mp4"},
        GenericCase{"BlogUpTo720", "https://blog.example/2023/05/fjords.html", BlogPost, true, 2, RuleOutcome::GoOn,
                    "https://blog.example/media/fjord-720.mp4", "Our trip to the fjords \xE2\x80\x93 a blog.mp4"},
        GenericCase{"BlogUpTo1080", "https://blog.example/2023/05/fjords.html", BlogPost, true, 3, RuleOutcome::GoOn,
                    "https://blog.example/media/fjord-1080.mp4", "Our trip to the fjords \xE2\x80\x93 a blog.mp4"},
        GenericCase{"BlogBelowEveryHeightTakesSmallest", "https://blog.example/2023/05/fjords.html",
                    BlogPost.substr(0, BlogPost.find("<source src=\"/media/fjord-480")) +
                        BlogPost.substr(BlogPost.find("<source src='")),
                    true, 1, RuleOutcome::GoOn, "https://blog.example/media/fjord-720.mp4",
                    "Our trip to the fjords \xE2\x80\x93 a blog.mp4"},
        GenericCase{"EmbedOnlyYieldsNothing", "https://cats.example/watch/42", EmbedOnly, true, 1,
                    RuleOutcome::EndOfAttempt, "", ""},
        GenericCase{"EmbedOnlyWaitsWhileLoading", "https://cats.example/watch/42", EmbedOnly, false, 1,
                    RuleOutcome::AnotherPass, "", ""},
        GenericCase{"EntitiesAndBase", "https://site.example/shows/page?id=3", RelativePage, true, 1,
                    RuleOutcome::GoOn, "https://site.example/static/v2/media/caf%c3%a9.webm?a=1&b=2",
                    "Caf\xC3\xA9 \xE2\x80\x9Clive\xE2\x80\x9D.webm"}),
    [](const testing::TestParamInfo<GenericCase> &caseInfo) { return std::string(caseInfo.param.name); });

// One row of the precedence table. Just the address is compared, because it tells which piece of
// markup was used.
struct OrderCase
{
    const char *name;
    // Placed inside the head of a minimal page, even when it holds a <video>, so the rows stay
    // short.
    std::string markup;
    // Empty when the markup must yield nothing, as for an ftp or data address or a <video> inside
    // a comment.
    std::string downloadUrl;
};

class GenericRuleOrderTest : public testing::TestWithParam<OrderCase>
{
};

TEST_P(GenericRuleOrderTest, FirstRuleThatYieldsWins)
{
    ResultSlots slots;
    // The head is closed after the markup, so JSON-LD in it does not have to wait for more of the
    // page.
    const std::string page = "<html><head>" + GetParam().markup + "</head><body></body></html>";
    // The page address has a directory, which tells the two kinds of relative address apart:
    // "a.webm" becomes /dir/a.webm, "/v.mp4" stays at the root. Loading counts as ended, so each
    // kind of markup may be used in this one pass.
    ApplyGenericPageRules("http://page.example/dir/item", page, true, 1, slots);
    EXPECT_EQ(slots.DownloadUrl, GetParam().downloadUrl);
}

// This constant and the four after it each point to a file with a letter of its own, j, o, u, t
// and v, so the resulting address shows which piece of markup won.
const std::string JsonLd = R"(<script type="application/ld+json">{"@type":"VideoObject","contentUrl":"/j.mp4"}</script>)";
const std::string OgVideo = R"(<meta property="og:video" content="/o.mp4">)";
const std::string OgVideoUrl = R"(<meta property="og:video:url" content="/u.mp4">)";
const std::string Twitter = R"(<meta name="twitter:player:stream" content="/t.mp4">)";
const std::string Video = R"(<video src="/v.mp4"></video>)";

// The rows on precedence put the weaker markup first, as in Video + Twitter + OgVideo + JsonLd, so
// position in the page cannot explain the result. An address counts by the extension of its path
// or by its declared type: "/s?id=1" has no extension and is taken because the type beside it is
// video/mp4, parameters and all. "stream" in NextVideoWhenFirstHasNone has neither and is passed
// over. The rows with comments, scripts and styles make sure that tags written inside them neither
// open nor close an element.
INSTANTIATE_TEST_SUITE_P(
    Table, GenericRuleOrderTest,
    testing::Values(
        OrderCase{"JsonLdBeforeOpenGraph", Video + Twitter + OgVideo + JsonLd, "http://page.example/j.mp4"},
        OrderCase{"OpenGraphBeforeTwitter", Video + Twitter + OgVideo, "http://page.example/o.mp4"},
        OrderCase{"UrlBeforePlainVideo", OgVideo + OgVideoUrl, "http://page.example/u.mp4"},
        OrderCase{"TwitterBeforeVideoElement", Video + Twitter, "http://page.example/t.mp4"},
        OrderCase{"VideoElement", Video, "http://page.example/v.mp4"},
        OrderCase{"VideoSrcBeforeItsSources", R"(<video src="a.webm"><source src="b.mp4"></video>)",
                  "http://page.example/dir/a.webm"},
        OrderCase{"NextVideoWhenFirstHasNone", R"(<video src="stream"></video><video><source src="/c.mp4"></video>)",
                  "http://page.example/c.mp4"},
        OrderCase{"SourceAfterVideoEndIsNotAChild", R"(<video></video><source src="/x.mp4">)", ""},
        OrderCase{"NoElementInACommentOrAScript",
                  R"(<!-- 1 > 0 <video src="/c.mp4"> --><script>var s = '<video src="/s.mp4">';</script>)"
                  R"(<style>/* <meta property="og:video" content="/m.mp4"> */</style><video src="/v.mp4"></video>)",
                  "http://page.example/v.mp4"},
        OrderCase{"EndTagInACommentEndsNoVideo",
                  R"(<video><!-- > </video> --><source src="/in.mp4"></video><source src="/out.mp4">)",
                  "http://page.example/in.mp4"},
        OrderCase{"OnlyACommentedVideo", R"(<!--<video src="/c.mp4"></video>-->)", ""},
        OrderCase{"TypeMakesAPathWithoutExtensionCount",
                  R"(<meta name="twitter:player:stream" content="/s?id=1">)"
                  R"(<meta name="twitter:player:stream:content_type" content="video/mp4; codecs=avc1">)",
                  "http://page.example/s?id=1"},
        OrderCase{"AudioType", R"(<video><source src="/p?f=1" type="audio/mpeg"></video>)", "http://page.example/p?f=1"},
        OrderCase{"HlsPlaylistPath", R"(<video><source src="/hls/master.m3u8"></video>)", "http://page.example/hls/master.m3u8"},
        OrderCase{"HlsPlaylistType", R"(<video><source src="/live?id=4" type="application/x-mpegURL"></video>)",
                  "http://page.example/live?id=4"},
        OrderCase{"DashManifestPath", R"(<video><source src="/dash/film.MPD"></video>)", "http://page.example/dash/film.MPD"},
        OrderCase{"DashManifestType", R"(<video><source src="/manifest?id=4" type="application/dash+xml"></video>)",
                  "http://page.example/manifest?id=4"},
        OrderCase{"ProtocolRelative", R"(<meta property="og:video" content="//cdn.example/a.mp4">)",
                  "http://cdn.example/a.mp4"},
        OrderCase{"OnlyWebAddresses", R"(<meta property="og:video" content="ftp://files.example/a.mp4">)"
                                      R"(<video src="data:video/mp4;base64,AAAA" type="video/mp4"></video>)",
                  ""},
        OrderCase{"UpperCaseMarkup", R"(<META PROPERTY="OG:VIDEO" CONTENT="/Big.MP4">)", "http://page.example/Big.MP4"},
        OrderCase{"QuotedGreaterThanInsideTag", R"(<meta content="/g.mp4" data-x="a>b" property="og:video">)",
                  "http://page.example/g.mp4"},
        OrderCase{"LongerTagNameIsNotMeta", R"(<metadata property="og:video" content="/m.mp4">)", "" }),
    [](const testing::TestParamInfo<OrderCase> &caseInfo) { return std::string(caseInfo.param.name); });

TEST(GenericPageRules, LabelledSourceHeights)
{
    // The heights stand in three different attributes, label, data-res and title, mixed with words
    // and with "p" in either case. Level 2 caps at 720, so 1080 is out and 720 beats 360; had the
    // heights gone unread, nothing would single out the middle source.
    const std::string page = R"(<html><body><video>)"
                             R"(<source src="/lo.mp4" label="SD 360p"><source src="/hi.mp4" data-res="1080">)"
                             R"(<source src="/mid.mp4" title="HD 720P"></video></body></html>)";
    ResultSlots slots;
    ApplyGenericPageRules("http://page.example/", page, true, 2, slots);
    EXPECT_EQ(slots.DownloadUrl, "http://page.example/mid.mp4");
}

TEST(GenericPageRules, WithoutTitleTheNameIsThePathsLastSegment)
{
    ResultSlots slots;
    // The markup has neither og:title nor <title>, so the name falls back to the path. Of
    // "My%20film%3F.webm?x=1" the query is cut off, %20 becomes a blank, and the question mark
    // from %3F is dropped as unfit for a file name.
    ApplyGenericPageRules("http://page.example/", R"(<video src="/films/My%20film%3F.webm?x=1"></video>)", true, 1,
                          slots);
    EXPECT_EQ(slots.FileName, "My film.webm");
}

TEST(GenericPageRules, TitleNamesTheFileWithTheMediaPathsExtensionOrMp4)
{
    ResultSlots slots;
    // The path "/get" has no extension to borrow, and the declared type video/webm is not
    // consulted for one, so the name ends in .mp4. The slash, colon and question mark of the title
    // are dropped, which turns "A/B: c?" into "AB c".
    ApplyGenericPageRules("http://page.example/",
                          R"(<title>A/B: c?</title><video><source src="/get?id=1" type="video/webm"></video>)", true,
                          4, slots);
    EXPECT_EQ(slots.FileName, "AB c.mp4");
}

TEST(GenericPageRules, MediaAnswerIsTheFileNamedByTheAnswerElseByItsPath)
{
    // Header lines as they arrive, status line first. The offered file name holds a colon, which
    // has to go just as it does from a page title.
    const std::vector<std::string> offered{"HTTP/1.1 200 OK", "Content-Type: video/mp4",
                                           "Content-Disposition: attachment; filename=\"Talk: part 1.mp4\""};
    const std::vector<std::string> plain{"HTTP/1.1 200 OK", "Content-Type: audio/mpeg"};
    // The two addresses differ so that their roles show: the first is kept as the download
    // address, the second can supply a name. Here the name offered by the Content-Disposition line
    // beats both.
    const ResultSlots fromAnswer = MediaAnswerResult("http://a.example/get?id=1", "http://b.example/x/y.mp4", offered);
    EXPECT_EQ(fromAnswer.DownloadUrl, "http://a.example/get?id=1");
    EXPECT_EQ(fromAnswer.FileName, "Talk part 1.mp4");
    // Without an offered name, the last path segment of the second address is decoded and used.
    EXPECT_EQ(MediaAnswerResult("http://a.example/get?id=1", "http://b.example/x/y%20z.mp3", plain).FileName,
              "y z.mp3");
    // The second address ends in "/", so it has no last segment and the first address gives the
    // name. No extension is added for audio/mpeg.
    EXPECT_EQ(MediaAnswerResult("http://a.example/song", "http://b.example/", plain).FileName, "song");
}

// One address and the answers of three functions that look at nothing but its text.
struct AddressCase
{
    std::string address;
    // True for an http or https address with a proper host, whatever the case of the scheme. The
    // table expects false for certain video sites, and even for a page that merely has
    // metacafe.com in its query.
    bool generic;
    // Decided by the extension of the path, in either case. "clip.mp4.html" and a path that is
    // just "mp4" do not count. It is independent of generic: the video.google.com row is direct
    // but not generic.
    bool direct;
    // The path is split before it is decoded, so "a%2Fb.mp3" is one segment whose decoded slash is
    // then dropped, giving "ab.mp3" and not "b.mp3". Empty when the address is not a web address
    // or its path has no last segment.
    std::string pathName;
};

class GenericAddressTest : public testing::TestWithParam<AddressCase>
{
};

// The three checks are separate expectations, so a row that fails on one still reports the other
// two.
TEST_P(GenericAddressTest, Recognises)
{
    EXPECT_EQ(IsGenericPageUrl(GetParam().address), GetParam().generic);
    EXPECT_EQ(IsDirectMediaUrl(GetParam().address), GetParam().direct);
    EXPECT_EQ(MediaPathFileName(GetParam().address), GetParam().pathName);
}

// The last rows hold input that is no web address: another scheme, no scheme, no host, a blank in
// the host, and nothing at all. They must come back as false and "" without trouble. In the "Sea
// waves" row the decoded text is "Sea  waves : dusk.ogv"; the colon goes and the blanks around it
// fold into one.
INSTANTIATE_TEST_SUITE_P(
    Table, GenericAddressTest,
    testing::Values(AddressCase{"https://news.example/2024/storm", true, false, "storm"},
                    AddressCase{"HTTP://files.example/a/Clip%20One.MP4?dl=1#t=5", true, true, "Clip One.MP4"},
                    AddressCase{"http://files.example/song.opus", true, true, "song.opus"},
                    AddressCase{"http://files.example/a%2Fb.mp3", true, true, "ab.mp3"},
                    AddressCase{"http://files.example/Sea%20%20waves%20:%20dusk.ogv", true, true, "Sea waves dusk.ogv"},
                    AddressCase{"http://files.example/mp4", true, false, "mp4"},
                    AddressCase{"https://cdn.example/v/Index.M3U8?token=1", true, true, "Index.M3U8"},
                    AddressCase{"http://files.example/clip.mp4.html", true, false, "clip.mp4.html"},
                    AddressCase{"http://www.youtube.com/watch?v=abc", false, false, "watch"},
                    AddressCase{"http://other.example/?via=metacafe.com", false, false, ""},
                    AddressCase{"https://video.google.com/x.mp4", false, true, "x.mp4"},
                    AddressCase{"ftp://files.example/a.mp4", false, false, ""},
                    AddressCase{"files.example/a.mp4", false, false, ""},
                    AddressCase{"http://", false, false, ""},
                    AddressCase{"http://exa mple.com/", false, false, ""},
                    AddressCase{"", false, false, ""}));

} // namespace
