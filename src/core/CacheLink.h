#pragma once

#include <optional>
#include <string>
#include <string_view>

// The plain HTTP/1.0 request whose redirect target is a video's cache file. The blanks
// between path and version are three, as the server has always been sent them.
std::string BuildCacheFileRequest(std::string_view host, std::string_view path);

// The path that asks for the cache file of one video.
std::string CacheFilePath(std::string_view videoId);

// The video id of a watch address: the text after the first "v=" (any case) up to "&",
// "#" or the end. Nothing unless it is made of ASCII letters, digits, '-' and '_' only,
// so address text can never shape the raw request.
std::optional<std::string> VideoIdFromPageUrl(std::string_view normalisedPageUrl);
