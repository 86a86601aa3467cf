#pragma once

#include <optional>
#include <string>
#include <string_view>

// Addresses read the way libcurl reads the address of a transfer (its URL API with the
// flags it uses for CURLOPT_URL), so a host checked here is the host libcurl contacts.
// "http:/evil.test//www.youtube.com/" has the host evil.test, as libcurl sees it.
struct UrlParts
{
    std::string scheme; // lower case; "http" when the address names none
    std::string host;   // as libcurl connects to it; an IPv6 literal keeps its brackets
    std::string port;   // empty when the address names none
    std::string path;   // "/" at least
};

// Nothing when libcurl would refuse the address.
std::optional<UrlParts> ParseUrl(std::string_view url);

// The host of an address ("http://user@Host:80/path" -> "Host"); empty when libcurl
// would refuse the address.
std::string HostOf(std::string_view url);

// Whether the address's host is the domain itself or one of its subdomains, ignoring
// ASCII case ("www.youtube.com" is within "youtube.com", "notyoutube.com" is not).
bool IsWithinDomain(std::string_view url, std::string_view domain);
