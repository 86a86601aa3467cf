#pragma once

#include <optional>
#include <string>
#include <string_view>

// The clipboard text, trimmed of codes 32 and below at both ends, when it is taken for a
// video address: it contains ".com" and does not begin with GoogleVideoCacheOrigin (both
// ignoring ASCII case), or it is an http(s) address of a media file or stream by its
// path's extension (".mp4", ".webm", ".m3u8", ".mpd", ...). Nothing otherwise.
std::optional<std::string> AcceptClipboardUrl(std::string_view clipboardText);
