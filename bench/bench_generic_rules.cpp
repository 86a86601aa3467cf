// Mean time of one pass of the generic page rules over a 1 MiB page of no known site:
// a long blog page whose player sits at its end (every rule has to look before the
// last one finds it), and the same page without a player (nothing found).
#include "core/GenericPageRules.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

constexpr std::size_t PageSize = 1024 * 1024;
constexpr int Passes = 1000;

std::string BuildPage(bool withPlayer)
{
    const std::string head =
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        "<title>Bench trip &ndash; a long blog</title>\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta property=\"og:title\" content=\"Bench trip\">\n"
        "<meta property=\"og:image\" content=\"/img/cover.jpg\">\n"
        "<link rel=\"stylesheet\" href=\"/css/site.css\">\n"
        "<script src=\"/js/site.js\" defer></script></head><body>\n";
    const std::string filler =
        "<div class=\"comment\" id=\"c1024\"><a href=\"/user/someone\" title=\"Someone\">"
        "<img src=\"/avatars/someone.png\" width=\"32\" height=\"32\" alt=\"\"></a>"
        "<p>Lovely pictures &amp; a great story, thanks for sharing!</p>"
        "<span class=\"date\">2 days ago</span></div>\n";
    const std::string player =
        "<video controls poster=\"/img/fjord.jpg\">"
        "<source src=\"/media/fjord-480.mp4\" type=\"video/mp4\" size=\"480\">"
        "<source src=\"/media/fjord-720.mp4\" type=\"video/mp4\" size=\"720\">"
        "<source src=\"/media/fjord-1080.mp4\" type=\"video/mp4\" size=\"1080\"></video>\n";
    const std::string tail = (withPlayer ? player : std::string()) + "</body></html>";
    std::string page = head;
    while (page.size() + filler.size() + player.size() + tail.size() <= PageSize)
        page += filler;
    page += tail;
    return page;
}

// Microseconds per pass, wall and processor time; false when the outcome is not the expected one.
bool Measure(const char *label, const std::string &page, RuleOutcome expected)
{
    const std::string pageUrl = "https://blog.example/2023/05/fjords.html";
    bool right = true;
    const std::clock_t cpuStart = std::clock();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Passes; ++i) {
        ResultSlots slots;
        right = ApplyGenericPageRules(pageUrl, page, true, 2, slots) == expected && right;
    }
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    // Processor time as well: on a busy machine the wall time also counts other processes.
    const double cpuMicros = 1e6 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    std::printf("%s: page %zu bytes, %d passes: %.1f us per pass (processor time %.1f us; goal under 1000 us)\n",
                label, page.size(), Passes, elapsed.count() / Passes, cpuMicros / Passes);
    return right;
}

} // namespace

int main()
{
    const bool found = Measure("player at the end", BuildPage(true), RuleOutcome::GoOn);
    const bool none = Measure("no player", BuildPage(false), RuleOutcome::EndOfAttempt);
    return found && none ? 0 : 1;
}
