#pragma once

#include <string>

class HttpTransfer;

// Sets up a media GET the way both transfer kinds send it: the original client's
// Accept header and HTTP/1.0 (HTTP/2 over TLS), and the visitor cookie, which goes only
// to hosts of the site it came from.
void ConfigureMediaRequest(HttpTransfer &transfer, const std::string &url, const char *userAgent,
                           const std::string &visitorCookie);

inline constexpr const char *SingleTransferAgent = "Mozilla/3.0 (compatible)";
inline constexpr const char *BatchTransferAgent = "Mozilla/4.0 (compatible; ICS)";
