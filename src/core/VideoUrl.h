#pragma once

#include <string>
#include <string_view>

// Whether an address is taken for a video page of a supported site.
bool IsSupportedVideoUrl(std::string_view address);

// YouTube addresses of other shapes brought into the plain watch-page form; every other
// address comes back unchanged.
std::string NormalizeVideoUrl(std::string_view address);
