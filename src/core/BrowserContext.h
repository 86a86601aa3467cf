#pragma once

#include <string>
#include <string_view>
#include <vector>

// A cookie as the browser holds it: sent to its domain (that host alone when hostOnly,
// else the domain and its subdomains), under its path, over TLS only when secure.
struct BrowserCookie
{
    std::string name;
    std::string value;
    std::string domain;
    std::string path = "/";
    bool secure = false;
    bool hostOnly = false;

    bool operator==(const BrowserCookie &) const = default;
};

// What the browser that handed over a job sends with its media requests: its cookies for
// the media hosts, the page as referrer, its user agent. It belongs to that job only.
struct BrowserContext
{
    std::vector<BrowserCookie> cookies;
    std::string referrer;
    std::string userAgent;

    bool operator==(const BrowserContext &) const = default;
};

// The Cookie header the browser would send with a request for the address (its cookies
// that match the host libcurl contacts, the path and the scheme); empty when none does.
std::string BrowserCookieHeader(const BrowserContext &context, std::string_view url);

// Whether the text may go into a request header as it is: no control characters.
bool IsHeaderText(std::string_view text);

// Whether the cookie can be sent as the browser sent it: a name without '=', ';' or
// blanks, a value without ';', neither with control characters, a domain and a path.
bool IsSendableCookie(const BrowserCookie &cookie);
