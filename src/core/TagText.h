#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Longest texts a file's tags take from a page: a title, and a description (a page's
// may run to an article).
constexpr std::size_t MaxTitleTagBytes = 512;
constexpr std::size_t MaxDescriptionTagBytes = 4096;

// Page text as a container tag holds it: UTF-8 (older pages' Latin-1 converted), without
// control characters (line breaks and tabs become blanks) nor the bidirectional and
// invisible formatting ones, blanks collapsed and trimmed, at most maxBytes long and cut
// between characters.
std::string TagText(std::string_view text, std::size_t maxBytes);

// A date as tags write it, "YYYY-MM-DD", from the start of an ISO 8601 date or date and
// time; empty when the text begins with none.
std::string TagDate(std::string_view text);
