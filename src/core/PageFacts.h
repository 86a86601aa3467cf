#pragma once

#include "core/SubtitleTrack.h"

#include <string>
#include <string_view>
#include <vector>

// What a page says about its video besides where it is: for the saved file's tags,
// cover and subtitles. Addresses resolve against the page's address and its <base href>
// and are http(s) only; texts are as the page has them (decoded, not yet cleaned).
struct PageFacts
{
    std::string title;       // og:title, else <title>
    std::string description; // JSON-LD, else og:description, else the description <meta>
    std::string date;        // JSON-LD uploadDate, else a published time <meta>; as written
    std::string coverUrl;    // JSON-LD thumbnailUrl, else the <video> poster, else og:image
    std::string site;        // og:site_name
    std::string pageUrl;     // the page's own address
    std::vector<SubtitleTrack> subtitles; // its <track>s, as PageSubtitleTracks finds them
};

PageFacts ReadPageFacts(std::string_view pageUrl, std::string_view page);

// The page's <track>s of kind subtitles (or none given) and captions, in page order, at
// most 64; srclang as language (dropped when no tag), label as name, default marked.
std::vector<SubtitleTrack> PageSubtitleTracks(std::string_view pageUrl, std::string_view page);
