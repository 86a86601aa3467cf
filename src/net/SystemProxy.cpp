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
    std::string list;
    for (const auto &[scheme, variable] : {std::pair{"http", "http_proxy"}, std::pair{"https", "https_proxy"}}) {
        const std::string entry = ProxyEntry(variable);
        if (entry.empty())
            continue;
        if (!list.empty())
            list += ";";
        list += std::string(scheme) + "=" + entry;
    }
    return list;
}

void GetProxyFor(const std::string &scheme, std::string &host, int &port)
{
    const ProxyAddress proxy = ProxyForScheme(GetIEProxyList(), scheme);
    host = proxy.host;
    port = proxy.port;
}
