#include "core/BrowserContext.h"

#include "core/AsciiText.h"
#include "core/UrlHost.h"

#include <algorithm>
#include <optional>

namespace {

bool DomainMatches(const BrowserCookie &cookie, std::string_view host)
{
    std::string_view domain = cookie.domain;
    const bool leadingDot = domain.starts_with('.');
    if (leadingDot)
        domain.remove_prefix(1);
    if (domain.empty())
        return false;
    if (EqualsNoCase(host, domain))
        return true;
    if (cookie.hostOnly || host.size() <= domain.size())
        return false;
    return host[host.size() - domain.size() - 1] == '.' && EqualsNoCase(host.substr(host.size() - domain.size()), domain);
}

bool PathMatches(std::string_view cookiePath, std::string_view path)
{
    if (!path.starts_with(cookiePath))
        return false;
    return path.size() == cookiePath.size() || cookiePath.ends_with('/') || path[cookiePath.size()] == '/';
}

} // namespace

std::string BrowserCookieHeader(const BrowserContext &context, std::string_view url)
{
    const std::optional<UrlParts> parts = ParseUrl(url);
    if (!parts)
        return {};
    std::string header;
    for (const BrowserCookie &cookie : context.cookies) {
        if (!IsSendableCookie(cookie) || !DomainMatches(cookie, parts->host) || !PathMatches(cookie.path, parts->path)
            || (cookie.secure && parts->scheme != "https"))
            continue;
        if (!header.empty())
            header.append("; ");
        header.append(cookie.name).append(1, '=').append(cookie.value);
    }
    return header;
}

bool IsHeaderText(std::string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

bool IsSendableCookie(const BrowserCookie &cookie)
{
    return !cookie.name.empty() && IsHeaderText(cookie.name) && IsHeaderText(cookie.value)
        && cookie.name.find_first_of("=; \t") == std::string::npos && cookie.value.find(';') == std::string::npos
        && !cookie.domain.empty() && IsHeaderText(cookie.domain) && cookie.path.starts_with('/');
}
