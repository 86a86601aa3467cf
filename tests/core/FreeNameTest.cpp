/*
 * Checks how FreeName finds a name that is not taken, by putting a counter before the extension
 * and shortening the rest to fit a byte limit, and how SameFilePath compares two paths. The caller
 * decides what is taken through a function, so no real files are needed.
 */
#include "core/FreeName.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

struct FreeNameCase
{
    const char *name;
    std::string given;
    std::set<std::string> taken;
    std::size_t maxBytes;
    std::string expected;
};

class FreeNameTable : public testing::TestWithParam<FreeNameCase>
{
};

TEST_P(FreeNameTable, CountsBeforeTheExtensionWithinTheLength)
{
    const FreeNameCase &c = GetParam();
    std::vector<std::string> tried;
    // Records each candidate so that the checks below can compare the result with what was asked.
    const std::string found = FreeName(c.given, [&](const std::string &candidate) {
        tried.push_back(candidate);
        return c.taken.count(candidate) > 0;
    }, c.maxBytes);
    EXPECT_EQ(found, c.expected);
    // The given name may itself be longer than the limit, so the bound is the larger of the two.
    EXPECT_LE(found.size(), std::max(c.maxBytes, c.given.size()));
    // The name returned must be the last one asked about, so it was found free and not changed
    // afterwards.
    EXPECT_EQ(tried.back(), found);
}

// "\xc3\xa9" is one character, e with an acute accent.
INSTANTIATE_TEST_SUITE_P(
    Table, FreeNameTable,
    testing::Values(FreeNameCase{"FreeNameStays", "Video.mp4", {"Other.mp4"}, 250, "Video.mp4"},
                    FreeNameCase{"SecondTakesTwo", "Video.mp4", {"Video.mp4"}, 250, "Video (2).mp4"},
                    FreeNameCase{"CountsOnPastTakenOnes", "Video.mp4", {"Video.mp4", "Video (2).mp4", "Video (3).mp4"}, 250,
                                 "Video (4).mp4"},
                    FreeNameCase{"OnlyTheLastExtensionMoves", "Clip.part.flv", {"Clip.part.flv"}, 250, "Clip.part (2).flv"},
                    FreeNameCase{"NoExtension", "Video", {"Video"}, 250, "Video (2)"},
                    FreeNameCase{"OtherCaseIsAnotherName", "INTRO.mp4", {"Intro.mp4"}, 250, "INTRO.mp4"},
                    FreeNameCase{"StemCutToMakeRoom", "abcdefgh.mp4", {"abcdefgh.mp4"}, 12, "abcd (2).mp4"},
                    FreeNameCase{"NeverInsideACharacter", "ab\xc3\xa9.mp4", {"ab\xc3\xa9.mp4"}, 11, "ab (2).mp4"},
                    FreeNameCase{"ExtensionWithoutRoomIsCutToo", "a.verylongextension", {"a.verylongextension"}, 12,
                                 "a.verylo (2)"}),
    [](const testing::TestParamInfo<FreeNameCase> &caseInfo) { return std::string(caseInfo.param.name); });

// Whether case matters is settled by platform at compile time: Windows and Apple systems ignore
// it, others do not.
TEST(SameFilePath, TellsCaseApartWhereTheFileSystemDoes)
{
    EXPECT_TRUE(SameFilePath("/videos/Intro.mp4", "/videos/Intro.mp4"));
    EXPECT_FALSE(SameFilePath("/videos/Intro.mp4", "/videos/Intro (2).mp4"));
#if defined(_WIN32) || defined(__APPLE__)
    EXPECT_TRUE(SameFilePath("/videos/Intro.mp4", "/videos/INTRO.mp4"));
#else
    EXPECT_FALSE(SameFilePath("/videos/Intro.mp4", "/videos/INTRO.mp4"));
#endif
}

} // namespace
