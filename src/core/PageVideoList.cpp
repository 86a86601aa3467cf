#include "core/PageVideoList.h"

#include "core/AsciiText.h"
#include "core/GenericPageRules.h"
#include "core/HtmlTags.h"
#include "core/JsonLdVideos.h"
#include "core/VideoListBuilder.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

bool HasToken(std::string_view list, std::string_view token)
{
    std::size_t from = 0;
    while (from < list.size()) {
        const std::size_t end = std::min(list.find_first_of(" \t\r\n\f", from), list.size());
        if (EqualsNoCase(list.substr(from, end - from), token))
            return true;
        from = end + 1;
    }
    return false;
}

bool IsFeedType(std::string_view type)
{
    type = TrimControls(type.substr(0, type.find(';')));
    return EqualsNoCase(type, "application/rss+xml") || EqualsNoCase(type, "application/atom+xml");
}

std::optional<std::string> FeedReference(std::string_view page)
{
    for (auto link = FindStartTag(page, "link"); link; link = FindStartTag(page, "link", link->end)) {
        if (!HasToken(link->Attribute("rel").value_or(""), "alternate") || !IsFeedType(link->Attribute("type").value_or("")))
            continue;
        if (std::optional<std::string> href = link->Attribute("href"))
            return href;
    }
    return std::nullopt;
}

VideoListItem VideoItem(JsonLdVideo video)
{
    return {std::move(video.contentUrl), true, std::move(video.name), std::move(video.uploadDate), {}};
}

// Adds every item until the list is full.
void AddAll(std::vector<VideoListItem> items, VideoListBuilder &builder)
{
    for (VideoListItem &item : items)
        if (!builder.Add(std::move(item)))
            return;
}

} // namespace

void ReadPageList(std::string_view pageUrl, std::string_view page, int quality, VideoListBuilder &builder)
{
    if (const std::optional<std::string> feed = FeedReference(page))
        builder.SetFeedAddress(*feed);
    // One more than a list may hold, so the builder sees that there were more.
    JsonLdContent jsonLd = JsonLdOfPage(page, MaxListItems + 1);
    builder.SetTitle(!jsonLd.listName.empty() ? std::move(jsonLd.listName) : PageTitle(page));
    std::vector<VideoListItem> items;
    if (!jsonLd.listItems.empty()) {
        for (JsonLdListItem &entry : jsonLd.listItems) {
            if (!entry.video) {
                items.push_back({std::move(entry.url), false, std::move(entry.name), std::move(entry.date), {}});
                continue;
            }
            VideoListItem item = VideoItem(std::move(*entry.video));
            if (!entry.name.empty())
                item.title = std::move(entry.name);
            if (!entry.date.empty())
                item.date = std::move(entry.date);
            items.push_back(std::move(item));
        }
        if (jsonLd.listItemsCut)
            builder.MarkCut();
    } else if (jsonLd.videos.size() >= 2) {
        for (JsonLdVideo &video : jsonLd.videos)
            items.push_back(VideoItem(std::move(video)));
        if (jsonLd.videosCut)
            builder.MarkCut();
    } else if (std::vector<std::string> videos = VideoElementAddresses(pageUrl, page, quality, MaxListItems + 1);
               videos.size() >= 2) {
        for (std::string &address : videos)
            items.push_back({std::move(address), true, {}, {}, {}});
    }
    AddAll(std::move(items), builder);
}
