/*
 * Checks splitting text into lines, joining them again and dropping repeated lines while the rest
 * keep their order.
 */
#include "core/TextLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Lines = std::vector<std::string>;

TEST(TextLines, SplitAtEveryKindOfLineBreak)
{
    EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (Lines{"a", "b", "c", "d"}));
    // A break ends a line rather than starting one, so three breaks give three lines and no empty
    // fourth.
    EXPECT_EQ(SplitLines("a\n\n\r\n"), (Lines{"a", "", ""}));
    EXPECT_EQ(SplitLines("\n"), Lines{""});
    EXPECT_EQ(SplitLines(""), Lines{});
    EXPECT_EQ(JoinLines({"a", "", "b"}), "a\n\nb");
    EXPECT_EQ(JoinLines({}), "");
}

TEST(TextLines, FirstCopyOfEachLineStaysInOrder)
{
    EXPECT_EQ(WithoutDuplicateLines({"a.com/1", "b.com/2", "A.COM/1", "b.com/2", "B.com/2", "c.com/3"}),
              (Lines{"a.com/1", "b.com/2", "c.com/3"}));
    // Empty lines count as duplicates too: only the first stays.
    EXPECT_EQ(WithoutDuplicateLines({"a.com", "", "", "b.com", "", "c.com"}), (Lines{"a.com", "", "b.com", "c.com"}));
    // Only ASCII letters fold: "\xC3\xA9" and "\xC3\x89" (é, É in UTF-8) stay apart.
    EXPECT_EQ(WithoutDuplicateLines({"x.com/\xC3\xA9", "x.com/\xC3\x89", "X.com/\xC3\xA9"}),
              (Lines{"x.com/\xC3\xA9", "x.com/\xC3\x89"}));
    EXPECT_EQ(WithoutDuplicateLines({}), Lines{});
}

TEST(TextLines, LargeListKeepsEveryDistinctLine)
{
    Lines lines;
    for (int i = 0; i < 100000; ++i)
        lines.push_back("http://www.youtube.com/watch?v=" + std::to_string(i % 50000));
    // Each of the 50000 addresses occurs twice, the second time in the latter half. Comparing
    // every line with all kept ones would take some 2.5 billion comparisons.
    const Lines result = WithoutDuplicateLines(lines);
    ASSERT_EQ(result.size(), 50000u);
    EXPECT_EQ(result.front(), "http://www.youtube.com/watch?v=0");
    EXPECT_EQ(result.back(), "http://www.youtube.com/watch?v=49999");
}
