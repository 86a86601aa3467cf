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
