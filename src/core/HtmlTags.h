#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Tags of page text, read as a browser's tokenizer reads them: attribute values in
// double, single or no quotes, a '>' inside quotes belongs to the value; comments
// ("<!-- -->", "<!...>", "<?...>") and the text of elements whose content is no markup
// (script, style, title, textarea, xmp, iframe, noembed, noframes) hold no tag. A search
// reads the text from where it starts as markup, and is linear in the text it walks; the
// texts returned point into the page.

struct HtmlAttribute
{
    std::string_view name;  // as written
    std::string_view value; // raw: character references not yet decoded
};

struct HtmlStartTag
{
    std::size_t begin = 0; // at '<'
    std::size_t end = 0;   // after '>'
    std::vector<HtmlAttribute> attributes;

    // The first attribute of that name (ignoring ASCII case), character references
    // decoded; nothing when the tag has none.
    std::optional<std::string> Attribute(std::string_view name) const;
};

// The first start tag of that name (ignoring ASCII case) at or after from; nothing when
// there is none, or when its '>' has not arrived yet.
std::optional<HtmlStartTag> FindStartTag(std::string_view page, std::string_view name, std::size_t from = 0);

// Where the first end tag of that name ("</name", ignoring ASCII case) at or after from
// begins; npos when there is none. For an element whose content is no markup, from is
// taken to lie in that content, which only its end tag ends.
std::size_t FindEndTag(std::string_view page, std::string_view name, std::size_t from);
