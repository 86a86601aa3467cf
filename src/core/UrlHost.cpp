#include "core/UrlHost.h"

#include "core/AsciiText.h"

std::string HostOf(std::string_view url)
{
    const auto authorityStart = url.find("//");
    if (authorityStart == std::string_view::npos)
        return {};
    std::string_view authority = url.substr(authorityStart + 2);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (!authority.empty() && authority.front() == '[')
        return std::string(authority.substr(0, authority.find(']') + 1));
    return std::string(authority.substr(0, authority.find(':')));
}

bool IsWithinDomain(std::string_view url, std::string_view domain)
{
    const std::string host = HostOf(url);
    if (host.size() < domain.size() || domain.empty())
        return false;
    const std::string_view tail = std::string_view(host).substr(host.size() - domain.size());
    if (!EqualsNoCase(tail, domain))
        return false;
    return host.size() == domain.size() || host[host.size() - domain.size() - 1] == '.';
}
