#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Owners for libcurl's URL API, for every reader of addresses in the core.

struct CurlUrlFree
{
    void operator()(CURLU *handle) const { curl_url_cleanup(handle); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlFree>;

struct CurlTextFree
{
    void operator()(char *text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextFree>;

// The address as libcurl's parser reads it with these flags; empty when it refuses it.
// The parser reads a C string: text with a zero byte is refused rather than cut short.
CurlUrl ParseCurlUrl(std::string_view text, unsigned int flags);

// One part of a parsed address; nothing when it has none.
std::optional<std::string> CurlUrlPart(CURLU *handle, CURLUPart part, unsigned int flags = 0);
