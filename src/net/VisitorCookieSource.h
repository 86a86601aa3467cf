#pragma once

#include <string>
#include <string_view>

// The cookies the system holds for an address, as one "name=value; name=value" text.
class VisitorCookieSource
{
public:
    virtual ~VisitorCookieSource() = default;

    virtual std::string CookiesFor(std::string_view url) const = 0;
};
