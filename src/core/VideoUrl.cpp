#include "core/VideoUrl.h"

#include "core/AsciiText.h"
#include "core/SiteConstants.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr auto npos = std::string_view::npos;
constexpr std::string_view IdSeparator = "%2C";
constexpr std::string_view IdsParameter = "video_ids=";
constexpr std::string_view IndexParameter = "index=";

std::string Joined(std::string_view a, std::string_view b)
{
    std::string result(a);
    result += b;
    return result;
}

std::string CanonicalWatchUrl(std::string_view idText)
{
    return Joined(YouTubeOrigin, "/watch?v=") + std::string(idText);
}

// The ids of a list address: the text after "video_ids=" up to the next "&", split at
// every separator, which counts in either letter case here.
std::vector<std::string_view> ListedIds(std::string_view address)
{
    std::vector<std::string_view> ids;
    const auto at = FindNoCase(address, IdsParameter);
    if (at == npos)
        return ids;
    std::string_view list = address.substr(at + IdsParameter.size());
    list = list.substr(0, list.find('&'));
    for (;;) {
        const auto separator = FindNoCase(list, IdSeparator);
        ids.push_back(list.substr(0, separator));
        if (separator == npos)
            return ids;
        list.remove_prefix(separator + IdSeparator.size());
    }
}

// The index text read as a count of ids to skip; nothing when it is not a number.
// A count too large to hold still means "past the end".
std::optional<std::int64_t> SkipCount(std::string_view text)
{
    std::int64_t value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (stop != end || text.empty())
        return std::nullopt;
    if (error == std::errc::result_out_of_range && text.front() != '-')
        return std::numeric_limits<std::int64_t>::max();
    if (error != std::errc())
        return std::nullopt;
    return value;
}

// The one id a list address names. With "index=" the index (read up to the next "&",
// or to the end when it is the last parameter) skips that many ids and stops at the
// last one; an index of zero, below zero or not a number picks the first id. Ids are
// counted within the list itself, so the result is always one id of it (or nothing
// when the address lists no ids).
std::string_view IndexedId(std::string_view address, std::size_t indexAt)
{
    const std::vector<std::string_view> ids = ListedIds(address);
    if (ids.empty())
        return {};
    std::string_view indexText = address.substr(indexAt + IndexParameter.size());
    indexText = indexText.substr(0, indexText.find('&'));
    const std::int64_t skip = std::max<std::int64_t>(SkipCount(indexText).value_or(0), 0);
    const auto last = static_cast<std::int64_t>(ids.size() - 1);
    return ids[static_cast<std::size_t>(std::min(skip, last))];
}

// Without an index: the text after "video_ids=" up to the first "%2C" written in
// capitals, or all of it, parameters included.
std::string_view FirstListedText(std::string_view address)
{
    const auto at = FindNoCase(address, IdsParameter);
    if (at == npos)
        return {};
    const std::string_view rest = address.substr(at + IdsParameter.size());
    return rest.substr(0, rest.find(IdSeparator));
}

std::string NormalizeListUrl(std::string_view address)
{
    if (const auto indexAt = FindNoCase(address, IndexParameter); indexAt != npos)
        return CanonicalWatchUrl(IndexedId(address, indexAt));
    return CanonicalWatchUrl(FirstListedText(address));
}

// Whatever stands between "/watch" and the first "v=" is dropped.
std::string NormalizeWatchUrl(std::string_view address, std::size_t watchEnd)
{
    const auto videoAt = FindNoCase(address, "v=");
    if (videoAt == npos)
        return std::string(address);
    return Joined(address.substr(0, watchEnd), "?") + std::string(address.substr(videoAt));
}

} // namespace

bool IsSupportedVideoUrl(std::string_view address)
{
    if (ContainsNoCase(address, YouTubeDomain) || ContainsNoCase(address, MetacafeDomain))
        return ContainsNoCase(address, "watch");
    return ContainsNoCase(address, GoogleDomain);
}

std::string NormalizeVideoUrl(std::string_view address)
{
    if (!ContainsNoCase(address, YouTubeDomain) || ContainsNoCase(address, "watch?v="))
        return std::string(address);
    if (ContainsNoCase(address, Joined(YouTubeDomain, "/watch_videos")))
        return NormalizeListUrl(address);
    const std::string watchPath = Joined(YouTubeDomain, "/watch");
    if (const auto watchAt = FindNoCase(address, watchPath); watchAt != npos)
        return NormalizeWatchUrl(address, watchAt + watchPath.size());
    return std::string(address);
}
