/*
 * Feeds HTML pages and RSS or Atom feeds, built as strings, to FindVideoList and compares the
 * returned list with hand-written expectations. One table covers input that is read to its end, a
 * second covers input with more entries than the list may hold, and a third covers input refused
 * with a named failure. The builders in between produce the large texts, so that their size is set
 * in the table rows. FindVideoList gets the address along with the text, as relative links are
 * resolved against it.
 */
#include "core/VideoList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The page lies in a directory and the feed at the root, so the base used shows in the result:
// "media/1.mp4" becomes /course/media/1.mp4 against this address, while "media/ep2.mp4" becomes
// /media/ep2.mp4 against FeedUrl.
constexpr const char *PageUrl = "https://shows.example/course/index.html";
constexpr const char *FeedUrl = "https://shows.example/feed.xml";

// An item as one line: address, "media" or "page", title, date, identity.
std::string Line(const VideoListItem &item)
{
    // An empty field still keeps its separators, so a missing date shows as two spaces between
    // bars, and the expected strings have to be written that way.
    return item.address + " | " + (item.media ? "media" : "page") + " | " + item.title + " | " + item.date + " | "
        + item.identity;
}

std::vector<std::string> Lines(const VideoList &list)
{
    // The order of the items is kept, so comparing two vectors checks the order of the list as
    // well as its content.
    std::vector<std::string> lines;
    for (const VideoListItem &item : list.items)
        lines.push_back(Line(item));
    return lines;
}

struct ListCase
{
    // Becomes part of the test's name through the lambda at the end of the table, so GoogleTest
    // needs it to be unique and made of letters, digits and underscores.
    const char *name;
    const char *address;
    std::string text;
    // Third argument of FindVideoList. In the rows below, 0 leads to the 360 variant and 2 to the
    // 720 one where 360, 720 and 1080 are on offer.
    int quality;
    // Expected items in the form that Line gives them, in list order.
    std::vector<std::string> items;
    std::string title;
    std::string feed;
};

class FindVideoListTable : public testing::TestWithParam<ListCase>
{
};

// Rows that expect no items pass here too, since an empty list is a normal answer: the failure
// must stay empty and the list must not count as cut.
TEST_P(FindVideoListTable, FindsItemsTitleAndFeed)
{
    const VideoList list = FindVideoList(GetParam().text, GetParam().address, GetParam().quality);
    EXPECT_EQ(Lines(list), GetParam().items);
    EXPECT_EQ(list.title, GetParam().title);
    EXPECT_EQ(list.feedAddress, GetParam().feed);
    EXPECT_FALSE(list.cut);
    EXPECT_EQ(list.failure, "");
}

// The title holds an entity, so an expected title of "The & page" also proves that it was decoded.
// It is what the list falls back on when the structured data names no list.
std::string Page(const std::string &head, const std::string &body)
{
    return "<!DOCTYPE html><html><head><title>The &amp; page</title>" + head + "</head><body>" + body + "</body></html>";
}

std::string JsonLd(const std::string &json)
{
    return "<script type=\"application/ld+json\">" + json + "</script>";
}

// The breadcrumb list comes first and must be passed over: "Home" is not among the expected items.
// The four entries of the real list give their address in four ways: a relative url, a url from
// the root, an item object with an @id, and an item that is a plain string. The date of the third
// moves to UTC, from 10:30 at +02:00 to 08:30Z.
const std::string ItemListOfPages = Page(
    JsonLd(R"({"@context":"https://schema.org","@type":"BreadcrumbList","itemListElement":[)"
           R"({"@type":"ListItem","position":1,"item":{"@id":"https://shows.example/","name":"Home"}}]})")
        + JsonLd(R"({"@context":"https://schema.org","@type":"ItemList","name":"Water course","itemListElement":[)"
                 R"({"@type":"ListItem","position":1,"url":"lesson-1.html","name":"One"},)"
                 R"({"@type":"ListItem","position":2,"url":"/course/lesson-2.html"},)"
                 R"({"@type":"ListItem","position":3,"item":{"@id":"https://shows.example/course/lesson-3.html",)"
                 R"("name":"Three","datePublished":"2024-05-01T10:30:00+02:00"}},)"
                 R"({"@type":"ListItem","position":4,"item":"lesson-4.html"}]})"),
    "");

// The name on the list entry goes before the one on the video inside it, so the first item is
// "First" and not "inner". The second entry has no name of its own and takes the video's. The list
// itself is unnamed, so the page title is expected.
const std::string ItemListOfVideos = Page(
    JsonLd(R"({"@type":"ItemList","itemListElement":[{"@type":"ListItem","name":"First",)"
           R"("item":{"@type":"VideoObject","name":"inner","contentUrl":"media/1.mp4","uploadDate":"2023-01-02"}},)"
           R"({"@type":"ListItem","item":{"@type":"VideoObject","name":"Second","contentUrl":"media/2.webm"}}]})"),
    "");

// Two videos in a top-level array form a list without any ItemList around them; the row
// OneVideoObjectIsNoList shows that a single one does not. The date is a leap day, which has to be
// accepted as valid.
const std::string SeveralVideoObjects = Page(
    JsonLd(R"([{"@type":"VideoObject","name":"A","contentUrl":"https://cdn.example/a.mp4","uploadDate":"2024-02-29"},)"
           R"({"@type":"VideoObject","name":"B","contentUrl":"https://cdn.example/b.m3u8"}])"),
    "");

const std::string SeveralVideoElements
    = Page("<base href=\"https://cdn.example/v/\">",
           "<video src=\"one.webm\"></video><video><source src=\"two-360.mp4\" size=\"360\">"
           "<source src=\"two-720.mp4\" size=\"720\"></video><video></video>");

// The capital in "Alternate" and the charset after the type must not keep the link from being
// recognised, and the stylesheet link before it must be skipped. The single video makes no list,
// so the row expects a feed address and no items.
const std::string PageNamingItsFeed = Page(
    "<link rel=\"stylesheet\" href=\"a.css\"><link rel=\"Alternate\" type=\"application/rss+xml; charset=utf-8\" "
    "href=\"/feed.xml\">",
    "<video src=\"only.mp4\"></video>");

// The byte order mark stands in an ordinary literal joined to the raw one, because escapes are not
// processed inside a raw string. Episode 2 is known by its guid; Episode 1 has none and is known
// by its address. The image enclosure leaves "Cover" without an item, while the link of "Live"
// counts as media because it leads to an .m3u8.
const std::string RssWithEnclosures = "\xEF\xBB\xBF" R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- a podcast -->
<rss version="2.0" xmlns:dc="http://purl.org/dc/elements/1.1/">
<channel><title>Water &amp; more</title><link>https://shows.example/</link>
<item><title>Episode 2</title><guid isPermaLink="false">ep-2</guid><pubDate>Wed, 01 May 2024 10:30:00 +0200</pubDate>
<enclosure url="media/ep2.mp4" length="1000" type="video/mp4"/></item>
<item><title>Episode 1</title><link>https://shows.example/ep1.html</link><dc:date>2024-04-01</dc:date></item>
<item><title>Cover</title><enclosure url="cover.jpg" type="image/jpeg"/></item>
<item><title>Live</title><link>https://live.example/show/index.m3u8</link></item>
</channel></rss>)";

// The heights are out of order, so taking a variant by its position would not give 720 at quality
// 2. The image in the group has to be left out of the choice. The second item states bit rates
// only, which then decide: 300 at quality 0 and 3000 at quality 2. The first item's title comes
// from inside its media group.
const std::string MediaRss = R"(<rss version="2.0" xmlns:media="http://search.yahoo.com/mrss/"><channel><title>Clips</title>
<item><guid>clip-1</guid><media:group><media:title>Clip one</media:title>
<media:content url="https://cdn.example/c1-360.mp4" type="video/mp4" height="360"/>
<media:content url="https://cdn.example/c1-1080.mp4" type="video/mp4" height="1080"/>
<media:content url="https://cdn.example/c1-720.mp4" type="video/mp4" height="720"/>
<media:content url="https://cdn.example/c1.jpg" medium="image"/></media:group></item>
<item><title>Clip two</title><media:content url="https://cdn.example/c2-low.mp4" bitrate="300"/>
<media:content url="https://cdn.example/c2-high.mp4" bitrate="3000"/></item>
</channel></rss>)";

// The root uses the prefix "a" and the entries use none, but both are bound to the same namespace,
// so elements have to be matched by namespace and not by prefix. The second entry offers only
// Flash content and therefore falls back to its page link. It has no published date, so its
// updated one is used: 12:00 at -01:00 is 13:00Z.
const std::string Atom = R"(<?xml version="1.0"?><a:feed xmlns:a="http://www.w3.org/2005/Atom" xmlns="http://www.w3.org/2005/Atom"
 xmlns:media="http://search.yahoo.com/mrss/"><title>Channel</title>
<entry><id>tag:shows.example,2024:1</id><title>Talk</title><published>2024-03-01T00:00:00Z</published>
<link rel="alternate" href="/talk.html"/><link rel="enclosure" type="video/webm" href="/talk.webm"/></entry>
<entry><id>yt:video:abc</id><title>Player</title><updated>2024-03-02T12:00:00-01:00</updated>
<link href="https://shows.example/watch?v=abc"/><media:group>
<media:content url="https://shows.example/v/abc" type="application/x-shockwave-flash"/></media:group></entry>
</a:feed>)";

// Only "Kept" survives. The first link is the feed's own address with a fragment added, the next
// two are not http or https, "Again" repeats a guid already seen although its address differs, and
// the last item has no address at all.
const std::string Refused = R"(<rss version="2.0"><channel><title>Refused</title>
<item><title>Self</title><link>https://shows.example/feed.xml#top</link></item>
<item><title>Ftp</title><enclosure url="ftp://shows.example/a.mp4"/></item>
<item><title>Script</title><link>javascript:alert(1)</link></item>
<item><title>Kept</title><guid>same</guid><link>https://shows.example/a.html</link></item>
<item><title>Again</title><guid>same</guid><link>https://shows.example/b.html</link></item>
<item><title>Nothing</title></item>
</channel></rss>)";

// Expected addresses are absolute and expected dates are in UTC, with midnight filled in where the
// source gives only a day: "2023-01-02" is listed as 2023-01-02T00:00:00Z. MediaRss is used twice,
// so that the two rows differ in nothing but the quality.
INSTANTIATE_TEST_SUITE_P(
    Table, FindVideoListTable,
    testing::Values(
        ListCase{"ItemListOfPages",
                 PageUrl,
                 ItemListOfPages,
                 0,
                 {"https://shows.example/course/lesson-1.html | page | One |  | https://shows.example/course/lesson-1.html",
                  "https://shows.example/course/lesson-2.html | page |  |  | https://shows.example/course/lesson-2.html",
                  "https://shows.example/course/lesson-3.html | page | Three | 2024-05-01T08:30:00Z | "
                  "https://shows.example/course/lesson-3.html",
                  "https://shows.example/course/lesson-4.html | page |  |  | https://shows.example/course/lesson-4.html"},
                 "Water course",
                 ""},
        ListCase{"ItemListOfEmbeddedVideos",
                 PageUrl,
                 ItemListOfVideos,
                 0,
                 {"https://shows.example/course/media/1.mp4 | media | First | 2023-01-02T00:00:00Z | "
                  "https://shows.example/course/media/1.mp4",
                  "https://shows.example/course/media/2.webm | media | Second |  | https://shows.example/course/media/2.webm"},
                 "The & page",
                 ""},
        ListCase{"SeveralVideoObjects",
                 PageUrl,
                 SeveralVideoObjects,
                 0,
                 {"https://cdn.example/a.mp4 | media | A | 2024-02-29T00:00:00Z | https://cdn.example/a.mp4",
                  "https://cdn.example/b.m3u8 | media | B |  | https://cdn.example/b.m3u8"},
                 "The & page",
                 ""},
        ListCase{"OneVideoObjectIsNoList",
                 PageUrl,
                 Page(JsonLd(R"({"@type":"VideoObject","contentUrl":"a.mp4"})"), ""),
                 0,
                 {},
                 "The & page",
                 ""},
        ListCase{"SeveralVideoElementsQualityPicksSources",
                 PageUrl,
                 SeveralVideoElements,
                 2,
                 {"https://cdn.example/v/one.webm | media |  |  | https://cdn.example/v/one.webm",
                  "https://cdn.example/v/two-720.mp4 | media |  |  | https://cdn.example/v/two-720.mp4"},
                 "The & page",
                 ""},
        ListCase{"PageNamingItsFeed", PageUrl, PageNamingItsFeed, 0, {}, "The & page", "https://shows.example/feed.xml"},
        ListCase{"RssEnclosuresLinksAndStreams",
                 FeedUrl,
                 RssWithEnclosures,
                 0,
                 {"https://shows.example/media/ep2.mp4 | media | Episode 2 | 2024-05-01T08:30:00Z | ep-2",
                  "https://shows.example/ep1.html | page | Episode 1 | 2024-04-01T00:00:00Z | https://shows.example/ep1.html",
                  "https://live.example/show/index.m3u8 | media | Live |  | https://live.example/show/index.m3u8"},
                 "Water & more",
                 ""},
        ListCase{"MediaRssByHeightAndBitRate",
                 FeedUrl,
                 MediaRss,
                 2,
                 {"https://cdn.example/c1-720.mp4 | media | Clip one |  | clip-1",
                  "https://cdn.example/c2-high.mp4 | media | Clip two |  | https://cdn.example/c2-high.mp4"},
                 "Clips",
                 ""},
        ListCase{"MediaRssLowestAtNormal",
                 FeedUrl,
                 MediaRss,
                 0,
                 {"https://cdn.example/c1-360.mp4 | media | Clip one |  | clip-1",
                  "https://cdn.example/c2-low.mp4 | media | Clip two |  | https://cdn.example/c2-low.mp4"},
                 "Clips",
                 ""},
        ListCase{"AtomEnclosureElsePage",
                 FeedUrl,
                 Atom,
                 0,
                 {"https://shows.example/talk.webm | media | Talk | 2024-03-01T00:00:00Z | tag:shows.example,2024:1",
                  "https://shows.example/watch?v=abc | page | Player | 2024-03-02T13:00:00Z | yt:video:abc"},
                 "Channel",
                 ""},
        ListCase{"SelfOtherSchemesRepeatsAndEmptyItemsLeftOut",
                 FeedUrl,
                 Refused,
                 0,
                 {"https://shows.example/a.html | page | Kept |  | same"},
                 "Refused",
                 ""}),
    [](const testing::TestParamInfo<ListCase> &caseInfo) { return std::string(caseInfo.param.name); });

// Numbers the addresses from 0, so that an item's address tells its place in the feed. The text
// before the first item is 47 characters long and an item with a one-digit number 40, which the
// CutOffFeed row below depends on.
std::string RssOf(std::size_t count)
{
    std::string feed = "<rss version=\"2.0\"><channel><title>Many</title>";
    for (std::size_t i = 0; i < count; ++i)
        feed += "<item><enclosure url=\"/v/" + std::to_string(i) + ".mp4\"/></item>";
    return feed + "</channel></rss>";
}

// These entries point to pages, "/p/0" and so on, without a file extension, which is why the test
// that uses them accepts two kinds of ending.
std::string ItemListOf(std::size_t count)
{
    std::string json = R"({"@type":"ItemList","itemListElement":[)";
    for (std::size_t i = 0; i < count; ++i)
        json += R"({"@type":"ListItem","url":"/p/)" + std::to_string(i) + R"("},)";
    return Page(JsonLd(json + "]}"), "");
}

std::string VideoElementsOf(std::size_t count)
{
    std::string body;
    for (std::size_t i = 0; i < count; ++i)
        body += "<video src=\"/v/" + std::to_string(i) + ".mp4\"></video>";
    return Page("", body);
}

struct HostileCase
{
    const char *name;
    std::string text;
};

class HostileListTable : public testing::TestWithParam<HostileCase>
{
};

// 100,000 items: the first 10,000 are taken, in order, and the list says it was cut.
TEST_P(HostileListTable, KeepsTheFirstTenThousand)
{
    const VideoList list = FindVideoList(GetParam().text, FeedUrl, 0);
    // Must be an ASSERT: front() and back() below are undefined on an empty list, so a wrong size
    // has to end the test here.
    ASSERT_EQ(list.items.size(), MaxListItems);
    EXPECT_TRUE(list.cut);
    EXPECT_EQ(list.failure, "");
    // The slash belongs to the ending, as "0.mp4" alone would also match item 10.
    EXPECT_TRUE(list.items.front().address.ends_with("/0.mp4") || list.items.front().address.ends_with("/p/0"));
    // Numbering starts at 0, so the ten-thousandth entry is 9999.
    EXPECT_TRUE(list.items.back().address.ends_with("/9999.mp4") || list.items.back().address.ends_with("/p/9999"));
}

// The texts must stay below the limits that the refusal table checks, or the failure would not be
// empty. A feed of 100,000 items has about 200,000 elements, against the 600,000 that are refused
// there.
INSTANTIATE_TEST_SUITE_P(Table, HostileListTable,
                         testing::Values(HostileCase{"RssItems", RssOf(100000)},
                                         HostileCase{"ItemListEntries", ItemListOf(100000)},
                                         HostileCase{"VideoElements", VideoElementsOf(100000)}),
                         [](const testing::TestParamInfo<HostileCase> &caseInfo) { return std::string(caseInfo.param.name); });

// Being cut means that something was left out, not that the list is full: with exactly
// MaxListItems entries nothing is lost.
TEST(FindVideoList, ExactlyTheCapIsNotCut)
{
    const VideoList list = FindVideoList(RssOf(MaxListItems), FeedUrl, 0);
    EXPECT_EQ(list.items.size(), MaxListItems);
    EXPECT_FALSE(list.cut);
}

std::string Repeated(std::string_view piece, std::size_t count)
{
    std::string text;
    // Reserves the full size up front, so appending hundreds of thousands of pieces does not
    // reallocate the string again and again.
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

struct RefusalCase
{
    const char *name;
    std::string text;
    // A view does not own its text, so it should name a constant that lives as long as the tests
    // run.
    std::string_view failure;
};

class RefusedListTable : public testing::TestWithParam<RefusalCase>
{
};

// Nothing read before the fault may be handed out. CutOffFeed holds one complete item ahead of the
// cut, and still an empty list is expected.
TEST_P(RefusedListTable, NamesWhyAndHoldsNothing)
{
    const VideoList list = FindVideoList(GetParam().text, FeedUrl, 0);
    EXPECT_EQ(list.failure, GetParam().failure);
    EXPECT_TRUE(list.items.empty());
}

// CutOffFeed keeps 47 + 40 + 33 characters, so it ends just before the second closing item tag.
// EntityDeclarations is refused for the declaration alone, as the entity is not used anywhere.
// RssWithoutChannel is well-formed XML, but its item hangs directly under the root.
// TooManyElements is only about 2.4 MB of text, so there the number of elements decides. In the
// last row the two tags add 11 characters to MaxListText, which takes it over the limit.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedListTable,
    testing::Values(RefusalCase{"BrokenXml", "<rss><channel><item><enclosure url=\"a.mp4\"></item></channel>", FeedUnreadable},
                    RefusalCase{"CutOffFeed", RssOf(10).substr(0, 120), FeedUnreadable},
                    RefusalCase{"EntityDeclarations",
                                "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaa\">]><rss><channel/></rss>",
                                FeedUnreadable},
                    RefusalCase{"RssWithoutChannel", "<rss version=\"2.0\"><item/></rss>", FeedUnreadable},
                    RefusalCase{"TooManyElements", "<rss><channel>" + Repeated("<i/>", 600000) + "</channel></rss>",
                                FeedTooLarge},
                    RefusalCase{"LargerThanAnySnapshot", "<rss>" + std::string(MaxListText, 'x') + "</rss>", ListTooLarge}),
    [](const testing::TestParamInfo<RefusalCase> &caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
