/*
 * Checks how titles and paths become file names. TitleToFileName decodes entities, trims, appends
 * the extension and cleans; CleanFileName removes characters a name can't carry, and
 * CleanFoldedFileName also folds runs of spaces. ReplaceAll and the path helpers are tested on
 * their own. Most tests are tables whose rows hold input and expected output.
 */
#include "core/FileName.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct TitleCase
{
    std::string title;
    std::string fileName;
};

// GoogleTest finds this through the namespace of the type and uses it to show the parameter;
// without it a failing row would appear as raw bytes.
std::ostream &operator<<(std::ostream &out, const TitleCase &c)
{
    return out << '"' << c.title << '"';
}

class TitleFileName : public testing::TestWithParam<TitleCase>
{
};

TEST_P(TitleFileName, DecodesTrimsAppendsAndCleans)
{
    EXPECT_EQ(TitleToFileName(GetParam().title), GetParam().fileName);
}

// The order of steps shows in the results. "a &amp;lt; b" decodes twice to "a < b", and cleaning
// then leaves two spaces. &nbsp; becomes a blank before trimming, so it vanishes at the ends. "?
// x" keeps its leading blank because cleaning comes after trimming. Entity names need exact case
// and numeric ones stay as they are. The literal is split after \x01 because the c would otherwise
// be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(Table, TitleFileName, testing::Values(
    TitleCase{"", ".flv"},
    TitleCase{" \t My title \r\n", "My title.flv"},
    TitleCase{"Tom &amp; Jerry", "Tom & Jerry.flv"},
    TitleCase{"a &amp;lt; b", "a  b.flv"},
    TitleCase{"&amp;amp;", "&.flv"},
    TitleCase{"&quot;Hi&quot; &lt;b&gt;", "Hi b.flv"},
    TitleCase{"&nbsp;x&nbsp;", "x.flv"},
    TitleCase{"a&nbsp;b", "a b.flv"},
    TitleCase{"&copy; 2008", "@ 2008.flv"},
    TitleCase{"&AMP; &Copy; &#38;", "&AMP; &Copy; &#38;.flv"},
    TitleCase{"What? A/B: C", "What AB C.flv"},
    TitleCase{"/:?", ".flv"},
    TitleCase{"? x", " x.flv"},
    TitleCase{"say \"hi\"", "say \"hi\".flv"},
    TitleCase{"a\tb\x01" "c", "abc.flv"},
    TitleCase{"Caf\xC3\xA9 \x7F", "Caf\xC3\xA9 \x7F.flv"}));

struct ReplaceCase
{
    std::string text;
    std::string pattern;
    std::string replacement;
    std::string expected;
};

std::ostream &operator<<(std::ostream &out, const ReplaceCase &c)
{
    return out << '"' << c.text << "\" \"" << c.pattern << "\" -> \"" << c.replacement << '"';
}

class ReplaceAllTable : public testing::TestWithParam<ReplaceCase>
{
};

TEST_P(ReplaceAllTable, ReplacesEveryOccurrence)
{
    const ReplaceCase &c = GetParam();
    EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement), c.expected);
}

// When the replacement is shorter, the search goes on until no pattern is left: aaabccc, aabcc,
// abc, b. Each step shortens the text, so this ends. With an equal or longer replacement it might
// not, as a to aa shows, so those get a single pass. An empty pattern changes nothing.
INSTANTIATE_TEST_SUITE_P(Table, ReplaceAllTable, testing::Values(
    ReplaceCase{"a&amp;b&amp;c", "&amp;", "&", "a&b&c"},
    ReplaceCase{"&amp;amp;amp;", "&amp;", "&", "&"},
    // A replacement can form an occurrence that starts before it.
    ReplaceCase{"aaabccc", "abc", "b", "b"},
    ReplaceCase{"xaabbx", "ab", "", "xx"},
    ReplaceCase{"abc", "d", "", "abc"},
    ReplaceCase{"", "a", "", ""},
    ReplaceCase{"abc", "", "x", "abc"},
    // Replacements not shorter than their pattern: one pass, each original once.
    ReplaceCase{"aXa", "a", "aa", "aaXaa"},
    ReplaceCase{"abab", "ab", "ba", "baba"},
    ReplaceCase{"aab", "ab", "ab", "aab"}));

TEST(CleanFileName, RemovesControlsAndTheEightReservedCharactersOnly)
{
    using namespace std::string_literals;
    // The s suffix keeps the whole length; as a plain C string the name would end at its leading
    // zero byte.
    const std::string name = "\x00\x01" "a\x1F" "b*c/d:e<f>g?h\\i|j k\"l\x7Fm\x80\xFF"s;
    EXPECT_EQ(CleanFileName(name), "abcdefghij k\"l\x7Fm\x80\xFF");
}

struct CleanCase
{
    std::string name;
    std::string cleaned;
};

std::ostream &operator<<(std::ostream &out, const CleanCase &c)
{
    return out << '"' << c.name << '"';
}

class FoldedFileName : public testing::TestWithParam<CleanCase>
{
};

// Any other page's names; the sites' keep what cleaning leaves ("a  b.flv" above).
TEST_P(FoldedFileName, CleansThenFoldsRunsOfSpaces)
{
    EXPECT_EQ(CleanFoldedFileName(GetParam().name), GetParam().cleaned);
}

// Folding comes after cleaning: "Night : Day" first becomes two spaces, then one. Tabs are removed
// as controls, not turned into spaces. Spaces at the ends are folded to one but not trimmed.
INSTANTIATE_TEST_SUITE_P(Table, FoldedFileName, testing::Values(
    CleanCase{"", ""},
    CleanCase{"Night : Day", "Night Day"},
    CleanCase{"a     b", "a b"},
    CleanCase{"a\t \tb", "a b"},
    CleanCase{"  lead and trail  ", " lead and trail "},
    CleanCase{"one two", "one two"},
    CleanCase{"Caf\xC3\xA9 \xE2\x80\x8B live", "Caf\xC3\xA9 live"}));

class FormattingCharacters : public testing::TestWithParam<CleanCase>
{
};

TEST_P(FormattingCharacters, LeaveUtf8NamesThatOtherwiseShowAsSomethingElse)
{
    EXPECT_EQ(CleanFileName(GetParam().name), GetParam().cleaned);
}

INSTANTIATE_TEST_SUITE_P(Table, FormattingCharacters, testing::Values(
    CleanCase{"Invoice\u202Egpj.mp4", "Invoicegpj.mp4"},
    CleanCase{"\u200E\u200Fa\u202A\u202B\u202Cb\u202D\u202E", "ab"},
    CleanCase{"\u2066x\u2067y\u2068z\u2069\u061C", "xyz"},
    CleanCase{"\uFEFFzero\u200Bwidth\u200C\u200D", "zerowidth"},
    // Their neighbours stay: hair space, word joiner, Arabic semicolon, Hebrew.
    CleanCase{"a\u200Ab\u2060c\u2065d\u061Be\u05D0", "a\u200Ab\u2060c\u2065d\u061Be\u05D0"},
    // A control removed between its bytes would join one.
    CleanCase{"x\xE2\x80\x01\xAE.mp4", "x.mp4"},
    // Not UTF-8: read byte by byte as Windows-1252, where these bytes show as themselves.
    CleanCase{"Invoice\xE2\x80\xAEgpj\xFF.mp4", "Invoice\xE2\x80\xAEgpj\xFF.mp4"}));

struct PathCase
{
    std::string path;
    std::string ext;
    std::string expected;
};

std::ostream &operator<<(std::ostream &out, const PathCase &c)
{
    return out << '"' << c.path << "\" \"" << c.ext << '"';
}

class ChangeFileExtTable : public testing::TestWithParam<PathCase>
{
};

TEST_P(ChangeFileExtTable, ReplacesLastExtensionOfTheName)
{
    EXPECT_EQ(ChangeFileExt(GetParam().path, GetParam().ext), GetParam().expected);
}

// Only a dot after the last delimiter starts an extension, so /out.d/name gets one added. A name
// that is just .flv counts as all extension and is replaced whole. A trailing dot is replaced, and
// an empty extension removes the old one.
INSTANTIATE_TEST_SUITE_P(Table, ChangeFileExtTable, testing::Values(
    PathCase{"/out/My Video.flv", ".mp4", "/out/My Video.mp4"},
    PathCase{"/out/a.b.flv", ".mp4", "/out/a.b.mp4"},
    PathCase{".flv", ".mp4", ".mp4"},
    PathCase{"/out/.flv", ".mp4", "/out/.mp4"},
    PathCase{"/out/name", ".mp4", "/out/name.mp4"},
    PathCase{"/out.d/name", ".mp4", "/out.d/name.mp4"},
    PathCase{"name.", ".mp4", "name.mp4"},
    PathCase{"name.flv", "", "name"}));

TEST(PathParts, TrailingDelimiterAddedOnceAndFileNameAfterLastDelimiter)
{
#ifdef _WIN32
    const std::string d = "\\";
#else
    const std::string d = "/";
#endif
    EXPECT_EQ(IncludeTrailingPathDelimiter("out"), "out" + d);
    EXPECT_EQ(IncludeTrailingPathDelimiter("out" + d), "out" + d);
    // An empty path is not left empty: it becomes the delimiter alone.
    EXPECT_EQ(IncludeTrailingPathDelimiter(""), d);
    EXPECT_EQ(ExtractFileName("a" + d + "b" + d + "c.flv"), "c.flv");
    EXPECT_EQ(ExtractFileName("c.flv"), "c.flv");
    EXPECT_EQ(ExtractFileName("a" + d), "");
}

} // namespace
