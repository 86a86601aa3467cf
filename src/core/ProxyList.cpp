#include "core/ProxyList.h"

#include <charconv>

namespace {

// Leading decimal digits (with an optional sign) as an integer; 0 when there are none.
int LeadingInteger(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return (error == std::errc() && end == text.data() + text.size()) ? value : 0;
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
    if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
        result.host = std::string(rest.substr(0, colon));
        result.port = LeadingInteger(rest.substr(colon + 1));
    }
    return result;
}
