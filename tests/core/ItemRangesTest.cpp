/*
 * Checks the two ways of choosing items from a video list: by ranges the user writes, and by
 * taking the newest few. Range texts are parsed once and the result is then probed number by
 * number, so the tests depend on which numbers are taken and not on how the ranges are stored.
 * NewestItems is checked against one small list with equal and absent dates.
 */
#include "core/ItemRanges.h"
#include "core/VideoList.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct RangesCase
{
    const char *name;
    const char *text;
    // The numbers from 1 to 12 the ranges take; nothing when the text is refused.
    std::optional<std::vector<std::size_t>> taken;
};

class ItemRangesTable : public testing::TestWithParam<RangesCase>
{
};

TEST_P(ItemRangesTable, TakesTheNumbersWritten)
{
    const std::optional<std::vector<ItemRange>> ranges = ParseItemRanges(GetParam().text);
    // Stops the test on a mismatch, so past the return below both optionals hold a value and may
    // be dereferenced.
    ASSERT_EQ(ranges.has_value(), GetParam().taken.has_value());
    if (!ranges)
        return;
    std::vector<std::size_t> taken;
    // Probing upwards gives a sorted list without repeats, so overlapping parts such as 3,1-3 need
    // no merging to match the table. Numbers start at 1, as the user counts.
    for (std::size_t number = 1; number <= 12; ++number)
        if (InItemRanges(*ranges, number))
            taken.push_back(number);
    EXPECT_EQ(taken, *GetParam().taken);
}

using Numbers = std::vector<std::size_t>;

// The highest number allowed is 10000: 12-10000 is read, 1-10001 is refused. One bad part refuses
// the whole text, so 1,,2 does not yield 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Table, ItemRangesTable,
    testing::Values(RangesCase{"RangeAndNumber", "1-5,8", Numbers{1, 2, 3, 4, 5, 8}},
                    RangesCase{"BlanksAroundParts", " 2 - 3 , 12 ", Numbers{2, 3, 12}},
                    RangesCase{"OverlappingAndOutOfOrder", "9-10,3,1-3", Numbers{1, 2, 3, 9, 10}},
                    RangesCase{"OneItemRange", "4-4", Numbers{4}}, RangesCase{"UpToTheBound", "12-10000", Numbers{12}},
                    RangesCase{"Empty", "", std::nullopt}, RangesCase{"EmptyPart", "1,,2", std::nullopt},
                    RangesCase{"TrailingComma", "1,", std::nullopt}, RangesCase{"Zero", "0-3", std::nullopt},
                    RangesCase{"Backwards", "5-1", std::nullopt}, RangesCase{"OpenEnd", "3-", std::nullopt},
                    RangesCase{"Negative", "-3", std::nullopt}, RangesCase{"TwoDashes", "1-2-3", std::nullopt},
                    RangesCase{"PastTheBound", "1-10001", std::nullopt},
                    RangesCase{"Huge", "1-99999999999999999999999", std::nullopt},
                    RangesCase{"Words", "all", std::nullopt}, RangesCase{"Plus", "+3", std::nullopt}),
    [](const testing::TestParamInfo<RangesCase> &caseInfo) { return std::string(caseInfo.param.name); });

TEST(NewestItems, ByDateThenListOrderUndatedLast)
{
    const std::vector<VideoListItem> items = {{"a", false, "", "2024-01-01T00:00:00Z", "a"},
                                              {"b", false, "", "", "b"},
                                              {"c", false, "", "2024-03-01T00:00:00Z", "c"},
                                              {"d", false, "", "2024-01-01T00:00:00Z", "d"},
                                              {"e", false, "", "", "e"}};
    // The result holds zero-based positions in list order, not in date order: for two items c (2)
    // is the newest, a (0) beats d (3) on the same date by standing earlier, and the answer is 0,
    // 2. Undated b comes in only at four, after the three dated items.
    EXPECT_EQ(NewestItems(items, 1), (std::vector<std::size_t>{2}));
    EXPECT_EQ(NewestItems(items, 2), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(NewestItems(items, 4), (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(NewestItems(items, 99), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(NewestItems(items, 0), std::vector<std::size_t>{});
}

} // namespace
