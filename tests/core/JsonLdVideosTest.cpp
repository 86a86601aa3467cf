/*
 * Feeds JSON-LD text, much of it nested, cut off or malformed, to VideoObjectsIn and ReadJsonLd
 * and checks which videos and list entries come out. The first gives the videos alone; the second
 * takes a limit and also reports list items, the list's name and whether anything was left out.
 * Many tests compare only the file addresses, through a small helper.
 */
#include "core/JsonLdVideos.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::vector<std::string> Addresses(std::string_view json)
{
    std::vector<std::string> addresses;
    for (const JsonLdVideo &video : VideoObjectsIn(json))
        addresses.push_back(video.contentUrl);
    return addresses;
}

TEST(JsonLdVideos, ReadsTypeFormatAndHeightInAnyKeyOrder)
{
    // The type follows the address in the first object, so nothing can be decided before an object
    // closes. Its height is itself an object, which gives no height, and the @type inside it must
    // not replace the outer VideoObject. In the second, 720px reads as 720.
    const auto videos = VideoObjectsIn(
        R"({"contentUrl":"a.mp4","height":{"@type":"QuantitativeValue"},"@type":"http://schema.org/VideoObject",)"
        R"("encodingFormat":"video/mp4","name":"x"} {"height":"720px","@type":"schema:VideoObject","contentUrl":"b"})");
    ASSERT_EQ(videos.size(), 2u);
    EXPECT_EQ(videos[0].contentUrl, "a.mp4");
    EXPECT_EQ(videos[0].encodingFormat, "video/mp4");
    EXPECT_FALSE(videos[0].height);
    EXPECT_EQ(videos[1].height, 720);
}

TEST(JsonLdVideos, FindsVideosAtAnyDepthInTheOrderTheyBegin)
{
    // The inner video closes first, yet the outer one must be listed first.
    EXPECT_EQ(Addresses(R"({"@type":"VideoObject","contentUrl":"outer.mp4",)"
                        R"("hasPart":[{"@type":"VideoObject","contentUrl":"inner.mp4"}]})"),
              (std::vector<std::string>{"outer.mp4", "inner.mp4"}));
}

TEST(JsonLdVideos, SkipsObjectsThatAreNotVideosOrHaveNoFile)
{
    // A type must match as a whole name, so MyVideoObject does not count. The last video has no
    // contentUrl of its own, and the one in its nested object must not be lent to it.
    EXPECT_EQ(Addresses(R"([{"@type":"ImageObject","contentUrl":"a.jpg"},{"@type":"VideoObject","embedUrl":"e"},)"
                        R"({"@type":"MyVideoObject","contentUrl":"m.mp4"},{"@type":"VideoObject","name":"a\"b",)"
                        R"("video":{"contentUrl":"not-its-own.mp4"}}])"),
              std::vector<std::string>{});
}

TEST(JsonLdVideos, DecodesStringEscapes)
{
    EXPECT_EQ(Addresses(R"({"@type":"VideoObject","contentUrl":"https:\/\/x.example\/caf\u00e9\ud83d\ude00.mp4"})"),
              std::vector<std::string>{"https://x.example/caf\xC3\xA9\xF0\x9F\x98\x80.mp4"});
}

TEST(JsonLdVideos, BlockCutOffYieldsWhatClosedBeforeTheCut)
{
    EXPECT_EQ(Addresses(R"([{"@type":"VideoObject","contentUrl":"a.mp4"},{"@type":"VideoObject","contentUrl":"b.m)"),
              std::vector<std::string>{"a.mp4"});
}

TEST(JsonLdVideos, DeepNestingIsReadOverWithoutHarm)
{
    // The video under 100000 open brackets is given up, but the brackets must still be matched so
    // that the one after them is found.
    const std::string deep = std::string(100000, '[') + R"({"@type":"VideoObject","contentUrl":"deep.mp4"})"
        + std::string(100000, ']') + R"({"@type":"VideoObject","contentUrl":"after.mp4"})";
    EXPECT_EQ(Addresses(deep), std::vector<std::string>{"after.mp4"});
}

TEST(JsonLdVideos, BrokenJsonDoesNotStopTheWalk)
{
    EXPECT_EQ(Addresses(R"(}]] ,,: {"@type":"VideoObject",, "contentUrl":"ok.mp4",})"),
              std::vector<std::string>{"ok.mp4"});
}

TEST(JsonLdVideos, ItemListsInAnyKeyOrderButNotBreadcrumbs)
{
    // The entries are read before the @type that makes them count. An address may stand in url or
    // in the @id of item. Breadcrumb entries are ListItems too, so the type of the enclosing list
    // has to decide.
    const JsonLdContent content = ReadJsonLd(
        R"([{"itemListElement":[{"url":"a.html","@type":"ListItem"},{"@type":"ListItem","item":{"@id":"b.html"}}],)"
        R"("name":"Course","@type":["ItemList","CollectionPage"]},)"
        R"({"@type":"BreadcrumbList","itemListElement":[{"@type":"ListItem","item":"home.html"}]}])",
        10);
    ASSERT_EQ(content.listItems.size(), 2u);
    EXPECT_EQ(content.listItems[0].url, "a.html");
    EXPECT_EQ(content.listItems[1].url, "b.html");
    EXPECT_EQ(content.listName, "Course");
    EXPECT_FALSE(content.listItemsCut);
}

TEST(JsonLdVideos, KeepsNoMoreThanAskedAndSaysSo)
{
    // Fifty entries of each kind against a limit of 20: the limit applies to list items and videos
    // separately, each with its own cut flag.
    std::string json = R"({"@type":"ItemList","itemListElement":[)";
    for (int i = 0; i < 50; ++i)
        json += R"({"@type":"ListItem","url":"p.html"},{"@type":"VideoObject","contentUrl":"v.mp4"},)";
    const JsonLdContent content = ReadJsonLd(json + "]}", 20);
    EXPECT_EQ(content.listItems.size(), 20u);
    EXPECT_EQ(content.videos.size(), 20u);
    EXPECT_TRUE(content.listItemsCut);
    EXPECT_TRUE(content.videosCut);
}

} // namespace
