#include "net/MediaRequest.h"

#include "core/SiteConstants.h"
#include "core/UrlHost.h"
#include "net/HttpTransfer.h"

void ConfigureMediaRequest(HttpTransfer &transfer, const std::string &url, const char *userAgent,
                           const std::string &visitorCookie)
{
    transfer.SetUrl(url);
    transfer.SetUserAgent(userAgent);
    transfer.SetAccept(ClassicAccept);
    transfer.SetHttp10(true);

    // The media request carries the visitor cookie alone, as the original client did.
    transfer.SetUseCookieStore(false);
    if (IsWithinDomain(url, YouTubeDomain))
        transfer.SetCookieHeader(visitorCookie);
}
