// Address rules: recognition, normalisation, the clipboard rule, the cache-link
// request built from a normalised address and the links of the program's scheme.

#include "FuzzCheck.h"
#include "core/AsciiText.h"
#include "core/CacheLink.h"
#include "core/ClipboardRule.h"
#include "core/SchemeLink.h"
#include "core/SiteConstants.h"
#include "core/VideoUrl.h"
#include "core/WebAddress.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

bool IsVideoIdChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::size_t Count(const std::string &text, const std::string &part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string address(reinterpret_cast<const char *>(data), size);

    // Normalising is idempotent, and a supported YouTube address stays supported.
    const std::string normalised = NormalizeVideoUrl(address);
    FUZZ_CHECK(NormalizeVideoUrl(normalised) == normalised);
    if (IsSupportedVideoUrl(address) && ContainsNoCase(address, YouTubeDomain))
        FUZZ_CHECK(IsSupportedVideoUrl(normalised));

    // Only a plain id reaches the raw request: exactly its three line ends, no others.
    if (const auto id = VideoIdFromPageUrl(normalised)) {
        FUZZ_CHECK(!id->empty() && std::all_of(id->begin(), id->end(), IsVideoIdChar));
        const std::string request = BuildCacheFileRequest(YouTubeHost, CacheFilePath(*id));
        FUZZ_CHECK(Count(request, "\r\n") == 3 && Count(request, "\n") == 3 && Count(request, "\r") == 3);
    }

    // The clipboard rule gives trimmed text holding ".com", never the cache server's.
    if (const auto accepted = AcceptClipboardUrl(address)) {
        FUZZ_CHECK(!accepted->empty() && TrimControls(*accepted) == *accepted);
        FUZZ_CHECK(ContainsNoCase(*accepted, ".com") && !StartsWithNoCase(*accepted, GoogleVideoCacheOrigin));
    }
    // A link of the program's scheme names a web address on one line, or nothing.
    if (const std::optional<std::string> named = SchemeLinkAddress(address)) {
        FUZZ_CHECK(IsSchemeLink(address) && IsWebAddress(*named) && !HasControlCharacter(*named));
        FUZZ_CHECK(SchemeLinkAddress("quillmark:" + *named) == named);
    }

    return 0;
}
