// Mean time to read a feed of 5,000 items into a list: a Media RSS feed whose items each
// offer three renditions, a guid, a date and a title, as a video site publishes it. The
// goal is a small part of the second in which a list's pick list should show.
#include "core/VideoList.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

constexpr std::size_t Items = 5000;
constexpr int Passes = 20;

std::string BuildFeed()
{
    std::string feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\">\n"
                       "<channel><title>Bench channel</title><link>https://shows.example/</link>\n";
    for (std::size_t i = 0; i < Items; ++i) {
        const std::string n = std::to_string(i);
        feed += "<item><title>Episode " + n + ": a walk along the water &amp; back</title>"
                "<link>https://shows.example/episodes/" + n + ".html</link>"
                "<guid isPermaLink=\"false\">shows.example/episode/" + n + "</guid>"
                "<pubDate>Wed, 01 May 2024 10:30:00 +0200</pubDate>"
                "<description>Another day by the water, filmed in three qualities.</description>"
                "<media:group>"
                "<media:content url=\"https://cdn.example/e/" + n + "-360.mp4\" type=\"video/mp4\" height=\"360\"/>"
                "<media:content url=\"https://cdn.example/e/" + n + "-720.mp4\" type=\"video/mp4\" height=\"720\"/>"
                "<media:content url=\"https://cdn.example/e/" + n + "-1080.mp4\" type=\"video/mp4\" height=\"1080\"/>"
                "<media:thumbnail url=\"https://cdn.example/e/" + n + ".jpg\"/></media:group></item>\n";
    }
    return feed + "</channel></rss>\n";
}

} // namespace

int main()
{
    const std::string feed = BuildFeed();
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
