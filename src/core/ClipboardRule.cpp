#include "core/ClipboardRule.h"

#include "core/AsciiText.h"
#include "core/GenericPageRules.h"
#include "core/SiteConstants.h"

std::optional<std::string> AcceptClipboardUrl(std::string_view clipboardText)
{
    const std::string_view text = TrimControls(clipboardText);
    // Links to the cache servers are media files, not pages to resolve.
    if (StartsWithNoCase(text, GoogleVideoCacheOrigin))
        return std::nullopt;
    if (ContainsNoCase(text, ".com") || IsDirectMediaUrl(text))
        return std::string(text);
    return std::nullopt;
}
