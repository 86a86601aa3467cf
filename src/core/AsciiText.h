#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Byte-string helpers. Case folding touches the ASCII letters only, so folding never
// changes a text's length and positions found in a folded copy apply to the original.

std::string AsciiLower(std::string_view text);

// Position of the first occurrence of needle in text at or after from, ignoring ASCII
// case; std::string_view::npos when there is none.
std::size_t FindNoCase(std::string_view text, std::string_view needle, std::size_t from = 0);

// The same, matching exactly; as std::string_view::find, only faster on long texts.
std::size_t Find(std::string_view text, std::string_view needle, std::size_t from = 0);

bool ContainsNoCase(std::string_view text, std::string_view needle);
bool Contains(std::string_view text, std::string_view needle);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);

// Removes every byte of code 32 or less from both ends.
std::string_view TrimControls(std::string_view text);

// Whether the text holds a control character (codes 0-31 and 127).
bool HasControlCharacter(std::string_view text);

// The whole text as an unsigned decimal number; nothing when it is anything else or too
// large.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text);
