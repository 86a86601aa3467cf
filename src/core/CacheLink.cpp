#include "core/CacheLink.h"

#include "core/AsciiText.h"

#include <algorithm>

namespace {

bool IsVideoIdChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

} // namespace

std::string BuildCacheFileRequest(std::string_view host, std::string_view path)
{
    std::string request = "GET ";
    if (!path.starts_with('/'))
        request += '/';
    request.append(path);
    request.append("   HTTP/1.0\r\nHost: ");
    request.append(host);
    request.append("\r\n\r\n");
    return request;
}

std::string CacheFilePath(std::string_view videoId)
{
    return "/get_video?asv=&video_id=" + std::string(videoId);
}

std::optional<std::string> VideoIdFromPageUrl(std::string_view normalisedPageUrl)
{
    const auto pos = FindNoCase(normalisedPageUrl, "v=");
    if (pos == std::string_view::npos)
        return std::nullopt;
    std::string_view id = normalisedPageUrl.substr(pos + 2);
    id = id.substr(0, id.find_first_of("&#"));
    if (id.empty() || !std::all_of(id.begin(), id.end(), IsVideoIdChar))
        return std::nullopt;
    return std::string(id);
}
