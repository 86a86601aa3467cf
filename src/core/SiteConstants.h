#pragma once

#include <string_view>

// Hosts and addresses the rules match against or open. Domains are matched inside
// addresses ignoring ASCII case.
inline constexpr std::string_view YouTubeDomain = "youtube.com";
inline constexpr std::string_view YouTubeOrigin = "http://www.youtube.com";
inline constexpr std::string_view YouTubeHost = "www.youtube.com";
inline constexpr std::string_view MetacafeDomain = "metacafe.com";
inline constexpr std::string_view MetacafeMediaPrefix =
    "http://akvideos.metacafe.com/ItemFiles/%5BFrom%20www.metacafe.com%5D%20";
inline constexpr std::string_view GoogleDomain = "google.com";
inline constexpr std::string_view GoogleVideoPlayerOrigin = "http://vp.video.google.com";
inline constexpr std::string_view GoogleVideoCacheOrigin = "http://cache.googlevideo.com";

// The product's own web presence.
inline constexpr std::string_view ProductName = "Quillmark";
inline constexpr std::string_view MakerSiteName = "Tarsel Software";
inline constexpr std::string_view MakerSiteUrl = "http://www.tarselsoftware.com/";
inline constexpr std::string_view HomePageUrl = "http://www.tarselsoftware.com/quillmark/";
inline constexpr std::string_view UpdatePageUrl = "http://www.tarselsoftware.com/quillmark/update.html";

// An example watch address shown to the user.
inline constexpr std::string_view ExampleVideoId = "dQw4w9WgXcQ";
