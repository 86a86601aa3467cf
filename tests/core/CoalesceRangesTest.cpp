/*
 * Checks how wanted byte ranges are turned into fewer ones to request: sorted, clipped to a
 * window, joined across small gaps and limited in number. Ranges are half-open, so {100, 200} and
 * {200, 300} touch without sharing a byte.
 */
#include "core/CoalesceRanges.h"

#include <gtest/gtest.h>

#include <cctype>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct CoalesceCase
{
    std::string name;
    std::vector<ByteRange> pieces;
    std::uint64_t gap;
    ByteRange within;
    std::size_t most;
    std::vector<ByteRange> ranges;
};

class RangesToRequest : public testing::TestWithParam<CoalesceCase>
{
};

TEST_P(RangesToRequest, AreJoinedClippedAndBounded)
{
    const CoalesceCase &c = GetParam();
    EXPECT_EQ(CoalesceRanges(c.pieces, c.gap, c.within, c.most), c.ranges);
}

constexpr ByteRange File{0, 1000};

// With gap 10, 200 to 210 is bridged but 300 to 311 is not. In "too many" the holes are 10, 30 and
// 130 bytes; closing the smallest two leaves the two ranges allowed. In the huge file the hole
// exceeds the gap, so only the limit of one joins the ranges, and adding the gap to the last end
// would overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, RangesToRequest,
    testing::Values(CoalesceCase{"none", {}, 10, File, 8, {}},
                    CoalesceCase{"apart", {{500, 600}, {100, 200}}, 10, File, 8, {{100, 200}, {500, 600}}},
                    CoalesceCase{"near", {{100, 200}, {210, 300}, {311, 400}}, 10, File, 8, {{100, 300}, {311, 400}}},
                    CoalesceCase{"overlapping and inside", {{100, 300}, {150, 200}, {250, 400}}, 0, File, 8, {{100, 400}}},
                    CoalesceCase{"touching", {{100, 200}, {200, 300}}, 0, File, 8, {{100, 300}}},
                    CoalesceCase{"clipped", {{0, 50}, {40, 120}, {900, 5000}, {2000, 3000}}, 0, {100, 1000}, 8,
                                 {{100, 120}, {900, 1000}}},
                    CoalesceCase{"empty dropped", {{300, 300}, {400, 350}}, 10, File, 8, {}},
                    CoalesceCase{"too many", {{0, 10}, {20, 30}, {60, 70}, {200, 210}}, 0, File, 2, {{0, 70}, {200, 210}}},
                    CoalesceCase{"one at most", {{0, 10}, {990, 1000}}, 0, File, 1, {{0, 1000}}},
                    CoalesceCase{"far apart in a huge file", {{0, 1}, {UINT64_MAX - 1, UINT64_MAX}}, UINT64_MAX / 2,
                                 {0, UINT64_MAX}, 1, {{0, UINT64_MAX}}}),
    [](const testing::TestParamInfo<CoalesceCase> &caseInfo) {
        // gtest names take no blanks, so "too many" becomes "too_many". The cast is needed because
        // isalnum is undefined for negative char values.
        std::string name;
        for (const char c : caseInfo.param.name)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

} // namespace
