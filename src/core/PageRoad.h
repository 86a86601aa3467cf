#pragma once

#include <string>
#include <string_view>

// The road a page address takes: one of the three sites with rules of their own, or any
// other web page. It decides how the page's media file is named and requested.
enum class PageRoad {
    Site,    // names keep the quality's extension; requests carry the visitor cookie to the site
    AnyPage, // names keep the extension they were given; requests carry no visitor cookie
};

PageRoad RoadOf(std::string_view pageUrl);

// How a page of any other site and its media introduce themselves: as a browser of
// today does. The sites' road keeps the agents of the clients it was written for.
inline constexpr const char *TodaysBrowserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0.0.0 Safari/537.36";

// What is told of a page of any other site that offers no media file, before its address.
inline constexpr std::string_view NoVideoFoundOn = "No video found on ";

// The cookie a media request of the road carries.
std::string MediaRequestCookie(PageRoad road, const std::string &visitorCookie);
