/*
 * Checks time sections such as 1:02-1:05: reading them into seconds, labelling them, putting the
 * label into a file name and showing single times. The table sends each accepted text through
 * parser and label in turn, so a row fixes both the numbers and the wording.
 */
#include "core/TimeSection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct SectionCase
{
    std::string text;
    std::optional<TimeSection> section;
    std::string label; // of the section, when there is one
};

class TimeSectionRead : public testing::TestWithParam<SectionCase>
{
};

TEST_P(TimeSectionRead, AsWrittenOrRefused)
{
    const SectionCase &c = GetParam();
    const std::optional<TimeSection> section = ParseTimeSection(c.text);
    // Must stop the test on a mismatch, because both optionals are dereferenced below.
    ASSERT_EQ(section.has_value(), c.section.has_value()) << c.text;
    // Here both sides are empty, so a refused row ends and its label is not compared.
    if (!section)
        return;
    EXPECT_DOUBLE_EQ(section->from, c.section->from) << c.text;
    // An open end, as in "1:00-", is an empty optional; this check makes the dereference of both
    // ends valid.
    ASSERT_EQ(section->to.has_value(), c.section->to.has_value()) << c.text;
    if (section->to) {
        EXPECT_DOUBLE_EQ(*section->to, *c.section->to) << c.text;
    }
    EXPECT_EQ(TimeSectionLabel(*section), c.label) << c.text;
}

// Only the leading part of a time may exceed 59: 75:00 is 4500 seconds, but 1:60 is refused. The
// start and the dash are required, the end is not, and an end must lie after its start. Digits
// must follow a point or colon, and exponents are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeSectionRead,
    testing::Values(SectionCase{"1:02-1:05", TimeSection{62, 65}, "1m02s-1m05s"},
                    SectionCase{"1:02:10-1:05:00", TimeSection{3730, 3900}, "1h02m10s-1h05m00s"},
                    SectionCase{"62.5-65", TimeSection{62.5, 65}, "1m02s-1m05s"},
                    SectionCase{"0:03.25-0:07.5", TimeSection{3.25, 7.5}, "0m03s-0m08s"},
                    SectionCase{" 90 - 120 ", TimeSection{90, 120}, "1m30s-2m00s"},
                    SectionCase{"75:00-80:00", TimeSection{4500, 4800}, "1h15m00s-1h20m00s"},
                    SectionCase{"1:00-", TimeSection{60, std::nullopt}, "1m00s-end"},
                    SectionCase{"0-4", TimeSection{0, 4}, "0m00s-0m04s"},
                    SectionCase{"5-5", std::nullopt, ""},
                    SectionCase{"9-4", std::nullopt, ""},
                    SectionCase{"1:60-2:00", std::nullopt, ""},
                    SectionCase{"1:60:00-2:00:00", std::nullopt, ""},
                    SectionCase{"1:2:3:4-9:9:9:9", std::nullopt, ""},
                    SectionCase{"-5", std::nullopt, ""},
                    SectionCase{"5", std::nullopt, ""},
                    SectionCase{"a-b", std::nullopt, ""},
                    SectionCase{"1.-2", std::nullopt, ""},
                    SectionCase{"1:-2", std::nullopt, ""},
                    SectionCase{"1e3-2e3", std::nullopt, ""},
                    SectionCase{"0-99999999999", std::nullopt, ""},
                    SectionCase{"", std::nullopt, ""}));

TEST(TimeSection, FileNameCarriesTheSection)
{
    EXPECT_EQ(SectionFileName("Title.mp4", TimeSection{62, 65}), "Title [1m02s-1m05s].mp4");
    EXPECT_EQ(SectionFileName("Title", TimeSection{62, std::nullopt}), "Title [1m02s-end]");
    // A leading dot starts the name rather than an extension, so the section goes at the end.
    EXPECT_EQ(SectionFileName(".mp4", TimeSection{0, 4}), ".mp4 [0m00s-0m04s]");
}

TEST(TimeSection, TimesAsTheNoteShowsThem)
{
    // 3728.4 is 3600 + 2 * 60 + 8.4. The hour appears only when there is one, and the minutes are
    // padded only behind it.
    EXPECT_EQ(TimeText(3728.4), "1:02:08.4");
    EXPECT_EQ(TimeText(3900), "1:05:00.0");
    EXPECT_EQ(TimeText(125.04), "2:05.0");
    EXPECT_EQ(TimeText(-1), "0:00.0");
}

} // namespace
