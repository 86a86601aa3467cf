#pragma once

#include <string_view>

class VideoListBuilder;

// The videos a web page lists, into the builder: the ListItems of its schema.org
// ItemLists (each the page it names, or the VideoObject it embeds), else its JSON-LD
// VideoObjects when it has several, else its <video> elements when it has several (quality
// picks among each one's sources). The list takes the ItemList's name, else the page's
// title, and the feed of the first <link rel="alternate"> of an RSS or Atom type.
void ReadPageList(std::string_view pageUrl, std::string_view page, int quality, VideoListBuilder &builder);
