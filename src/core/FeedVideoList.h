#pragma once

#include <string_view>

class VideoListBuilder;

// Whether the text is a feed: its first element is an RSS <rss> or an Atom <feed>.
bool IsFeedText(std::string_view text);

// The items of an RSS 2.0 or Atom feed, into the builder: each item's media file (an
// RSS <enclosure>, Media RSS media:content alone or in a media:group, an Atom link
// rel="enclosure"; the one quality picks when there are several), else the page it links
// to; its title, its date, its guid or Atom id. A feed that cannot be read fails the list.
void ReadFeedList(std::string_view text, int quality, VideoListBuilder &builder);
