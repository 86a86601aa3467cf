#pragma once

#include <string>
#include <string_view>

// Character references of HTML decoded as a browser's tokenizer decodes them, each
// written as UTF-8. A named one ("&amp;", "&eacute;", "&NotEqualTilde;") is the longest
// name of the HTML table that the text starts with, so "&notit;" reads as "&not;" and "it;",
// and the legacy names count without their ';' ("&copy 2024"); an unknown name stays as it is.
// A numeric one ("&#233;", "&#xE9;") must end in ';'; 128 to 159 name the characters
// Windows-1252 has there, and a number that names no character becomes U+FFFD.

// In text between tags.
std::string DecodeHtmlEntities(std::string_view text);

// In an attribute value, where a legacy name without ';' followed by '=' or a letter or
// digit stays as it is, so "?a=1&copy=2" keeps its parameter.
std::string DecodeHtmlAttributeValue(std::string_view value);
