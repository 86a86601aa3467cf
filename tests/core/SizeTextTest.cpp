/*
 * Checks three text helpers with tables of byte counts or numbers and the exact text expected.
 * Each table has its own fixture type, since a suite's rows run through every TEST_P of that
 * fixture, and the KB and MB rows share one pair type but expect different texts.
 */
#include "core/SizeText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace {

using SizeCase = std::pair<std::int64_t, std::string>;

class FormatKBytesTable : public testing::TestWithParam<SizeCase>
{
};

TEST_P(FormatKBytesTable, RoundsUpAndGroupsThousands)
{
    // A started KB counts as whole: 1025 bytes give 2, and 1023999 give 1,000.
    EXPECT_EQ(FormatKBytes(GetParam().first), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, FormatKBytesTable, testing::Values(
    SizeCase{0, "0"},
    SizeCase{1, "1"},
    SizeCase{1024, "1"},
    SizeCase{1025, "2"},
    SizeCase{1023999, "1,000"},
    SizeCase{1048576, "1,024"},
    SizeCase{123456789, "120,564"},
    SizeCase{1073741824, "1,048,576"}));

// The rows straddle the steps where a digit group is added and where the KB count passes 31 bits.
// The largest input must still round up, to 2^53, so adding 1023 before dividing would overflow.
// Negative counts read as 0.
INSTANTIATE_TEST_SUITE_P(Boundaries, FormatKBytesTable, testing::Values(
    SizeCase{999 * 1024, "999"},
    SizeCase{999 * 1024 + 1, "1,000"},
    SizeCase{999999 * 1024, "999,999"},
    SizeCase{(std::int64_t{1} << 31) * 1024 - 1024, "2,147,483,647"},
    SizeCase{(std::int64_t{1} << 31) * 1024, "2,147,483,648"},
    SizeCase{(std::int64_t{1} << 31) * 1024 + 1, "2,147,483,649"},
    SizeCase{std::int64_t{1} << 50, "1,099,511,627,776"},
    SizeCase{std::numeric_limits<std::int64_t>::max(), "9,007,199,254,740,992"},
    SizeCase{-1, "0"}));

class MBytesTextTable : public testing::TestWithParam<SizeCase>
{
};

TEST_P(MBytesTextTable, OneDecimalAndItsUnit)
{
    EXPECT_EQ(MBytesText(GetParam().first), GetParam().second);
}

// MB rounds to the nearest tenth: 52428 bytes are just under 0.05 MB and 52429 just over.
// Thousands are not grouped here.
INSTANTIATE_TEST_SUITE_P(Table, MBytesTextTable, testing::Values(
    SizeCase{0, "0.0 MB"},
    SizeCase{52428, "0.0 MB"},
    SizeCase{52429, "0.1 MB"},
    SizeCase{13002342, "12.4 MB"},
    SizeCase{std::int64_t{1} << 40, "1048576.0 MB"},
    SizeCase{std::numeric_limits<std::int64_t>::max(), "8796093022208.0 MB"},
    SizeCase{-1, "0.0 MB"}));

using DigitsCase = std::pair<std::int64_t, std::string>;

class TwoDigitsTable : public testing::TestWithParam<DigitsCase>
{
};

TEST_P(TwoDigitsTable, PadsBelowTenOnly)
{
    EXPECT_EQ(TwoDigits(GetParam().first), GetParam().second);
}

// Two digits are a minimum, not a limit; the last row needs more than 32 bits.
INSTANTIATE_TEST_SUITE_P(Table, TwoDigitsTable, testing::Values(
    DigitsCase{0, "00"},
    DigitsCase{9, "09"},
    DigitsCase{10, "10"},
    DigitsCase{59, "59"},
    DigitsCase{123, "123"},
    DigitsCase{4000000000LL, "4000000000"}));

} // namespace
