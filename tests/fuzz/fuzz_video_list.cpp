// Pages and feeds from the network, read as lists: any bytes must read without a crash;
// a list that could not be read holds nothing; no list holds more than the bound, every
// address is an absolute web address other than the list's own, every identity comes
// once, every date is in the one UTC form. The same bytes as a date and as item ranges.

#include "FuzzCheck.h"
#include "core/FeedDate.h"
#include "core/ItemRanges.h"
#include "core/VideoList.h"
#include "core/WebAddress.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

namespace {

constexpr std::string_view ListUrl = "https://list.example/a/feed.xml";

bool IsUtcForm(std::string_view date)
{
    return date.empty() || (date.size() == 20 && date[4] == '-' && date[10] == 'T' && date.back() == 'Z');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const VideoList list = FindVideoList(text, ListUrl, static_cast<int>(size % 5));
    FUZZ_CHECK(list.failure.empty() || (list.items.empty() && list.feedAddress.empty()));
    FUZZ_CHECK(list.items.size() <= MaxListItems);
    FUZZ_CHECK(list.feedAddress.empty() || IsWebAddress(list.feedAddress));
    std::set<std::string_view> identities;
    for (const VideoListItem &item : list.items) {
        FUZZ_CHECK(IsWebAddress(item.address));
        FUZZ_CHECK(item.address.substr(0, item.address.find('#')) != ListUrl);
        FUZZ_CHECK(!item.identity.empty() && identities.insert(item.identity).second);
        FUZZ_CHECK(IsUtcForm(item.date));
    }
    FUZZ_CHECK(IsUtcForm(UtcDate(text)));
    if (const auto ranges = ParseItemRanges(text))
        for (const ItemRange &range : *ranges)
            FUZZ_CHECK(range.first >= 1 && range.first <= range.last && range.last <= MaxListItems);
    return 0;
}
