#pragma once

#include "ui/VisitorCookieSource.h"

// Stands in until the HTTP engine is built in main(): no cookie store, so no visitor
// cookie is ever captured.
class NoCookies final : public VisitorCookieSource
{
public:
    std::string CookiesFor(std::string_view) override { return {}; }
};
