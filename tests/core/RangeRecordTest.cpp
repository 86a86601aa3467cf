#include "core/RangeRecord.h"

#include <gtest/gtest.h>

#include <string>

TEST(RangeRecord, TextReadsBackAsWritten)
{
    const RangeRecord record{1000, "\"v1\"", {{0, 100}, {200, 1000}}};
    const std::string text = RangeRecordText(record);
    EXPECT_EQ(text, "total=1000\nvalidator=\"v1\"\ndone=0-99,200-999\n");
    EXPECT_EQ(ParseRangeRecord(text), record);
    const RangeRecord none{5, "Tue, 15 Dec 2026 10:00:00 GMT", {}};
    EXPECT_EQ(ParseRangeRecord(RangeRecordText(none)), none);
}

class RangeRecordRefused : public testing::TestWithParam<const char *>
{
};

TEST_P(RangeRecordRefused, OddTextGivesNoRecord)
{
    EXPECT_FALSE(ParseRangeRecord(GetParam())) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Texts, RangeRecordRefused,
                         testing::Values("", "total=10\ndone=0-1\n", "total=10\nvalidator=\ndone=\n",
                                         "total=10\nvalidator=x\ndone=0-10\n", "total=10\nvalidator=x\ndone=5-4\n",
                                         "total=-1\nvalidator=x\ndone=\n", "total=10\nvalidator=x\ndone=0-1,\n",
                                         "total=10\nvalidator=x\r\ndone=\n", "total=10\nvalidator=x\ndone=\nextra=1\n",
                                         "total=10\nvalidator=x\ndone=1\n", "total=10\nvalidator=x\ndone=0-1\ndone=2-3\n"));
