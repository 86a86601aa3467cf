#include "core/RangePlan.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

// Runs connections until the file is complete, each taking chunk bytes per turn.
void FetchAll(RangePlan &plan, int connections, std::uint64_t chunk)
{
    std::vector<int> running;
    for (int i = 0; i < connections; ++i) {
        if (const std::optional<int> id = plan.Assign())
            running.push_back(*id);
    }
    for (int turns = 0; !plan.IsComplete() && turns < 1'000'000; ++turns) {
        for (int &id : running) {
            plan.Advance(id, chunk);
            if (plan.Part(id).Size() == 0) {
                plan.Release(id);
                id = plan.Assign().value_or(-1);
            }
        }
        std::erase(running, -1);
    }
}

} // namespace

TEST(RangePlan, ConnectionsSplitTheFileAndStayBusyToTheEnd)
{
    RangePlan plan(64 * MiB);
    std::vector<int> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(plan.Assign().value());
    std::vector<ByteRange> parts;
    for (const int id : ids)
        parts.push_back(plan.Part(id));
    // The first takes it all, each next one the back half of the largest.
    EXPECT_EQ(parts[0], (ByteRange{0, 16 * MiB}));
    EXPECT_EQ(parts[1], (ByteRange{32 * MiB, 48 * MiB}));
    EXPECT_EQ(parts[2], (ByteRange{16 * MiB, 32 * MiB}));
    EXPECT_EQ(parts[3], (ByteRange{48 * MiB, 64 * MiB}));
    EXPECT_EQ(plan.Running(), 4);
}

TEST(RangePlan, AFinishedConnectionStealsHalfOfTheLargestRest)
{
    RangePlan plan(16 * MiB);
    const int slow = plan.Assign().value();
    const int fast = plan.Assign().value();
    EXPECT_EQ(plan.Advance(fast, 8 * MiB), 8 * MiB);
    plan.Release(fast);
    plan.Advance(slow, 2 * MiB);
    const int stealer = plan.Assign().value();
    EXPECT_EQ(plan.Part(slow), (ByteRange{2 * MiB, 5 * MiB}));
    EXPECT_EQ(plan.Part(stealer), (ByteRange{5 * MiB, 8 * MiB}));
    // Bytes the slow one still receives past its new end are not taken.
    EXPECT_EQ(plan.Advance(slow, 4 * MiB), 3 * MiB);
    EXPECT_EQ(plan.DoneBytes(), 13 * MiB);
}

TEST(RangePlan, NothingIsSplitBelowTheSmallestPart)
{
    RangePlan plan(2 * MiB - 1);
    ASSERT_TRUE(plan.Assign());
    EXPECT_FALSE(plan.Assign());
    RangePlan tiny(10);
    ASSERT_TRUE(tiny.Assign(1));
    EXPECT_TRUE(tiny.Assign(1));
}

TEST(RangePlan, ADroppedPartLeavesItsRestToTheNextConnection)
{
    RangePlan plan(4 * MiB);
    const int first = plan.Assign().value();
    plan.Advance(first, MiB);
    plan.Release(first);
    EXPECT_EQ(plan.Part(plan.Assign().value()), (ByteRange{MiB, 4 * MiB}));
}

TEST(RangePlan, ResumedFileFetchesOnlyTheGaps)
{
    RangePlan plan(10 * MiB, {{6 * MiB, 8 * MiB}, {0, 2 * MiB}, {MiB, 3 * MiB}, {9 * MiB, 20 * MiB}});
    EXPECT_EQ(plan.Done(), (std::vector<ByteRange>{{0, 3 * MiB}, {6 * MiB, 8 * MiB}, {9 * MiB, 10 * MiB}}));
    EXPECT_EQ(plan.DoneBytes(), 6 * MiB);
    EXPECT_EQ(plan.Part(plan.Assign().value()), (ByteRange{3 * MiB, 6 * MiB}));
    EXPECT_EQ(plan.Part(plan.Assign().value()), (ByteRange{8 * MiB, 9 * MiB}));
}

struct PlanRun
{
    std::uint64_t total;
    int connections;
    std::uint64_t chunk;
};

class RangePlanRuns : public testing::TestWithParam<PlanRun>
{
};

TEST_P(RangePlanRuns, EveryByteIsFetchedOnce)
{
    const PlanRun run = GetParam();
    RangePlan plan(run.total);
    FetchAll(plan, run.connections, run.chunk);
    EXPECT_TRUE(plan.IsComplete());
    EXPECT_EQ(plan.Done(), (std::vector<ByteRange>{ByteRange{0, run.total}}));
    EXPECT_EQ(plan.Running(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RangePlanRuns,
                         testing::Values(PlanRun{1, 4, 1}, PlanRun{16 * MiB, 1, 300'000}, PlanRun{16 * MiB, 4, 512 * 1024},
                                         PlanRun{100 * MiB + 7, 8, 999'999}, PlanRun{3 * MiB, 16, 64 * 1024}));
