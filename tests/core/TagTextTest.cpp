/*
 * Checks the cleaning of free text and dates taken from tags. Each row gives the raw text and the
 * exact result; the text rows add a byte limit.
 */
#include "core/TagText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TagCase
{
    std::string name;
    std::string text;
    // Counts UTF-8 bytes, not characters: three two-byte letters cut at 5 leave two letters, 4
    // bytes.
    std::size_t maxBytes;
    std::string expected;
};

class TagTextCleaning : public testing::TestWithParam<TagCase>
{
};

TEST_P(TagTextCleaning, Cleans)
{
    EXPECT_EQ(TagText(GetParam().text, GetParam().maxBytes), GetParam().expected);
}

// A run of controls and blanks becomes one blank and the ends are trimmed, also after a cut, while
// direction marks vanish without a blank. A stray byte that is not UTF-8 is read as Latin-1. Some
// literals are split because a following b or c would be taken as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, TagTextCleaning,
    testing::Values(TagCase{"Plain", "Storm footage", 100, "Storm footage"},
                    TagCase{"LineBreaksAndTabs", "  Storm\r\n\tfootage \n", 100, "Storm footage"},
                    TagCase{"Controls", std::string("a\x01\x1b[31mb\x7f", 9) + "c", 100, "a [31mb c"},
                    TagCase{"C1Control", "a\xC2\x85" "b", 100, "a b"},
                    TagCase{"BidiOverride", "Invoice\xE2\x80\xAEgpj.exe", 100, "Invoicegpj.exe"},
                    TagCase{"Isolate", "x\xE2\x81\xA6y\xE2\x81\xA9", 100, "xy"},
                    TagCase{"Latin1", "Caf\xE9", 100, "Caf\xC3\xA9"},
                    TagCase{"CutBetweenCharacters", "\xC3\xA4\xC3\xA4\xC3\xA4", 5, "\xC3\xA4\xC3\xA4"},
                    TagCase{"CutLeavesNoBlank", "ab cd", 3, "ab"}),
    [](const testing::TestParamInfo<TagCase> &caseInfo) { return caseInfo.param.name; });

struct DateCase
{
    std::string text;
    std::string expected;
};

class TagDates : public testing::TestWithParam<DateCase>
{
};

TEST_P(TagDates, KeepsTheDay)
{
    EXPECT_EQ(TagDate(GetParam().text), GetParam().expected);
}

// The date must come first, after blanks at most, and no further digit may follow the day; month
// 13 gives an empty result.
INSTANTIATE_TEST_SUITE_P(Dates, TagDates,
                         testing::Values(DateCase{"2024-03-02T08:00:00Z", "2024-03-02"}, DateCase{" 2024-03-02", "2024-03-02"},
                                         DateCase{"2024-03-02 08:00", "2024-03-02"}, DateCase{"2024-13-02", ""},
                                         DateCase{"2024-03-021", ""}, DateCase{"March 2, 2024", ""}, DateCase{"", ""}));

} // namespace
