#pragma once

#include <string>
#include <string_view>

struct ProxyAddress
{
    std::string host; // empty when there is no proxy for the scheme
    int port = 0;
};

// Picks the proxy for a scheme out of a proxy-list text: either one "host:port" entry
// for every scheme, or "scheme=host:port" entries separated by ";". A bracketed IPv6
// literal host ("[::1]:3128") keeps its brackets.
ProxyAddress ProxyForScheme(std::string_view proxyList, std::string_view scheme);
