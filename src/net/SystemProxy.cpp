#include "net/SystemProxy.h"

#include "core/ProxyList.h"
#include "core/UrlHost.h"
#include "net/LocalText.h"

#include <QByteArray>
#include <QtGlobal>

namespace {

// "host:port" of a proxy variable such as "http://user@proxy:3128/", read by libcurl's
// own URL parser; an IPv6 literal keeps its brackets ("[::1]:3128"). Empty when unset.
std::string ProxyEntry(const char *variable)
{
    const QByteArray value = qgetenv(variable).trimmed();
    if (value.isEmpty())
        return {};
    const std::optional<UrlParts> url = ParseUrl(ToBytes(value));
    if (!url)
        return {};
    return url->host + ":" + (url->port.empty() ? std::string("80") : url->port);
}

} // namespace

bool IsProxyEnabled()
{
    return !GetIEProxyList().empty();
}

std::string GetIEProxyList()
{
    const std::string http = ProxyEntry("http_proxy");
    const std::string https = ProxyEntry("https_proxy");
    if (http.empty() && https.empty())
        return {};
    // Both entries always stand, an unset one empty: a list naming only the other scheme
    // would be split whole for this one ("https=host" taken as the host).
    return "http=" + http + ";https=" + https;
}

void GetProxyFor(const std::string &scheme, std::string &host, int &port)
{
    const ProxyAddress proxy = ProxyForScheme(GetIEProxyList(), scheme);
    host = proxy.host;
    port = proxy.port;
}

ProxyAddress SystemProxy()
{
    ProxyAddress proxy;
    if (IsProxyEnabled())
        GetProxyFor("http", proxy.host, proxy.port);
    return proxy;
}
