#include "net/MediaRequest.h"

#include "core/SiteConstants.h"
#include "core/UrlHost.h"
#include "net/HttpTransfer.h"

#include <string_view>

void ConfigureMediaRequest(HttpTransfer &transfer, const std::string &url, const char *userAgent,
                           const std::string &visitorCookie, const BrowserContext &browser)
{
    transfer.SetUrl(url);
    transfer.SetUserAgent(browser.userAgent.empty() ? std::string(userAgent) : browser.userAgent);
    transfer.SetReferer(browser.referrer);
    transfer.SetAccept(ClassicAccept);
    // Over TLS, HTTP/2 where the server offers it, so the parts of one file share a
    // connection.
    const std::string_view agent(userAgent);
    const bool originalClient = agent == SingleTransferAgent || agent == BatchTransferAgent;
    transfer.SetHttp10(originalClient && ParseUrl(url).value_or(UrlParts{}).scheme != "https");
    transfer.SetKeepAlive(!originalClient);

    // The media request carries the visitor cookie alone, as the original client did.
    transfer.SetUseCookieStore(false);
    if (std::string cookies = BrowserCookieHeader(browser, url); !cookies.empty())
        transfer.SetCookieHeader(std::move(cookies));
    else if (IsWithinDomain(url, YouTubeDomain))
        transfer.SetCookieHeader(visitorCookie);
}
