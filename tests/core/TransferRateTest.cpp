/*
 * Checks the reading of a transfer rate in bytes per second and its writing back as text. Zero is
 * a valid rate, distinct from the empty result for refused text.
 */
#include "core/TransferRate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace {

using RateCase = std::pair<std::string, std::optional<std::int64_t>>;

class ParseRateTable : public testing::TestWithParam<RateCase>
{
};

TEST_P(ParseRateTable, ReadsBytesPerSecond)
{
    EXPECT_EQ(ParseRate(GetParam().first), GetParam().second);
}

// K and M stand for 1024 and 1024 * 1024 in either case. 2^40 bytes, 1048576M, is accepted, while
// one M more is refused below.
INSTANTIATE_TEST_SUITE_P(Rates, ParseRateTable, testing::Values(
    RateCase{"0", 0},
    RateCase{"1000", 1000},
    RateCase{"500K", 500 * 1024},
    RateCase{"500k", 500 * 1024},
    RateCase{"4M", 4 * 1024 * 1024},
    RateCase{"4m", 4 * 1024 * 1024},
    RateCase{"0M", 0},
    RateCase{"007", 7},
    RateCase{"1048576M", std::int64_t{1} << 40}));

// The whole text must be digits with at most one suffix letter: no sign, blank, fraction or other
// unit.
INSTANTIATE_TEST_SUITE_P(Refused, ParseRateTable, testing::Values(
    RateCase{"", std::nullopt},
    RateCase{"M", std::nullopt},
    RateCase{"-1", std::nullopt},
    RateCase{"+4M", std::nullopt},
    RateCase{"4 M", std::nullopt},
    RateCase{" 4M", std::nullopt},
    RateCase{"1.5M", std::nullopt},
    RateCase{"4G", std::nullopt},
    RateCase{"4MB", std::nullopt},
    RateCase{"1048577M", std::nullopt},
    RateCase{"99999999999999999999999", std::nullopt}));

} // namespace

TEST(RateText, ReadsBackAsTheSameRate)
{
    for (const std::int64_t rate : {std::int64_t{0}, std::int64_t{1}, std::int64_t{1000}, std::int64_t{512} * 1024,
                                    std::int64_t{4} * 1024 * 1024, std::int64_t{1536} * 1024 + 1})
        EXPECT_EQ(ParseRate(RateText(rate)), rate) << RateText(rate);
    EXPECT_EQ(RateText(std::int64_t{4} * 1024 * 1024), "4M");
    // The larger unit is used only when it divides evenly. 1.5M would not parse, so this rate is
    // written in K.
    EXPECT_EQ(RateText(std::int64_t{1536} * 1024), "1536K");
}
