#pragma once

#include "ui/VisitorCookieSource.h"

#include <string>
#include <vector>

// Answers every cookie question with one text and records the addresses asked for.
class FixedCookies final : public VisitorCookieSource
{
public:
    std::string answer;
    std::vector<std::string> asked;

    std::string CookiesFor(std::string_view url) override
    {
        asked.emplace_back(url);
        return answer;
    }
};
