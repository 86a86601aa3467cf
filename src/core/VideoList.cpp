#include "core/VideoList.h"

#include "core/FeedVideoList.h"
#include "core/GenericPageRules.h"
#include "core/PageVideoList.h"
#include "core/VideoListBuilder.h"

VideoList FindVideoList(std::string_view text, std::string_view address, int quality)
{
    if (text.size() > MaxListText) {
        VideoList refused;
        refused.failure = ListTooLarge;
        return refused;
    }
    if (IsFeedText(text)) {
        VideoListBuilder builder(address, address);
        ReadFeedList(text, quality, builder);
        return builder.Take();
    }
    VideoListBuilder builder(address, PageBaseAddress(address, text));
    ReadPageList(address, text, quality, builder);
    return builder.Take();
}
