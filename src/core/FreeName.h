#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The name itself when it is not taken, else the first of "<stem> (2)<ext>",
// "<stem> (3)<ext>", ... that is not; ext is the last extension. The stem is cut (never
// inside a UTF-8 character) so that every name tried stays within maxBytes.
std::string FreeName(std::string_view name, const std::function<bool(const std::string &)> &taken, std::size_t maxBytes);

// Whether two paths name the same file: byte for byte where the file system tells case
// apart (Linux), ignoring ASCII case where it does not (Windows, macOS).
bool SameFilePath(std::string_view a, std::string_view b);
