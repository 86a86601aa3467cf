#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Many videos behind one address: a page that lists them, or a feed.

// One video of a list.
struct VideoListItem
{
    std::string address; // absolute http(s)
    bool media = false;  // the media file or an HLS/DASH stream itself; else a page to resolve
    std::string title;   // empty when the list gives none
    std::string date;    // UTC, as UtcDate writes it; empty when none could be read
    std::string identity; // a feed's guid or Atom id, else the address: the same video on every run
};

struct VideoList
{
    std::string title;
    std::vector<VideoListItem> items;
    std::string feedAddress; // the feed a page names as its own; empty when none
    bool cut = false;        // the list held more than MaxListItems: only the first are taken
    std::string failure;     // why the text could not be read as a feed; empty when it could
};

constexpr std::size_t MaxListItems = 10000;
// A text larger than this is refused: no page snapshot is larger.
constexpr std::size_t MaxListText = 16 * 1024 * 1024;

inline constexpr std::string_view ListCutNote = "The list has more than 10,000 videos: only the first 10,000 are taken";
inline constexpr std::string_view ListTooLarge = "The list is larger than 16 MiB";
inline constexpr std::string_view FeedUnreadable = "The feed could not be read";
inline constexpr std::string_view FeedTooLarge = "The feed has too many elements";

// The videos a page or feed lists, the page or feed given by its text and its address
// (after redirects). A feed (RSS 2.0 with enclosures or Media RSS, Atom) gives its items;
// a page gives its schema.org ItemList, else its VideoObjects when it has several, else
// its <video> elements when it has several, and names its feed (<link rel="alternate">).
// quality picks among the renditions a feed item offers, as for stream variants.
// Addresses resolve against the base; only http(s) ones are kept, none that leads back
// to the list itself, one item per identity.
VideoList FindVideoList(std::string_view text, std::string_view address, int quality);

// The positions of the count newest items, in list order: by date, where an item without
// one is older than any with one, and of two alike the earlier in the list is the newer
// (feeds list their newest first).
std::vector<std::size_t> NewestItems(const std::vector<VideoListItem> &items, std::size_t count);
