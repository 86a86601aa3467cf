#pragma once

#include "core/ItemRanges.h"
#include "core/VideoList.h"

#include <cstddef>
#include <optional>
#include <vector>

// Which items of a list a job takes: those numbered, or the newest so many, else all.
struct ListChoice
{
    std::optional<std::vector<ItemRange>> items; // counted from 1
    std::optional<std::size_t> newest;
    bool listOnly = false; // tell the items, save none
    bool userPicks = false; // the user picks them from the whole list (a pick list)
};

// The positions of the items the choice takes, in list order.
std::vector<std::size_t> ChosenItems(const std::vector<VideoListItem> &items, const ListChoice &choice);
