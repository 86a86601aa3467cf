#include "core/ProxySettings.h"

#include "core/AsciiText.h"
#include "core/CurlUrl.h"
#include "core/UrlHost.h"

#include <array>
#include <utility>

namespace {

struct ProxyScheme
{
    std::string_view name;
    std::string_view port;
};

constexpr std::array<ProxyScheme, 6> ProxySchemes = {{{"http", "80"},
                                                      {"https", "443"},
                                                      {"socks4", "1080"},
                                                      {"socks4a", "1080"},
                                                      {"socks5", "1080"},
                                                      {"socks5h", "1080"}}};

const ProxyScheme *FindScheme(std::string_view name)
{
    for (const ProxyScheme &scheme : ProxySchemes)
        if (scheme.name == name)
            return &scheme;
    return nullptr;
}

} // namespace

std::optional<ProxyServer> ParseProxyServer(std::string_view text)
{
    text = TrimControls(text);
    if (text.empty())
        return std::nullopt;
    // A bare "host:port" is an http proxy, as libcurl takes it.
    const std::string address = text.find("://") == std::string_view::npos ? "http://" + std::string(text)
                                                                           : std::string(text);
    const CurlUrl handle = ParseCurlUrl(address, CURLU_NON_SUPPORT_SCHEME);
    if (!handle)
        return std::nullopt;
    const ProxyScheme *scheme = FindScheme(AsciiLower(CurlUrlPart(handle.get(), CURLUPART_SCHEME).value_or("")));
    std::optional<std::string> host = CurlUrlPart(handle.get(), CURLUPART_HOST);
    if (scheme == nullptr || !host || host->empty())
        return std::nullopt;

    ProxyServer server;
    server.host = std::move(*host);
    server.port = CurlUrlPart(handle.get(), CURLUPART_PORT).value_or(std::string(scheme->port));
    // The credentials stay as written, still percent-encoded: libcurl decodes them itself.
    std::string credentials;
    if (const std::optional<std::string> user = CurlUrlPart(handle.get(), CURLUPART_USER)) {
        credentials = *user;
        if (const std::optional<std::string> password = CurlUrlPart(handle.get(), CURLUPART_PASSWORD))
            credentials += ":" + *password;
        credentials += "@";
    }
    server.url = std::string(scheme->name) + "://" + credentials + server.Shown();
    // libcurl reads the address given to it once more, and the host comes back decoded:
    // one that would then read as another host ("%2578" decoded twice) is refused.
    const CurlUrl reread = ParseCurlUrl(server.url, CURLU_NON_SUPPORT_SCHEME);
    if (!reread || CurlUrlPart(reread.get(), CURLUPART_HOST) != server.host)
        return std::nullopt;
    return server;
}

ProxySettings ProxySettingsFrom(const ProxyVariables &variables)
{
    const std::optional<ProxyServer> all = ParseProxyServer(variables.all);
    const auto own = [&all](const std::string &text) {
        return TrimControls(text).empty() ? all : ParseProxyServer(text);
    };
    return {own(variables.http), own(variables.https), std::string(TrimControls(variables.noProxy))};
}

ProxySettings OneProxyForAll(std::string_view text)
{
    const std::optional<ProxyServer> server = ParseProxyServer(text);
    return {server, server, {}};
}

std::optional<ProxyServer> ProxyFor(const ProxySettings &settings, std::string_view address)
{
    const std::optional<UrlParts> parts = ParseUrl(address);
    if (!parts)
        return std::nullopt;
    if (parts->scheme == "http")
        return settings.http;
    if (parts->scheme == "https")
        return settings.https;
    return std::nullopt;
}
