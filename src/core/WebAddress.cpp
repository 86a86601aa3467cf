#include "core/WebAddress.h"

#include "core/AsciiText.h"
#include "core/CurlUrl.h"

#include <curl/curl.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

bool HasWebScheme(CURLU *handle)
{
    const std::optional<std::string> scheme = CurlUrlPart(handle, CURLUPART_SCHEME);
    return scheme && (EqualsNoCase(*scheme, "http") || EqualsNoCase(*scheme, "https"));
}

// The handle of an absolute http(s) address; empty when the text is none.
CurlUrl WebAddressHandle(std::string_view text)
{
    CurlUrl handle = ParseCurlUrl(text, 0);
    if (!handle || !HasWebScheme(handle.get()))
        return nullptr;
    const std::optional<std::string> host = CurlUrlPart(handle.get(), CURLUPART_HOST);
    return host && !host->empty() ? std::move(handle) : nullptr;
}

// A relative-path reference: no scheme, and starts with none of '/', '?' and '#'.
bool IsRelativePath(std::string_view reference)
{
    const std::size_t end = reference.find_first_of(":/?#");
    return end != 0 && (end == std::string_view::npos || reference[end] != ':');
}

} // namespace

bool IsWebAddress(std::string_view text)
{
    // Only the scheme in full, so a bare "example.com/x" is not guessed to be one.
    if (!StartsWithNoCase(text, "http://") && !StartsWithNoCase(text, "https://"))
        return false;
    return WebAddressHandle(text) != nullptr;
}

std::optional<std::string> ResolveWebAddress(std::string_view base, std::string_view reference)
{
    return WebAddressResolver(base).Resolve(reference);
}

WebAddressResolver::WebAddressResolver(std::string_view base) : m_base(WebAddressHandle(base))
{
    if (!m_base)
        return;
    const std::string path = CurlUrlPart(m_base.get(), CURLUPART_PATH).value_or("/");
    m_directory = path.substr(0, path.rfind('/') + 1);
    if (m_directory.empty())
        m_directory = "/";
    // A directory "//x/" would read as a host; "/./" stands for "/" and keeps it a path.
    if (m_directory.starts_with("//"))
        m_directory.insert(0, "/.");
}

// libcurl's own joining skips a leading "./" together with an empty segment after it
// (".//a" lost a slash) and puts a lone fragment after the base's directory. So those two
// are joined here as RFC 3986 5.2 says: a relative path is merged with the base's
// directory, and libcurl removes the dot segments of the absolute path that results.
std::optional<std::string> WebAddressResolver::Resolve(std::string_view reference) const
{
    std::string cleaned(TrimControls(reference));
    std::erase_if(cleaned, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
    if (!m_base || cleaned.empty() || cleaned.find('\0') != std::string::npos)
        return std::nullopt;
    const CurlUrl handle(curl_url_dup(m_base.get()));
    if (!handle)
        return std::nullopt;
    CURLUcode code = CURLUE_OK;
    if (cleaned.front() == '#')
        code = curl_url_set(handle.get(), CURLUPART_FRAGMENT, cleaned.c_str() + 1, CURLU_URLENCODE);
    else if (IsRelativePath(cleaned))
        code = curl_url_set(handle.get(), CURLUPART_URL, (m_directory + cleaned).c_str(), CURLU_URLENCODE);
    else
        code = curl_url_set(handle.get(), CURLUPART_URL, cleaned.c_str(), CURLU_URLENCODE);
    if (code != CURLUE_OK || !HasWebScheme(handle.get()))
        return std::nullopt;
    return CurlUrlPart(handle.get(), CURLUPART_URL);
}

std::string WebAddressPath(std::string_view url)
{
    const CurlUrl handle = WebAddressHandle(url);
    if (!handle)
        return {};
    return CurlUrlPart(handle.get(), CURLUPART_PATH).value_or(std::string());
}

std::string WebAddressQuery(std::string_view url)
{
    const CurlUrl handle = WebAddressHandle(url);
    if (!handle)
        return {};
    return CurlUrlPart(handle.get(), CURLUPART_QUERY).value_or(std::string());
}

std::string LastPathSegment(std::string_view url)
{
    const std::string path = WebAddressPath(url);
    return PercentDecoded(std::string_view(path).substr(path.rfind('/') + 1));
}

std::string PercentDecoded(std::string_view text)
{
    if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::string(text);
    int length = 0;
    char *raw = curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length);
    if (!raw)
        return std::string(text);
    const CurlText decoded(raw);
    return std::string(decoded.get(), static_cast<std::size_t>(length));
}

std::string PercentEncoded(std::string_view text)
{
    constexpr std::string_view unreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        if (unreserved.find(c) != std::string_view::npos) {
            encoded += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            encoded.append({'%', hex[byte >> 4], hex[byte & 0x0F]});
        }
    }
    return encoded;
}
