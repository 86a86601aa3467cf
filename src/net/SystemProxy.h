#pragma once

#include "core/ProxySettings.h"

#include <functional>
#include <optional>
#include <string>

// The system's proxy setting. On Windows the Internet Explorer switch and list; elsewhere
// the proxy variables as libcurl reads them (http_proxy, https_proxy or HTTPS_PROXY,
// all_proxy or ALL_PROXY for a scheme without its own, no_proxy or NO_PROXY; never
// HTTP_PROXY, which a CGI script's caller can set through a request header).
//
// The list renders them as "http=host:port;https=host:port", an unset scheme's entry
// left empty, so one parser serves both; it carries no scheme and no credentials.

bool IsProxyEnabled();
std::string GetIEProxyList();

// Host empty and port 0 when there is no proxy for the scheme.
void GetProxyFor(const std::string &scheme, std::string &host, int &port);

// The proxies every request of the program goes through unless told otherwise, read at
// the moment of use, whole: scheme, credentials and exceptions.
ProxySettings SystemProxy();

// The proxies of every request: one proxy for all when an address is given (blank
// text: none at all), else the system's. An address no proxy can have means none.
std::function<ProxySettings()> ProxySourceFor(const std::optional<std::string> &address);
