#pragma once

#include <span>
#include <string_view>

// A named character reference of HTML: the name after '&' (with its ';', or without
// one for the legacy names that may go without) and the characters it stands for.
struct HtmlNamedReference
{
    std::string_view name;
    std::string_view characters; // UTF-8, one or two characters
};

// Every named reference the HTML standard lists, sorted by name (byte order).
std::span<const HtmlNamedReference> HtmlNamedReferences();
