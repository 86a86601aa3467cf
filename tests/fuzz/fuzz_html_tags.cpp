// Page text from the network read as tags and character references. Whatever the page
// holds: a start tag found lies whole at or after where the search began, from '<' to
// '>', its attributes inside it; an end tag found starts with "</" and its name; decoding
// never grows a text by more than a fifth, leaves a text without '&' as it is and keeps
// well-formed UTF-8 well-formed.

#include "FuzzCheck.h"
#include "core/AsciiText.h"
#include "core/HtmlEntities.h"
#include "core/HtmlTags.h"
#include "core/Utf8Text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr auto npos = std::string_view::npos;
constexpr std::string_view Names[] = {"video", "source", "script", "meta", "title", "style"};

bool Within(std::string_view part, std::string_view whole, std::size_t begin, std::size_t end)
{
    return part.data() >= whole.data() + begin && part.data() + part.size() <= whole.data() + end;
}

void CheckDecoded(std::string_view text, const std::string &decoded)
{
    FUZZ_CHECK(decoded.size() <= text.size() + text.size() / 5);
    FUZZ_CHECK(text.find('&') != npos || decoded == text);
    FUZZ_CHECK(!IsValidUtf8(text) || IsValidUtf8(decoded));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view page(reinterpret_cast<const char *>(data), size);
    for (const std::string_view name : Names) {
        std::size_t from = 0;
        while (const std::optional<HtmlStartTag> tag = FindStartTag(page, name, from)) {
            FUZZ_CHECK(tag->begin >= from && tag->begin < tag->end && tag->end <= page.size());
            FUZZ_CHECK(page[tag->begin] == '<' && page[tag->end - 1] == '>');
            FUZZ_CHECK(StartsWithNoCase(page.substr(tag->begin + 1), name));
            for (const HtmlAttribute &attribute : tag->attributes) {
                FUZZ_CHECK(Within(attribute.name, page, tag->begin, tag->end));
                FUZZ_CHECK(attribute.value.empty() || Within(attribute.value, page, tag->begin, tag->end));
                CheckDecoded(attribute.value, DecodeHtmlAttributeValue(attribute.value));
            }
            const std::size_t close = FindEndTag(page, name, tag->end);
            FUZZ_CHECK(close == npos || (close >= tag->end && StartsWithNoCase(page.substr(close), "</" + std::string(name))));
            from = tag->end;
        }
    }
    CheckDecoded(page, DecodeHtmlEntities(page));
    CheckDecoded(page, DecodeHtmlAttributeValue(page));
    return 0;
}
