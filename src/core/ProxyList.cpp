#include "core/ProxyList.h"

#include <charconv>

namespace {

// The whole text as a decimal integer; 0 when it is not one.
int IntegerOrZero(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return (error == std::errc() && end == text.data() + text.size()) ? value : 0;
}

// Where the ':' before the port stands: right after the closing bracket of an IPv6
// literal, whose own colons belong to the host; otherwise the first ':'.
std::size_t PortColon(std::string_view entry)
{
    if (!entry.starts_with('['))
        return entry.find(':');
    const auto close = entry.find(']');
    return close != std::string_view::npos && entry.substr(close + 1).starts_with(':') ? close + 1
                                                                                        : std::string_view::npos;
}

} // namespace

ProxyAddress ProxyForScheme(std::string_view proxyList, std::string_view scheme)
{
    ProxyAddress result;
    if (proxyList.empty())
        return result;

    std::string_view rest = proxyList;
    const std::string key = std::string(scheme) + "=";
    if (const auto keyAt = rest.find(key); keyAt != std::string_view::npos) {
        rest.remove_prefix(keyAt + key.size());
        if (const auto semicolon = rest.find(';'); semicolon != std::string_view::npos)
            rest = rest.substr(0, semicolon);
    }
    if (const auto colon = PortColon(rest); colon != std::string_view::npos) {
        result.host = std::string(rest.substr(0, colon));
        result.port = IntegerOrZero(rest.substr(colon + 1));
    }
    return result;
}
