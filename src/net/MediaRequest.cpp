#include "net/MediaRequest.h"

#include "core/MediaAnswer.h"
#include "core/SiteConstants.h"
#include "core/UrlHost.h"
#include "net/HttpTransfer.h"
#include "net/MediaFile.h"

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

std::function<bool(const char *, std::size_t)> MediaFileSink(const HttpTransfer &transfer, MediaFile &file,
                                                             bool &isPlaylist)
{
    isPlaylist = false;
    return [&transfer, &file, &isPlaylist](const char *data, std::size_t size) {
        if (file.Size() == 0 && IsHlsAnswer(transfer.RcvdHeader())) {
            isPlaylist = true;
            return false;
        }
        return file.Write(data, size);
    };
}
