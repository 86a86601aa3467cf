/*
 * Checks the way to a cache link: taking the video id from a page address, building the raw HTTP
 * request, and scanning the answer for its Location value. The scanner is fed piece by piece, as
 * data would come from a socket, and keeps its state between calls. Further tables check that
 * control characters void a value and that oversized values and answers are refused.
 */
#include "core/CacheLink.h"
#include "core/LocationScanner.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A literal's bytes, zero bytes included.
template <std::size_t N>
std::string Bytes(const char (&text)[N])
{
    // N counts the literal's closing zero, so N - 1 leaves it out. Passing the length keeps inner
    // zeros, where a plain const char * would end at the first one.
    return std::string(text, N - 1);
}

} // namespace

TEST(CacheLink, RequestHasThreeBlanksBeforeVersionAndOnlyTheHostHeader)
{
    EXPECT_EQ(BuildCacheFileRequest("www.example.test", CacheFilePath("a1_-Z")),
              "GET /get_video?asv=&video_id=a1_-Z   HTTP/1.0\r\nHost: www.example.test\r\n\r\n");
}

TEST(CacheLink, PathWithoutLeadingSlashGetsOne)
{
    EXPECT_EQ(BuildCacheFileRequest("h", "get_video?x"), "GET /get_video?x   HTTP/1.0\r\nHost: h\r\n\r\n");
}

struct VideoIdCase
{
    // Doubles as the gtest name of the case, so it must be unique in its table and hold only
    // letters and digits.
    const char *name;
    std::string url;
    std::optional<std::string> id;
};

class VideoIdFromPageUrlTest : public testing::TestWithParam<VideoIdCase>
{
};

TEST_P(VideoIdFromPageUrlTest, TakesOnlyASafeId)
{
    EXPECT_EQ(VideoIdFromPageUrl(GetParam().url), GetParam().id);
}

// The id runs from the first "v=", in either case, to '&', '#' or the end. A byte outside letters,
// digits, '-' and '_' voids the whole id instead of cutting it short: "abc/../x" gives nothing,
// not "abc". This keeps blanks and line breaks out of the request line the id is put into.
INSTANTIATE_TEST_SUITE_P(
    Table, VideoIdFromPageUrlTest,
    testing::Values(
        VideoIdCase{"Plain", "http://www.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        VideoIdCase{"UpToAmpersand", "http://www.youtube.com/watch?v=a-b_c&feature=x", "a-b_c"},
        VideoIdCase{"UpToHash", "http://www.youtube.com/watch?v=abc#t=5", "abc"},
        VideoIdCase{"CapitalV", "HTTP://WWW.YOUTUBE.COM/WATCH?V=ABC", "ABC"},
        VideoIdCase{"FirstVEquals", "http://www.youtube.com/watch?v=one&v=two", "one"},
        VideoIdCase{"NoV", "http://www.youtube.com/watch?feature=x", std::nullopt},
        VideoIdCase{"EmptyId", "http://www.youtube.com/watch?v=&t=1", std::nullopt},
        VideoIdCase{"EmptyAtEnd", "http://www.youtube.com/watch?v=", std::nullopt},
        VideoIdCase{"HeaderInjection", "http://www.youtube.com/watch?v=abc\r\nX-Evil: 1", std::nullopt},
        VideoIdCase{"EncodedLineBreak", "http://www.youtube.com/watch?v=abc%0d%0a", std::nullopt},
        VideoIdCase{"Space", "http://www.youtube.com/watch?v=abc def", std::nullopt},
        VideoIdCase{"SpaceBeforeVersion", "http://www.youtube.com/watch?v=abc HTTP/1.1", std::nullopt},
        VideoIdCase{"ZeroByte", Bytes("http://www.youtube.com/watch?v=ab\0c"), std::nullopt},
        VideoIdCase{"HighByte", "http://www.youtube.com/watch?v=ab\xE9", std::nullopt},
        VideoIdCase{"PathAfterId", "http://www.youtube.com/watch?v=abc/../x", std::nullopt}),
    [](const testing::TestParamInfo<VideoIdCase> &caseInfo) { return std::string(caseInfo.param.name); });

struct LocationCase
{
    const char *name;
    std::vector<std::string> pieces;
    std::optional<std::string> location; // nothing: never complete
};

class LocationScannerTest : public testing::TestWithParam<LocationCase>
{
};

TEST_P(LocationScannerTest, FindsTheValueAcrossPieces)
{
    LocationScanner scanner;
    bool complete = false;
    // Only the last result is kept, so Feed must go on returning true for pieces that come after
    // the value is complete.
    for (const auto &piece : GetParam().pieces)
        complete = scanner.Feed(piece);
    EXPECT_EQ(complete, GetParam().location.has_value());
    EXPECT_EQ(scanner.Complete(), complete);
    EXPECT_EQ(scanner.Location(), GetParam().location.value_or(""));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LocationScannerTest,
    testing::Values(
        LocationCase{"OnePiece", {"HTTP/1.0 303 See Other\r\nLocation: http://x/y\r\nServer: t\r\n\r\n"}, "http://x/y"},
        LocationCase{"HeaderSplit", {"HTTP/1.0 303 See Other\r\nLocat", "ion: http://x/y\r\n"}, "http://x/y"},
        LocationCase{"HeaderSplitInThree", {"Loc", "ation", ": http://x/y\r\n"}, "http://x/y"},
        LocationCase{"ValueSplit", {"Location: http://x", "/y?id=1", "\r\n"}, "http://x/y?id=1"},
        LocationCase{"LineEndSplit", {"Location: http://x/y\r", "\nServer: t\r\n"}, "http://x/y"},
        LocationCase{"HeaderAfterLongAnswer", {std::string(1000, 'a'), "\r\nLocation:", " http://x/y\r\n"}, "http://x/y"},
        LocationCase{"ZeroByteCutsPiece", {Bytes("Location: http://x/y\0junk\r\n"), "/z\r\n"}, "http://x/y/z"},
        LocationCase{"ZeroByteHidesHeader", {Bytes("X\0Location: http://x/y\r\n")}, std::nullopt},
        LocationCase{"FirstLocationWins", {"Location: http://a/\r\nLocation: http://b/\r\n"}, "http://a/"},
        LocationCase{"LaterPiecesIgnored", {"Location: http://a/\r\n", "Location: http://b/\r\n"}, "http://a/"},
        LocationCase{"EmptyValue", {"Location: \r\n"}, ""},
        LocationCase{"CaseMatters", {"location: http://x/y\r\n"}, std::nullopt},
        LocationCase{"NoLineEnd", {"Location: http://x/y"}, std::nullopt},
        LocationCase{"HeaderMissing", {"HTTP/1.0 404 Not Found\r\n", "Content-Length: 0\r\n\r\n"}, std::nullopt}),
    [](const testing::TestParamInfo<LocationCase> &caseInfo) { return std::string(caseInfo.param.name); });

// A cache link goes into a one-line field and from there into settings.ini: a value
// holding a control character is no link.
TEST(LocationScanner, ValueWithAControlCharacterIsNoLink)
{
    // The line end still completes the scan, so Feed returns true, but the value comes back empty.
    // That differs from a refusal, which is kept for the size caps.
    for (const std::string value : {"http://x/\nQuality=3", "http://x/\rSwitch Mode=7", "http://x/\ty", "http://x/\x7Fy"}) {
        LocationScanner scanner;
        EXPECT_TRUE(scanner.Feed("Location: " + value + "\r\n"));
        EXPECT_EQ(scanner.Location(), "") << value;
        EXPECT_FALSE(scanner.Refused());
    }
}

struct CapCase
{
    const char *name;
    std::vector<std::string> pieces;
    bool refused;
    std::size_t locationSize; // when not refused
};

class LocationScannerCaps : public testing::TestWithParam<CapCase>
{
};

TEST_P(LocationScannerCaps, ValueAndAnswerAreBounded)
{
    LocationScanner scanner;
    for (const auto &piece : GetParam().pieces)
        scanner.Feed(piece);
    EXPECT_EQ(scanner.Refused(), GetParam().refused);
    // Each case either completes or is refused, so the two flags are opposites here; a refused
    // scan also gives no value.
    EXPECT_EQ(scanner.Complete(), !GetParam().refused);
    EXPECT_EQ(scanner.Location().size(), GetParam().refused ? 0 : GetParam().locationSize);
}

const std::string Value8K(LocationScanner::ValueCap, 'v');

// Builds an answer of filler bytes followed by the header line. The filler is cut into pieces of
// 129 bytes with a shorter last one: 300 bytes become 129, 129 and 42, and 0 bytes give no filler
// piece.
std::vector<std::string> AnswerOf(std::size_t fillerBytes, const std::string &value)
{
    std::vector<std::string> pieces;
    for (std::size_t sent = 0; sent < fillerBytes; sent += 129)
        pieces.push_back(std::string(std::min<std::size_t>(129, fillerBytes - sent), 'f'));
    pieces.push_back("\r\nLocation: " + value + "\r\n");
    return pieces;
}

// The bytes AnswerOf adds after the filler for a value of one character, 15 in all. A filler of
// AnswerCap - 15 thus makes an answer of exactly AnswerCap bytes, and one more byte goes over it.
// A change to the header line in AnswerOf must be made here too.
constexpr std::size_t LocationLineSize = 2 + 10 + 1 + 2; // "\r\nLocation: x\r\n"

// Both caps are inclusive: a value or answer of exactly the cap is accepted, and one byte more is
// refused. EndlessAnswer has no header at all, so only the count of received bytes can stop it.
INSTANTIATE_TEST_SUITE_P(
    Table, LocationScannerCaps,
    testing::Values(
        CapCase{"ValueAtTheCap", {"Location: " + Value8K + "\r\n"}, false, LocationScanner::ValueCap},
        CapCase{"ValueOverTheCap", {"Location: " + Value8K + "v\r\n"}, true, 0},
        CapCase{"EndlessAnswer", std::vector<std::string>(1000, std::string(129, 'a')), true, 0},
        CapCase{"EndlessValue", AnswerOf(0, std::string(100000, 'v')), true, 0},
        CapCase{"AnswerAtTheCap", AnswerOf(LocationScanner::AnswerCap - LocationLineSize, "x"), false, 1},
        CapCase{"AnswerOverTheCap", AnswerOf(LocationScanner::AnswerCap - LocationLineSize + 1, "x"), true, 0}),
    [](const testing::TestParamInfo<CapCase> &caseInfo) { return std::string(caseInfo.param.name); });
