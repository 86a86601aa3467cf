// Mean time to read a feed of 5,000 items into a list: a Media RSS feed whose items each
// offer three renditions, a guid, a date and a title, as a video site publishes it. The
// goal is a small part of the second in which a list's pick list should show.
#include "BenchFeed.h"
#include "core/VideoList.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

constexpr std::size_t Items = 5000;
constexpr int Passes = 20;

} // namespace

int main()
{
    const std::string feed = BenchFeed(Items);
    bool right = true;
    const std::clock_t cpuStart = std::clock();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Passes; ++i) {
        const VideoList list = FindVideoList(feed, "https://shows.example/feed.xml", 2);
        right = list.items.size() == Items && !list.cut && list.items.back().address.ends_with("-720.mp4") && right;
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    // Processor time as well: on a busy machine the wall time also counts other processes.
    const double cpuMillis = 1e3 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    std::printf("feed of %zu items, %zu bytes, %d passes: %.1f ms per pass (processor time %.1f ms; goal under "
                "100 ms)\n",
                Items, feed.size(), Passes, elapsed.count() / Passes, cpuMillis / Passes);
    return right ? 0 : 1;
}
