#include "core/ClipboardRule.h"

#include "core/AsciiText.h"
#include "core/SiteConstants.h"

std::optional<std::string> AcceptClipboardUrl(std::string_view clipboardText)
{
    const std::string_view text = TrimControls(clipboardText);
    // Links to the cache servers are media files, not pages to resolve.
    if (StartsWithNoCase(text, GoogleVideoCacheOrigin) || !ContainsNoCase(text, ".com"))
        return std::nullopt;
    return std::string(text);
}
