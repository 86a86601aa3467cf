#include "core/SchemeLink.h"

#include "core/AsciiText.h"
#include "core/WebAddress.h"

namespace {

constexpr std::string_view Scheme = "quillmark:";
constexpr std::string_view SaveAction = "//save?";
constexpr std::string_view UrlKey = "url=";

// The value of the url parameter of a query, still percent-encoded.
std::optional<std::string_view> UrlParameter(std::string_view query)
{
    while (!query.empty()) {
        const std::size_t end = query.find('&');
        const std::string_view parameter = query.substr(0, end);
        if (parameter.substr(0, UrlKey.size()) == UrlKey)
            return parameter.substr(UrlKey.size());
        if (end == std::string_view::npos)
            break;
        query.remove_prefix(end + 1);
    }
    return std::nullopt;
}

} // namespace

bool IsSchemeLink(std::string_view text)
{
    return StartsWithNoCase(TrimControls(text), Scheme);
}

std::optional<std::string> SchemeLinkAddress(std::string_view text)
{
    text = TrimControls(text);
    if (!IsSchemeLink(text))
        return std::nullopt;
    const std::string_view rest = text.substr(Scheme.size());
    std::string address;
    if (rest.substr(0, SaveAction.size()) == SaveAction) {
        const std::optional<std::string_view> encoded = UrlParameter(rest.substr(SaveAction.size()));
        if (!encoded)
            return std::nullopt;
        address = PercentDecoded(*encoded);
    } else {
        address = std::string(rest);
    }
    // libcurl's parser refuses control characters: a line break decoded from the link
    // cannot start another address or line.
    if (!IsWebAddress(address))
        return std::nullopt;
    return address;
}
