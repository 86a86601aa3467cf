#pragma once

#include <optional>
#include <string>
#include <string_view>

// One proxy as libcurl takes it: the whole address with its scheme (http, https, socks4,
// socks4a, socks5, socks5h) and credentials, and the port always named, so what libcurl
// contacts is what the proxy list and the messages show.
struct ProxyServer
{
    std::string url;  // "socks5h://user:secret@proxy:1080"
    std::string host; // an IPv6 literal keeps its brackets
    std::string port; // the scheme's usual port when the text names none

    // "host:port": never the credentials, so it may go into logs and messages.
    std::string Shown() const { return host + ":" + port; }
};

// The proxy variables' texts as found, empty when unset.
struct ProxyVariables
{
    std::string http;    // http_proxy
    std::string https;   // https_proxy
    std::string all;     // all_proxy: for each scheme whose own variable is unset
    std::string noProxy; // no_proxy: hosts reached directly, in libcurl's list form
};

// Where requests go: a proxy per scheme of the request's address, and the hosts that
// are reached directly all the same.
struct ProxySettings
{
    std::optional<ProxyServer> http;
    std::optional<ProxyServer> https;
    std::string noProxy;
};

// A proxy variable's text: "host:port" (an http proxy) or a whole address. Nothing for
// blank text, an address libcurl refuses, or a scheme that is not a proxy's.
std::optional<ProxyServer> ParseProxyServer(std::string_view text);

// The variables as libcurl reads them: a scheme's own variable, else all_proxy. Blank
// text counts as unset; an unreadable address gives no proxy for its scheme.
ProxySettings ProxySettingsFrom(const ProxyVariables &variables);

// One proxy for every request, with no exceptions; blank text or an unreadable address
// means no proxy at all.
ProxySettings OneProxyForAll(std::string_view text);

// The proxy for a request to the address: the one of its scheme. Nothing for an address
// libcurl refuses; the exceptions are left to libcurl (CURLOPT_NOPROXY).
std::optional<ProxyServer> ProxyFor(const ProxySettings &settings, std::string_view address);
