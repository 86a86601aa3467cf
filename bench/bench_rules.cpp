// Mean time of one pass of the YouTube rules over a 1 MiB watch page whose markers all
// sit near the end, as they do while a long page is still loading.
#include "core/ExtractionRules.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

constexpr std::size_t PageSize = 1024 * 1024;
constexpr int Passes = 1000;

std::string BuildPage()
{
    const std::string filler =
        "<div class=\"related-item\"><a href=\"/watch?v=x1Y2z3\" title=\"Another Clip\">"
        "<img src=\"http://i.example.test/vi/x1Y2z3/default.jpg\" width=\"120\"></a>"
        "<span class=\"views\">1,024 views</span></div>\n";
    const std::string tail =
        "<meta name=\"title\" content=\"Bench clip\">\n"
        "<script>var fmt = \"itag=37 itag=22 itag=18\"; var map = \""
        "37|http:\\/\\/v37.example.test\\/videoplayback?id=1&sig=abc,"
        "22|http:\\/\\/v22.example.test\\/videoplayback?id=1&sig=abc,"
        "18|http:\\/\\/v18.example.test\\/videoplayback?id=1&sig=abc\";\n"
        "var flags = {\"IS_HD_AVAILABLE\": true};</script>\n"
        "<title>YouTube - Bench clip </title></body></html>";
    std::string page = "<html><head></head><body>\n";
    while (page.size() + filler.size() + tail.size() <= PageSize)
        page += filler;
    page += tail;
    return page;
}

} // namespace

int main()
{
    const std::string page = BuildPage();
    const std::string pageUrl = "http://www.youtube.com/watch?v=bench";
    std::size_t found = 0;
    const std::clock_t cpuStart = std::clock();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Passes; ++i) {
        ResultSlots slots;
        if (ApplyYouTubeRules(pageUrl, page, 3, slots) == RuleOutcome::GoOn)
            found += slots.DownloadUrl.size();
    }
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    // Processor time as well: on a busy machine the wall time also counts other processes.
    const double cpuMicros = 1e6 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    std::printf("page %zu bytes, %d passes: %.1f us per pass (processor time %.1f us; goal under 1000 us)\n", page.size(), Passes,
                elapsed.count() / Passes, cpuMicros / Passes);
    return found == 0 ? 1 : 0;
}
