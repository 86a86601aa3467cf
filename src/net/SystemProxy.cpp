#include "net/SystemProxy.h"

#include "core/AsciiText.h"
#include "core/ProxyList.h"
#include "net/NetLog.h"

#include <QByteArray>
#include <QtGlobal>

namespace {

// The lower-case form first, then the upper-case one when the lower is unset or empty.
std::string Variable(const char *lower, const char *upper = nullptr)
{
    QByteArray value = qgetenv(lower);
    if (value.isEmpty() && upper != nullptr)
        value = qgetenv(upper);
    return value.toStdString();
}

ProxyVariables EnvironmentVariables()
{
    return {Variable("http_proxy"), Variable("https_proxy", "HTTPS_PROXY"), Variable("all_proxy", "ALL_PROXY"),
            Variable("no_proxy", "NO_PROXY")};
}

std::string ListEntry(const std::optional<ProxyServer> &server)
{
    return server ? server->Shown() : std::string();
}

} // namespace

bool IsProxyEnabled()
{
    return !GetIEProxyList().empty();
}

std::string GetIEProxyList()
{
    const ProxySettings settings = SystemProxy();
    if (!settings.http && !settings.https)
        return {};
    // Both entries always stand, an unset one empty: a list naming only the other scheme
    // would be split whole for this one ("https=host" taken as the host).
    return "http=" + ListEntry(settings.http) + ";https=" + ListEntry(settings.https);
}

void GetProxyFor(const std::string &scheme, std::string &host, int &port)
{
    const ProxyAddress proxy = ProxyForScheme(GetIEProxyList(), scheme);
    host = proxy.host;
    port = proxy.port;
}

ProxySettings SystemProxy()
{
    return ProxySettingsFrom(EnvironmentVariables());
}

std::function<ProxySettings()> ProxySourceFor(const std::optional<std::string> &address)
{
    if (!address)
        return &SystemProxy;
    // The text itself stays out of the log: it may hold a password.
    if (!TrimControls(*address).empty() && !ParseProxyServer(*address))
        qCWarning(lcNet) << "the proxy setting is not a proxy address; requests go direct";
    return [proxies = OneProxyForAll(*address)] { return proxies; };
}
