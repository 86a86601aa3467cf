#pragma once

// A Media RSS feed of the given number of items, as a video site publishes it: each item
// with a title, a page, a guid, a date and three renditions.

#include <cstddef>
#include <string>

inline std::string BenchFeed(std::size_t items)
{
    std::string feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\">\n"
                       "<channel><title>Bench channel</title><link>https://shows.example/</link>\n";
    for (std::size_t i = 0; i < items; ++i) {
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
