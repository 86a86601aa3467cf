/*
 * Runs one table of ISO 8601 duration texts through ParseIsoDuration and compares the seconds it
 * returns. An empty optional in the table means the text must be refused.
 */
#include "core/IsoDuration.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct DurationCase
{
    std::string text;
    std::optional<double> seconds;
};

class IsoDuration : public testing::TestWithParam<DurationCase>
{
};

TEST_P(IsoDuration, InSeconds)
{
    const std::optional<double> seconds = ParseIsoDuration(GetParam().text);
    // This has to be an ASSERT: it ends the test on a mismatch, so the dereference of the expected
    // value below cannot hit an empty optional.
    ASSERT_EQ(seconds.has_value(), GetParam().seconds.has_value()) << GetParam().text;
    if (seconds) {
        EXPECT_DOUBLE_EQ(*seconds, *GetParam().seconds) << GetParam().text;
    }
}

// Days count 24 hours, so P1DT12H is 86400 + 43200 = 129600. Years and months have no fixed length
// and are refused unless they are zero, as in P0Y0M0DT0H3M30.000S. Units must come in order and
// once.
INSTANTIATE_TEST_SUITE_P(
    Table, IsoDuration,
    testing::Values(DurationCase{"PT10S", 10}, DurationCase{"PT1H2M3.5S", 3723.5}, DurationCase{"PT0H0M8.000S", 8},
                    DurationCase{" PT1M30.5S ", 90.5}, DurationCase{"P1DT12H", 129600}, DurationCase{"P2W", 1209600},
                    DurationCase{"P0Y0M0DT0H3M30.000S", 210}, DurationCase{"PT876600H", 3155760000.0},
                    DurationCase{"PT0S", 0}, DurationCase{"P1D", 86400}, DurationCase{"PT.5S", 0.5},
                    DurationCase{"P1Y", std::nullopt}, DurationCase{"P1M", std::nullopt}, DurationCase{"PT", std::nullopt},
                    DurationCase{"P", std::nullopt}, DurationCase{"", std::nullopt}, DurationCase{"-PT1S", std::nullopt},
                    DurationCase{"PT1S2M", std::nullopt}, DurationCase{"PT1H1H", std::nullopt},
                    DurationCase{"P1H", std::nullopt}, DurationCase{"PT1D", std::nullopt}, DurationCase{"PT1", std::nullopt},
                    DurationCase{"PT1.2.3S", std::nullopt}, DurationCase{"PTS", std::nullopt},
                    DurationCase{"PT1e3S", std::nullopt}, DurationCase{"PT1STT", std::nullopt},
                    DurationCase{"10", std::nullopt}));

} // namespace
