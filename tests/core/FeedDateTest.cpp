/*
 * Checks that dates in the RFC 822 style of feeds and in ISO 8601 style are read and brought to
 * UTC. UtcDate gives text, empty when the date can't be read; DateSeconds gives seconds since the
 * epoch, or no value.
 */
#include "core/FeedDate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DateCase
{
    const char *name;
    const char *text;
    const char *utc;
};

class FeedDateTable : public testing::TestWithParam<DateCase>
{
};

TEST_P(FeedDateTable, ReadsAsUtc)
{
    EXPECT_EQ(UtcDate(GetParam().text), GetParam().utc);
}

// The offset is subtracted: 10:30 at +0200 is 08:30, and 22:00 EST, five hours behind, is 03:00 on
// the next day and in the next year. A missing zone means UTC, but an unknown one is refused.
// Fractions of a second are dropped. The last row goes back one hour from the start of year 0, to
// a year that four digits can't express.
INSTANTIATE_TEST_SUITE_P(
    Table, FeedDateTable,
    testing::Values(DateCase{"Rfc822WithOffset", "Wed, 01 May 2024 10:30:00 +0200", "2024-05-01T08:30:00Z"},
                    DateCase{"Rfc822WithoutDayNameOrSeconds", " 1 May 2024 10:30 GMT ", "2024-05-01T10:30:00Z"},
                    DateCase{"Rfc822ZoneByNameAcrossMidnight", "Tue, 31 Dec 2024 22:00:00 EST", "2025-01-01T03:00:00Z"},
                    DateCase{"Rfc822TwoDigitYear", "Mon, 02 Jan 06 15:04:05 -0700", "2006-01-02T22:04:05Z"},
                    DateCase{"Rfc822NoZone", "02 jan 2006 15:04:05", "2006-01-02T15:04:05Z"},
                    DateCase{"IsoWithOffset", "2024-03-02T12:00:00-01:00", "2024-03-02T13:00:00Z"},
                    DateCase{"IsoFractionAndZ", "2024-03-02T12:00:00.123456Z", "2024-03-02T12:00:00Z"},
                    DateCase{"IsoDayOnly", "2024-02-29", "2024-02-29T00:00:00Z"},
                    DateCase{"IsoWithoutSeconds", "2024-02-29 23:59", "2024-02-29T23:59:00Z"},
                    DateCase{"NoSuchDay", "2023-02-29", ""}, DateCase{"NoSuchHour", "2024-01-01T24:00:00Z", ""},
                    DateCase{"NoSuchMonth", "01 Foo 2024 10:00 GMT", ""}, DateCase{"UnknownZone", "01 May 2024 10:00 XYZ", ""},
                    DateCase{"TrailingText", "2024-01-01T10:00:00Z and more", ""}, DateCase{"Words", "yesterday", ""},
                    DateCase{"Empty", "", ""}, DateCase{"BeforeYearZero", "0000-01-01T00:00:00+01:00", ""}),
    [](const testing::TestParamInfo<DateCase> &caseInfo) { return std::string(caseInfo.param.name); });

} // namespace

namespace {

TEST(DateSeconds, CountsFromTheEpochInUtc)
{
    // As an HTTP Date header writes it, and as a manifest's start time does.
    EXPECT_EQ(DateSeconds("Fri, 18 Dec 2026 12:00:05 GMT"), 1797595205);
    // Same moment as above: 20805 days of 86400 seconds plus 43205 for 12:00:05.
    EXPECT_EQ(DateSeconds("2026-12-18T13:00:05+01:00"), 1797595205);
    // Zero is a real date here, so failure has to be told apart by the missing value.
    EXPECT_EQ(DateSeconds("1970-01-01T00:00:00Z"), 0);
    EXPECT_EQ(DateSeconds("2023-02-29"), std::nullopt);
}

} // namespace
