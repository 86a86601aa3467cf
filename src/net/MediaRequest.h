#pragma once

#include <functional>
#include <string>

class HttpTransfer;
class MediaFile;

// Sets up a media GET the way both transfer kinds send it: the original client's
// Accept header and HTTP/1.0, and the visitor cookie, which goes only
// to hosts of the site it came from.
void ConfigureMediaRequest(HttpTransfer &transfer, const std::string &url, const char *userAgent,
                           const std::string &visitorCookie);

// The body sink of a media request into its file. An answer that turns out to be an HLS
// playlist writes nothing and ends the request with isPlaylist set: it is saved as a
// stream instead.
std::function<bool(const char *, std::size_t)> MediaFileSink(const HttpTransfer &transfer, MediaFile &file,
                                                             bool &isPlaylist);

inline constexpr const char *SingleTransferAgent = "Mozilla/3.0 (compatible)";
inline constexpr const char *BatchTransferAgent = "Mozilla/4.0 (compatible; ICS)";
