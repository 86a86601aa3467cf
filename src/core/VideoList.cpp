/*
 * Chooses between the feed reader and the page reader, which fill a VideoListBuilder that then
 * hands over the finished list. It also picks the newest items of such a list.
 */
#include "core/VideoList.h"

#include "core/FeedVideoList.h"
#include "core/GenericPageRules.h"
#include "core/PageVideoList.h"
#include "core/VideoListBuilder.h"

#include <algorithm>
#include <numeric>

VideoList FindVideoList(std::string_view text, std::string_view address, int quality)
{
    if (text.size() > MaxListText) {
        VideoList refused;
        refused.failure = ListTooLarge;
        return refused;
    }
    if (IsFeedText(text)) {
        // A feed's references resolve against its own address, while a page's base is worked out
        // from its text as well.
        VideoListBuilder builder(address, address);
        ReadFeedList(text, quality, builder);
        return builder.Take();
    }
    VideoListBuilder builder(address, PageBaseAddress(address, text));
    ReadPageList(address, text, quality, builder);
    return builder.Take();
}

std::vector<std::size_t> NewestItems(const std::vector<VideoListItem> &items, std::size_t count)
{
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The UTC form sorts as text; an empty date sorts below every other.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return items[a].date > items[b].date; });
    order.resize(std::min(count, order.size()));
    // Back from date order to list order: dates oldest, newest, middle with a count of 2 give
    // positions 1 and 2.
    std::sort(order.begin(), order.end());
    return order;
}
