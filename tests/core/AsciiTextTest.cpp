#include "core/AsciiText.h"

#include <gtest/gtest.h>

TEST(AsciiText, FoldsOnlyAsciiLetters)
{
    EXPECT_EQ(AsciiLower("AbC\xC4\xE4-Z"), "abc\xC4\xE4-z");
}

TEST(AsciiText, FindNoCaseFindsFirstOccurrenceFromStart)
{
    EXPECT_EQ(FindNoCase("xxWATCHwatch", "watch"), 2u);
    EXPECT_EQ(FindNoCase("xxWATCHwatch", "watch", 3), 7u);
    EXPECT_EQ(FindNoCase("abc", "abcd"), std::string_view::npos);
    EXPECT_EQ(FindNoCase("abc", "", 0), 0u);
    EXPECT_EQ(FindNoCase("abc", "a", 4), std::string_view::npos);
}

TEST(AsciiText, TrimRemovesControlsAndBlanksAtBothEnds)
{
    EXPECT_EQ(TrimControls("\t \x01 a b \r\n"), "a b");
    EXPECT_EQ(TrimControls(" \t "), "");
}

// The searches take long texts in blocks; every position, near and across block edges and
// in the tail after the last block, must give what a plain search gives.
TEST(AsciiText, SearchesAgreeWithPlainSearchAtEveryPosition)
{
    const std::string_view needles[] = {"x", "Ab", "aB_-9", "confirm birth date", "a\xE9Z"};
    for (const std::string_view needle : needles) {
        const std::string foldedNeedle = AsciiLower(needle);
        // Long enough for several steps of the widest vector search, then its byte-wise end.
        for (std::size_t at = 0; at < 260; ++at) {
            // Near misses around the match: first and last byte right, the middle wrong.
            std::string text(300, '.');
            text.replace(at / 2, needle.size(), needle);
            text[at / 2 + needle.size() / 2] = '#';
            text.replace(at, needle.size(), AsciiLower(needle));
            const std::string folded = AsciiLower(text);
            for (std::size_t from : {std::size_t(0), at, at + 1}) {
                SCOPED_TRACE(testing::Message() << "needle " << needle << " at " << at << " from " << from);
                EXPECT_EQ(FindNoCase(text, needle, from), std::string_view(folded).find(foldedNeedle, from));
                EXPECT_EQ(Find(text, foldedNeedle, from), std::string_view(text).find(foldedNeedle, from));
            }
        }
    }
}

TEST(AsciiText, FoldingTouchesOnlyLetters)
{
    // '@' and '`' differ only in bit 0x20, as do '[' and '{'.
    EXPECT_EQ(FindNoCase("@[x", "`{x"), std::string_view::npos);
    EXPECT_EQ(FindNoCase(std::string(140, '@') + "`{X", "`{x"), 140u);
    EXPECT_EQ(FindNoCase(std::string(140, '.') + "\xC9", "\xE9"), std::string_view::npos);
}
