#pragma once

#include <string>
#include <string_view>

// An error text as the standard error report shows it: a full stop is added unless the
// text already ends in a character that sorts at or before "." (bytes compared unsigned).
std::string WithFullStop(std::string_view text);
