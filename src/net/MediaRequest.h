#pragma once

#include "core/BrowserContext.h"

#include <string>

class HttpTransfer;

// Sets up a media GET the way both transfer kinds send it: the original client's
// Accept header, and the visitor cookie, which goes only to hosts of the site it came
// from. The original clients' agents go with their HTTP/1.0; any other agent is today's
// browser, which asks over HTTP/1.1 on a kept connection (HTTP/2 over TLS either way).
// A job from the browser sends what the browser would: its user agent, the page as
// referrer, its cookies that match the address.
void ConfigureMediaRequest(HttpTransfer &transfer, const std::string &url, const char *userAgent,
                           const std::string &visitorCookie, const BrowserContext &browser = {});

inline constexpr const char *SingleTransferAgent = "Mozilla/3.0 (compatible)";
inline constexpr const char *BatchTransferAgent = "Mozilla/4.0 (compatible; ICS)";
