#pragma once

#include "core/ExtractionRules.h"

#include <string>
#include <string_view>
#include <vector>

// The road for any other web page: addresses of none of the three sites, read by the
// standard markup pages carry for their video.

// Whether the address names one of the three sites (their domains anywhere in it, as
// the address rules and the loader match them); such addresses keep their own road.
bool NamesKnownSite(std::string_view address);

// An absolute http(s) address that names none of the three sites.
bool IsGenericPageUrl(std::string_view address);

// Whether the address's path ends in a media file extension (ignoring case): the address
// is the file itself, there is no page to load.
bool IsDirectMediaUrl(std::string_view address);

// The name a media address is saved under when the page offers no title: the last
// segment of its path, percent-decoded and cleaned (CleanFoldedFileName).
std::string MediaPathFileName(std::string_view address);

// The name of a media file with a title: the title cleaned (CleanFoldedFileName), then
// the extension of the media path (".mp4" when it has none); without a title, the media
// path's last segment.
std::string TitledMediaFileName(std::string_view title, std::string_view mediaUrl);

// A page address whose answer is a video or audio file is the media address itself,
// named by the file name the answer offers, else by the last path segment of the final
// address (after redirects), else of the page address.
ResultSlots MediaAnswerResult(std::string_view pageUrl, std::string_view finalUrl,
                              const std::vector<std::string> &headerLines);

// The address a page's relative references resolve against: its first <base href>
// (resolved against pageUrl), else pageUrl.
std::string PageBaseAddress(std::string_view pageUrl, std::string_view page);

// The page's og:title, else its <title>: decoded, blanks collapsed, trimmed; empty when
// it has none.
std::string PageTitle(std::string_view page);

// The media addresses of the page's <video> elements, in page order, at most count: each
// its own src, else the <source> the quality level picks among heights.
std::vector<std::string> VideoElementAddresses(std::string_view pageUrl, std::string_view page, int quality,
                                               std::size_t count);

// One pass over a snapshot of a generic page. pageUrl is the page's final address (after
// redirects); relative addresses resolve against it and the page's <base href>. Tries
// JSON-LD VideoObject, Open Graph video, Twitter player stream, then <video>/<source>;
// the first that yields a media address wins and the quality level picks among heights.
// Before the load has ended only a JSON-LD address is taken, and only once the page head
// has arrived: nothing later in the page could displace it. The file is named by the
// og:title, else by the name of the JSON-LD video taken, else by the <title>. GoOn with
// both slots filled when found; AnotherPass while the page is loading; EndOfAttempt when
// a complete page has none.
RuleOutcome ApplyGenericPageRules(std::string_view pageUrl, std::string_view page, bool loadEnded, int quality,
                                  ResultSlots &slots);
