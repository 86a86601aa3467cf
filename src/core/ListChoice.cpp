/*
 * Turns a list choice into zero-based positions: a newest count overrides numbered ranges, and
 * with neither every item is taken.
 */
#include "core/ListChoice.h"

std::vector<std::size_t> ChosenItems(const std::vector<VideoListItem> &items, const ListChoice &choice)
{
    if (choice.newest)
        return NewestItems(items, *choice.newest);
    std::vector<std::size_t> chosen;
    for (std::size_t at = 0; at < items.size(); ++at) {
        if (!choice.items || InItemRanges(*choice.items, at + 1))
            chosen.push_back(at);
    }
    return chosen;
}
