#pragma once

#include "net/VisitorCookieSource.h"

#include <string>
#include <vector>

// Answers every cookie question with one text and records the addresses asked for.
class FixedCookies final : public VisitorCookieSource
{
public:
    std::string answer;
    mutable std::vector<std::string> asked;

    std::string CookiesFor(std::string_view url) const override
    {
        asked.emplace_back(url);
        return answer;
    }
};
