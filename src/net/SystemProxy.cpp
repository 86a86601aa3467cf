#include "net/SystemProxy.h"

#include "core/ProxyList.h"

#include <QUrl>
#include <QtGlobal>

namespace {

// "host:port" of a proxy variable such as "http://user@proxy:3128/"; empty when unset.
std::string ProxyEntry(const char *variable)
{
    const QByteArray value = qgetenv(variable).trimmed();
    if (value.isEmpty())
        return {};
    const QUrl url = QUrl::fromUserInput(QString::fromLocal8Bit(value));
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return url.host().toStdString() + ":" + std::to_string(url.port(80));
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
