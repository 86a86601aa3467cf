#pragma once

#include <string>
#include <string_view>

// The host of an absolute address ("http://user@Host:80/path" -> "Host"); empty when
// the address has no "//" authority.
std::string HostOf(std::string_view url);

// Whether the address's host is the domain itself or one of its subdomains, ignoring
// ASCII case ("www.youtube.com" is within "youtube.com", "notyoutube.com" is not).
bool IsWithinDomain(std::string_view url, std::string_view domain);
