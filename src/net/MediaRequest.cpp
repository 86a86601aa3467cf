#include "net/MediaRequest.h"

#include "core/SiteConstants.h"
#include "core/UrlHost.h"
#include "net/HttpTransfer.h"
#include "net/SystemProxy.h"

void ConfigureMediaRequest(HttpTransfer &transfer, const std::string &url, const char *userAgent,
                           const std::string &visitorCookie)
{
    transfer.SetUrl(url);
    transfer.SetUserAgent(userAgent);
    transfer.SetAccept("image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    transfer.SetHttp10(true);

    std::string proxyHost;
    int proxyPort = 0;
    if (IsProxyEnabled())
        GetProxyFor("http", proxyHost, proxyPort);
    transfer.SetProxy(proxyHost, proxyPort);

    // The media request carries the visitor cookie alone, as the original client did.
    transfer.SetUseCookieStore(false);
    if (IsWithinDomain(url, YouTubeDomain))
        transfer.SetCookieHeader(visitorCookie);
}
