#include "core/PageFacts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string Lecture = R"html(<!DOCTYPE html>
<html><head>
<title>Lecture 4 | Example University</title>
<base href="https://cdn.uni.example/lectures/">
<meta property="og:title" content="Lecture 4: Waves">
<meta property="og:description" content="Waves &amp; tides.">
<meta property="og:image" content="https://img.uni.example/og.jpg">
<meta property="og:site_name" content="Example University">
<meta property="article:published_time" content="2023-11-05T10:00:00+01:00">
</head><body>
<video poster="poster4.jpg" controls>
  <source src="lecture4.mp4" type="video/mp4">
  <track kind="subtitles" srclang="en" label="English" src="en.vtt" default>
  <track srclang="de" label="Deutsch" src="/subs/de.vtt">
  <track kind="captions" srclang="fr-CA" label="Fran&ccedil;ais" src="fr.ttml">
  <track kind="chapters" srclang="en" src="chapters.vtt">
  <track kind="metadata" src="meta.vtt">
  <track kind="subtitles" srclang="it" src="javascript:alert(1)">
  <track kind="subtitles" srclang="en&#10;X: y" src="bad-lang.vtt">
</video>
</body></html>)html";

TEST(PageFacts, TracksOfSubtitlesAndCaptions)
{
    using Format = SubtitleTrack::Format;
    const std::vector<SubtitleTrack> expected{
        {"https://cdn.uni.example/lectures/en.vtt", "en", "English", true, Format::WebVtt},
        {"https://cdn.uni.example/subs/de.vtt", "de", "Deutsch", false, Format::WebVtt},
        {"https://cdn.uni.example/lectures/fr.ttml", "fr-CA", "Fran\xC3\xA7" "ais", false, Format::Ttml},
        {"https://cdn.uni.example/lectures/bad-lang.vtt", "", "", false, Format::WebVtt},
    };
    EXPECT_EQ(PageSubtitleTracks("https://uni.example/watch/4", Lecture), expected);
}

TEST(PageFacts, TracksAreBounded)
{
    std::string page = "<video>";
    for (int i = 0; i < 1000; ++i)
        page += "<track srclang=\"en\" src=\"t" + std::to_string(i) + ".vtt\">";
    EXPECT_EQ(PageSubtitleTracks("https://a.example/", page).size(), 64u);
}

struct FactsCase
{
    std::string name;
    std::string page;
    PageFacts expected;
};

class PageFactsReading : public testing::TestWithParam<FactsCase>
{
};

TEST_P(PageFactsReading, ReadsTitleDescriptionDateCover)
{
    const PageFacts facts = ReadPageFacts("https://uni.example/watch/4", GetParam().page);
    const PageFacts &expected = GetParam().expected;
    EXPECT_EQ(facts.title, expected.title);
    EXPECT_EQ(facts.description, expected.description);
    EXPECT_EQ(facts.date, expected.date);
    EXPECT_EQ(facts.coverUrl, expected.coverUrl);
    EXPECT_EQ(facts.site, expected.site);
    EXPECT_EQ(facts.pageUrl, "https://uni.example/watch/4");
    EXPECT_EQ(facts.subtitles, PageSubtitleTracks("https://uni.example/watch/4", GetParam().page));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageFactsReading,
    testing::Values(
        FactsCase{"MetaAndPoster", Lecture,
                  {"Lecture 4: Waves", "Waves & tides.", "2023-11-05T10:00:00+01:00",
                   "https://cdn.uni.example/lectures/poster4.jpg", "Example University", "", {}}},
        FactsCase{"JsonLdFirst",
                  R"(<html><head><title>T</title><meta name="description" content="meta text">
<meta property="og:image" content="/og.jpg">
<script type="application/ld+json">{"@type":"VideoObject","contentUrl":"https://m.example/v.mp4",
"description":"From JSON-LD","uploadDate":"2024-03-02","thumbnailUrl":["https://img.example/t1.jpg","https://img.example/t2.jpg"]}</script>
</head><body><video poster="p.jpg" src="v.mp4"></video></body></html>)",
                  {"T", "From JSON-LD", "2024-03-02", "https://img.example/t1.jpg", "", "", {}}},
        FactsCase{"OpenGraphImageLast",
                  R"(<html><head><meta name="description" content="meta text"><meta property="og:image" content="/og.jpg"></head></html>)",
                  {"", "meta text", "", "https://uni.example/og.jpg", "", "", {}}},
        FactsCase{"NoWebAddressCover", R"(<video poster="data:image/png;base64,AAAA"></video>)", {"", "", "", "", "", "", {}}}),
    [](const testing::TestParamInfo<FactsCase> &caseInfo) { return caseInfo.param.name; });

} // namespace
