/*
 * Turns a user's text of item numbers into ranges and tests a number against them. The ranges keep
 * the order written, and overlaps or repeats stay, since membership needs neither sorting nor
 * merging.
 */
#include "core/ItemRanges.h"

#include "core/AsciiText.h"
#include "core/VideoList.h"

#include <algorithm>

namespace {

std::optional<std::size_t> ItemNumber(std::string_view text)
{
    const std::optional<std::uint64_t> number = ParseUnsigned(TrimControls(text));
    if (!number || *number == 0 || *number > MaxListItems)
        return std::nullopt;
    return static_cast<std::size_t>(*number);
}

} // namespace

std::optional<std::vector<ItemRange>> ParseItemRanges(std::string_view text)
{
    std::vector<ItemRange> ranges;
    // Each turn takes one comma-separated part: "1-5,8" gives {1, 5}, then {8, 8}, since a part
    // without a dash is its own first and last. One bad part refuses the whole text.
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        const std::size_t dash = part.find('-');
        const std::optional<std::size_t> first = ItemNumber(part.substr(0, dash));
        const std::optional<std::size_t> last = dash == std::string_view::npos ? first : ItemNumber(part.substr(dash + 1));
        if (!first || !last || *last < *first)
            return std::nullopt;
        ranges.push_back({*first, *last});
        if (comma == std::string_view::npos)
            return ranges;
        text.remove_prefix(comma + 1);
    }
}

bool InItemRanges(std::span<const ItemRange> ranges, std::size_t number)
{
    return std::any_of(ranges.begin(), ranges.end(),
                       [number](const ItemRange &range) { return number >= range.first && number <= range.last; });
}
