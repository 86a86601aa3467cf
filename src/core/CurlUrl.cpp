#include "core/CurlUrl.h"

CurlUrl ParseCurlUrl(std::string_view text, unsigned int flags)
{
    if (text.find('\0') != std::string_view::npos)
        return nullptr;
    CurlUrl handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, std::string(text).c_str(), flags) != CURLUE_OK)
        return nullptr;
    return handle;
}

std::optional<std::string> CurlUrlPart(CURLU *handle, CURLUPart part, unsigned int flags)
{
    char *raw = nullptr;
    if (curl_url_get(handle, part, &raw, flags) != CURLUE_OK || !raw)
        return std::nullopt;
    const CurlText text(raw);
    return std::string(text.get());
}
