#include "core/HtmlTags.h"

#include "core/AsciiText.h"
#include "core/HtmlEntities.h"

namespace {

constexpr auto npos = std::string_view::npos;
// Attributes past this many in one tag are read over but not kept.
constexpr std::size_t MaxAttributes = 64;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Reads the attributes from pos up to and including the tag's '>'; false when the text
// ends first.
bool ReadAttributes(std::string_view page, std::size_t pos, HtmlStartTag &tag)
{
    const std::size_t size = page.size();
    for (;;) {
        while (pos < size && (IsSpace(page[pos]) || page[pos] == '/'))
            ++pos;
        if (pos >= size)
            return false;
        if (page[pos] == '>') {
            tag.end = pos + 1;
            return true;
        }
        const std::size_t nameStart = pos++;
        while (pos < size && !IsSpace(page[pos]) && page[pos] != '/' && page[pos] != '>' && page[pos] != '=')
            ++pos;
        HtmlAttribute attribute{page.substr(nameStart, pos - nameStart), {}};
        while (pos < size && IsSpace(page[pos]))
            ++pos;
        if (pos < size && page[pos] == '=') {
            ++pos;
            while (pos < size && IsSpace(page[pos]))
                ++pos;
            if (pos >= size)
                return false;
            if (page[pos] == '"' || page[pos] == '\'') {
                const auto close = page.find(page[pos], pos + 1);
                if (close == npos)
                    return false;
                attribute.value = page.substr(pos + 1, close - pos - 1);
                pos = close + 1;
            } else {
                const std::size_t valueStart = pos;
                while (pos < size && !IsSpace(page[pos]) && page[pos] != '>')
                    ++pos;
                attribute.value = page.substr(valueStart, pos - valueStart);
            }
        }
        if (tag.attributes.size() < MaxAttributes)
            tag.attributes.push_back(attribute);
    }
}

} // namespace

std::optional<std::string> HtmlStartTag::Attribute(std::string_view name) const
{
    for (const HtmlAttribute &attribute : attributes)
        if (EqualsNoCase(attribute.name, name))
            return DecodeHtmlEntities(attribute.value);
    return std::nullopt;
}

std::optional<HtmlStartTag> FindStartTag(std::string_view page, std::string_view name, std::size_t from)
{
    const std::string opening = "<" + std::string(name);
    for (auto at = FindNoCase(page, opening, from); at != npos; at = FindNoCase(page, opening, at + 1)) {
        const std::size_t afterName = at + opening.size();
        if (afterName >= page.size())
            return std::nullopt;
        const char next = page[afterName];
        if (!IsSpace(next) && next != '/' && next != '>')
            continue; // a longer name ("<metadata")
        HtmlStartTag tag;
        tag.begin = at;
        if (!ReadAttributes(page, afterName, tag))
            return std::nullopt;
        return tag;
    }
    return std::nullopt;
}

std::size_t FindEndTag(std::string_view page, std::string_view name, std::size_t from)
{
    return FindNoCase(page, "</" + std::string(name), from);
}
