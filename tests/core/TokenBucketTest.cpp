#include "core/TokenBucket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>

namespace {

class StepClock final : public TickClock
{
public:
    std::uint32_t TickCount() const override { return now; }
    std::uint32_t now = 0xFFFFF000u; // wraps during the runs
};

TEST(TokenBucket, WithoutRateEverythingPasses)
{
    StepClock clock;
    TokenBucket bucket(clock);
    EXPECT_TRUE(bucket.Take(std::size_t{1} << 30));
    EXPECT_TRUE(bucket.Take(std::size_t{1} << 30));
    EXPECT_EQ(bucket.WaitMs(), 0u);
}

TEST(TokenBucket, AChunkLeavesDebtThatTimePaysOff)
{
    StepClock clock;
    TokenBucket bucket(clock);
    bucket.SetRate(1000);
    EXPECT_TRUE(bucket.Take(500)); // starts empty, not in debt
    EXPECT_FALSE(bucket.Take(1));
    EXPECT_EQ(bucket.WaitMs(), 500u);
    clock.now += 499;
    EXPECT_FALSE(bucket.Take(1));
    EXPECT_EQ(bucket.WaitMs(), 1u);
    clock.now += 1;
    EXPECT_TRUE(bucket.Take(1));
}

TEST(TokenBucket, AQuietSpellStoresAQuarterSecondAtMost)
{
    StepClock clock;
    TokenBucket bucket(clock);
    bucket.SetRate(4000);
    clock.now += 60000;
    EXPECT_TRUE(bucket.Take(1000));  // the quarter second's worth
    EXPECT_TRUE(bucket.Take(1));     // not in debt yet: passes, and is owed
    EXPECT_FALSE(bucket.Take(1));
}

TEST(TokenBucket, ZeroLiftsTheLimitAtOnce)
{
    StepClock clock;
    TokenBucket bucket(clock);
    bucket.SetRate(10);
    EXPECT_TRUE(bucket.Take(1000));
    EXPECT_FALSE(bucket.Take(1));
    bucket.SetRate(0);
    EXPECT_TRUE(bucket.Take(1));
}

// Transfers that each ask as soon as the bucket lets them (chunk size, transfers, rate):
// over ten seconds the sum keeps to the rate within one chunk per transfer, and no second
// passes more than the rate plus the quarter second and one chunk.
using DrawCase = std::tuple<std::size_t, int, std::int64_t>;

class TokenBucketDraws : public testing::TestWithParam<DrawCase>
{
};

TEST_P(TokenBucketDraws, SumKeepsToTheRate)
{
    const auto [chunk, transfers, rate] = GetParam();
    StepClock clock;
    TokenBucket bucket(clock);
    bucket.SetRate(rate);
    std::int64_t total = 0;
    std::int64_t thisSecond = 0;
    std::int64_t mostInASecond = 0;
    for (int ms = 1; ms <= 10000; ++ms) {
        for (int transfer = 0; transfer < transfers; ++transfer) {
            if (bucket.Take(chunk)) {
                total += static_cast<std::int64_t>(chunk);
                thisSecond += static_cast<std::int64_t>(chunk);
            }
        }
        if (ms % 1000 == 0) {
            mostInASecond = std::max(mostInASecond, thisSecond);
            thisSecond = 0;
        }
        ++clock.now;
    }
    const std::int64_t slack = static_cast<std::int64_t>(chunk) * transfers;
    EXPECT_LE(total, rate * 10 + slack);
    EXPECT_GE(total, rate * 10 - slack);
    EXPECT_LE(mostInASecond, rate + rate / 4 + static_cast<std::int64_t>(chunk));
}

INSTANTIATE_TEST_SUITE_P(Loads, TokenBucketDraws, testing::Values(
    DrawCase{16384, 1, 4 * 1024 * 1024},
    DrawCase{16384, 4, 4 * 1024 * 1024},
    DrawCase{16384, 40, 4 * 1024 * 1024},
    DrawCase{524288, 3, 4 * 1024 * 1024},
    DrawCase{1000, 40, 100000},
    DrawCase{3, 1, 7}));

} // namespace
