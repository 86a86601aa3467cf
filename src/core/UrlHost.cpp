#include "core/UrlHost.h"

#include "core/AsciiText.h"
#include "core/CurlUrl.h"

#include <curl/curl.h>

namespace {

// What libcurl passes to its URL parser for CURLOPT_URL.
constexpr unsigned int TransferUrlFlags = CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME;

std::string Part(CURLU *handle, CURLUPart part, unsigned int flags = 0)
{
    return CurlUrlPart(handle, part, flags).value_or(std::string());
}

} // namespace

std::optional<UrlParts> ParseUrl(std::string_view url)
{
    const CurlUrl handle = ParseCurlUrl(url, TransferUrlFlags);
    if (!handle)
        return std::nullopt;
    // libcurl takes the normalised address back before it reads the parts, and that step
    // can change them (a '%' in the host becomes "%25"): the same here.
    if (Part(handle.get(), CURLUPART_URL).empty())
        return std::nullopt;
    UrlParts parts;
    parts.scheme = AsciiLower(Part(handle.get(), CURLUPART_SCHEME, CURLU_DEFAULT_SCHEME));
    parts.host = Part(handle.get(), CURLUPART_HOST);
    parts.port = Part(handle.get(), CURLUPART_PORT);
    parts.path = Part(handle.get(), CURLUPART_PATH);
    if (parts.path.empty())
        parts.path.push_back('/');
    if (parts.host.empty())
        return std::nullopt;
    return parts;
}

std::string HostOf(std::string_view url)
{
    const std::optional<UrlParts> parts = ParseUrl(url);
    return parts ? parts->host : std::string();
}

bool IsWithinDomain(std::string_view url, std::string_view domain)
{
    const std::string host = HostOf(url);
    if (domain.empty() || !EndsWithNoCase(host, domain))
        return false;
    return host.size() == domain.size() || host[host.size() - domain.size() - 1] == '.';
}
