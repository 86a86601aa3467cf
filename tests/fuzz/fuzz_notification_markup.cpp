// Text for a desktop notification's body: whatever a title or a server's status text
// holds, the escaped text holds no tag and no entity but the three it writes, and reads
// back as the text it came from.

#include "FuzzCheck.h"
#include "core/NotificationMarkup.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// The text a markup reader sees in the escaped text; empty when an '&' starts no entity
// of the three.
std::string Unescaped(std::string_view escaped, bool &wellFormed)
{
    std::string text;
    wellFormed = true;
    for (std::size_t at = 0; at < escaped.size(); ++at) {
        if (escaped[at] != '&') {
            text += escaped[at];
            continue;
        }
        const std::string_view rest = escaped.substr(at);
        if (rest.starts_with("&amp;")) {
            text += '&';
            at += 4;
        } else if (rest.starts_with("&lt;")) {
            text += '<';
            at += 3;
        } else if (rest.starts_with("&gt;")) {
            text += '>';
            at += 3;
        } else {
            wellFormed = false;
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::string escaped = EscapeNotificationMarkup(text);
    FUZZ_CHECK(escaped.find_first_of("<>") == std::string::npos);
    bool wellFormed = false;
    FUZZ_CHECK(Unescaped(escaped, wellFormed) == text);
    FUZZ_CHECK(wellFormed);
    return 0;
}
