#pragma once

#include <string>
#include <string_view>

// Whether an address is taken for a video page of a supported site.
bool IsSupportedVideoUrl(std::string_view address);

// YouTube addresses of other shapes brought into the plain watch-page form; every other
// address comes back unchanged. A "/watch_videos" list with "index=" gives the canonical
// watch address of exactly one listed id: the index (up to the next "&", or to the end)
// skips that many ids, stopping at the last; zero, negative or not a number gives the
// first; no "video_ids=" gives the canonical prefix alone.
std::string NormalizeVideoUrl(std::string_view address);
