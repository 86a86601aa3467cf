/*
 * Checks the search for start and end tags in a page that may be broken or cut short. Table rows
 * give a page, a tag name and the expected result, with decoys placed in comments, scripts,
 * styles, titles and quoted values that the search has to pass over. Start tags are checked
 * through their offsets and their src, end tags through the offset alone. The last suite runs both
 * searches over huge pages of unclosed markup, where the result is always "not found" and the cost
 * is what matters.
 */
#include "core/HtmlTags.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

constexpr auto npos = std::string_view::npos;

struct StartTagCase
{
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters, digits and underscores, or googletest rejects the suite.
    const char *name;
    std::string page;
    std::string tag;
    std::optional<std::string> src; // the src of the tag found; nothing when none is
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Failures then show the row's name instead of the raw bytes of the struct.
void PrintTo(const StartTagCase &startTag, std::ostream *out)
{
    *out << startTag.name;
}

class HtmlStartTagTest : public testing::TestWithParam<StartTagCase>
{
};

TEST_P(HtmlStartTagTest, FindsTheFirstTagOutsideCommentsAndText)
{
    const std::string &page = GetParam().page;
    const std::optional<HtmlStartTag> tag = FindStartTag(page, GetParam().tag);
    // Stops the test on a mismatch, so past this line an empty tag means that none was expected,
    // and the return below hides no failure.
    ASSERT_EQ(tag.has_value(), GetParam().src.has_value());
    if (!tag)
        return;
    // The offsets form a half-open range: begin is at the '<' and end is one past the '>'.
    EXPECT_EQ(page[tag->begin], '<');
    EXPECT_EQ(page[tag->end - 1], '>');
    // Also covers name case and decoding: SRC is found as "src", and "&amp;" in the value comes
    // back as "&" while "&copy=3" stays.
    EXPECT_EQ(tag->Attribute("src"), GetParam().src);
}

// Most rows put src=a on the decoy and src=b on the real tag, so a wrong match shows in the value.
// AbruptComments is the other way round: "<!-->" is already a whole comment, so a is right, and a
// search that ran on to the next "-->" would return b.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlStartTagTest,
    testing::Values(
        StartTagCase{"Plain", "<p><VIDEO class=x SRC='a.mp4'>", "video", "a.mp4"},
        StartTagCase{"LongerNameIsAnother", "<videos src=a><video src=b>", "video", "b"},
        StartTagCase{"InAComment", "<!-- 1 > 0 <video src=a> --><video src=b>", "video", "b"},
        StartTagCase{"AbruptComments", "<!--><video src=a><!---><video src=b>", "video", "a"},
        StartTagCase{"CommentEndedWithBang", "<!-- x --!><video src=b>", "video", "b"},
        StartTagCase{"UnclosedComment", "<!-- <video src=a>", "video", std::nullopt},
        StartTagCase{"DocumentTypeAndInstruction", "<!DOCTYPE html><?xml x?><video src=b>", "video", "b"},
        StartTagCase{"BogusEndTag", "</ <video src=a>><video src=b>", "video", "b"},
        StartTagCase{"InAScriptString", "<script>var s = '<video src=a>';</script><video src=b>", "video", "b"},
        StartTagCase{"CommentOpenerInAScript", "<script>document.write('<!--');</script><video src=b>", "video", "b"},
        StartTagCase{"ScriptEndNeedsItsWholeName", "<script>x</scripts><video src=a></SCRIPT ><video src=b>", "video", "b"},
        StartTagCase{"UnclosedScript", "<script><video src=a>", "video", std::nullopt},
        StartTagCase{"InAStyle", "<style>/* <video src=a> */</style><video src=b>", "video", "b"},
        StartTagCase{"InATitle", "<title><video src=a></title><video src=b>", "video", "b"},
        StartTagCase{"InAQuotedValue", "<div title='<video src=a>'><video src=b>", "video", "b"},
        StartTagCase{"ScriptItself", "<!-- <script src=a> --><script src=b type=\"application/ld+json\">{}</script>",
                     "script", "b"},
        StartTagCase{"EndNotArrived", "<video src=a", "video", std::nullopt},
        StartTagCase{"ReferencesInTheValue", "<video src='a.mp4?x=1&amp;y=2&copy=3&lt'>", "video", "a.mp4?x=1&y=2&copy=3<"}),
    [](const testing::TestParamInfo<StartTagCase> &caseInfo) { return std::string(caseInfo.param.name); });

struct EndTagCase
{
    const char *name;
    std::string page;
    std::string tag;
    // Offset in the page where the search starts, just past the opening tag in these rows:
    // "<video>" is 7 long, "<script>" 8.
    std::size_t from;
    // Offset of the '<' of the end tag, counted from the start of the page and not from the
    // starting offset; npos when there is none.
    std::size_t found;
};

void PrintTo(const EndTagCase &endTag, std::ostream *out)
{
    *out << endTag.name;
}

class HtmlEndTagTest : public testing::TestWithParam<EndTagCase>
{
};

TEST_P(HtmlEndTagTest, FindsTheEndTag)
{
    EXPECT_EQ(FindEndTag(GetParam().page, GetParam().tag, GetParam().from), GetParam().found);
}

// The offsets are counted by hand, so changing a page means counting again. For InAComment, 7 for
// "<video>" plus 19 for the comment gives 26. In JsonInAScript the backslash keeps "<\/script>"
// from being an end tag, so the match is the real one at 8 + 19 = 27.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlEndTagTest,
    testing::Values(EndTagCase{"Plain", "<video></VIDEO>", "video", 7, 7},
                    EndTagCase{"LongerNameIsAnother", "<video></videos></video>", "video", 7, 16},
                    EndTagCase{"InAComment", "<video><!-- > </video> --></video>", "video", 7, 26},
                    EndTagCase{"InAScript", "<video><script>'</video>'</script></video>", "video", 7, 34},
                    EndTagCase{"NameNotWhole", "<video></video", "video", 7, npos},
                    // Inside a script only its own end tag ends it, whatever comes before.
                    EndTagCase{"ScriptBody", "<script>a = '<!--'; b = '<style>';</script>", "script", 8, 34},
                    EndTagCase{"JsonInAScript", "<script>{\"a\": \"<\\/script>\"}</script >", "script", 8, 27}),
    [](const testing::TestParamInfo<EndTagCase> &caseInfo) { return std::string(caseInfo.param.name); });

struct Opener
{
    const char *name;
    std::string piece;
};

void PrintTo(const Opener &opener, std::ostream *out)
{
    *out << opener.name;
}

// A page of the largest size taken, all openers that never close: each search ends
// after one pass (a search that went back over the page would not end in time).
class HostilePage : public testing::TestWithParam<Opener>
{
};

TEST_P(HostilePage, SearchFindsNothing)
{
    std::string page;
    const std::size_t size = 16 * 1024 * 1024;
    // The last piece may overshoot the size by up to its length less one: "<!-" ends at 16777218
    // bytes, 2 past 16 MiB. The extra room avoids a reallocation.
    page.reserve(size + GetParam().piece.size());
    while (page.size() < size)
        page += GetParam().piece;
    EXPECT_FALSE(FindStartTag(page, "video"));
    EXPECT_EQ(FindEndTag(page, "video", 0), npos);
    // Script is searched for as well because its end tag is found by other rules: as the
    // ScriptBody row shows, comment and style openers before it do not count.
    EXPECT_EQ(FindEndTag(page, "script", 0), npos);
}

// A new piece must not complete a video start tag, or a video or script end tag, even where two
// copies meet, as the test expects nothing to be found.
INSTANTIATE_TEST_SUITE_P(Openers, HostilePage,
                         testing::Values(Opener{"Scripts", "<script>"}, Opener{"Comments", "<!--"}, Opener{"Bogus", "<!-"},
                                         Opener{"Quotes", "<a b='"}, Opener{"AlmostScriptEnds", "</scrip"},
                                         Opener{"Dashes", "--"}, Opener{"Tags", "<a "}, Opener{"Angles", "<"},
                                         Opener{"EndTags", "</"}),
                         [](const testing::TestParamInfo<Opener> &caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
