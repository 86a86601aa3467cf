#pragma once

#include "core/ProxyList.h"

#include <string>

// The system's proxy setting. On Windows the Internet Explorer switch and list; elsewhere
// the http_proxy / https_proxy convention, rendered as the same list text
// ("http=host:port;https=host:port", an unset scheme's entry left empty) so one parser
// serves both. User names, passwords and paths in the variables are not carried over.

bool IsProxyEnabled();
std::string GetIEProxyList();

// Host empty and port 0 when there is no proxy for the scheme.
void GetProxyFor(const std::string &scheme, std::string &host, int &port);

// The proxy every request of the program goes through, read at the moment of use; the
// same for pages and media files, whatever their scheme.
ProxyAddress SystemProxy();
