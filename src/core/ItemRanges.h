#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// Which items of a list to take, as a user writes it: "1-5,8".

// Item numbers counted from 1, both ends included.
struct ItemRange
{
    std::size_t first = 0;
    std::size_t last = 0;
};

// Numbers and ranges of numbers from 1 to MaxListItems, separated by commas, blanks
// around each allowed. Nothing when the text is anything else: an empty part, 0, a
// number past the list's bound, a range that runs backwards.
std::optional<std::vector<ItemRange>> ParseItemRanges(std::string_view text);

// Whether item number (counted from 1) lies in one of the ranges.
bool InItemRanges(std::span<const ItemRange> ranges, std::size_t number);
