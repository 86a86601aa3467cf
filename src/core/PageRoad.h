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

// What is told of a page of any other site that offers no media file, before its address.
inline constexpr std::string_view NoVideoFoundOn = "No video found on ";

// The cookie a media request of the road carries.
std::string MediaRequestCookie(PageRoad road, const std::string &visitorCookie);
