#pragma once

#include <string>

// Appends the character (a Unicode code point up to U+10FFFF) as UTF-8.
void AppendUtf8(std::string &out, char32_t c);
