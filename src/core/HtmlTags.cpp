#include "core/HtmlTags.h"

#include "core/AsciiText.h"
#include "core/HtmlEntities.h"

#include <algorithm>
#include <array>

namespace {

constexpr auto npos = std::string_view::npos;
// Attributes past this many in one tag are read over but not kept.
constexpr std::size_t MaxAttributes = 64;
// Elements whose content the tokenizer reads as text up to their own end tag.
constexpr std::array<std::string_view, 8> TextOnlyElements = {"iframe", "noembed", "noframes", "script",
                                                              "style",  "textarea", "title",  "xmp"};

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsTextOnly(std::string_view name)
{
    return std::any_of(TextOnlyElements.begin(), TextOnlyElements.end(),
                       [name](std::string_view element) { return EqualsNoCase(element, name); });
}

// Reads the attributes from pos up to and including the tag's '>', keeping them in tag
// when one is given; where the tag ends, npos when the text ends first.
std::size_t ReadAttributes(std::string_view page, std::size_t pos, HtmlStartTag *tag)
{
    const std::size_t size = page.size();
    for (;;) {
        while (pos < size && (IsSpace(page[pos]) || page[pos] == '/'))
            ++pos;
        if (pos >= size)
            return npos;
        if (page[pos] == '>')
            return pos + 1;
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
                return npos;
            if (page[pos] == '"' || page[pos] == '\'') {
                const auto close = page.find(page[pos], pos + 1);
                if (close == npos)
                    return npos;
                attribute.value = page.substr(pos + 1, close - pos - 1);
                pos = close + 1;
            } else {
                const std::size_t valueStart = pos;
                while (pos < size && !IsSpace(page[pos]) && page[pos] != '>')
                    ++pos;
                attribute.value = page.substr(valueStart, pos - valueStart);
            }
        }
        if (tag && tag->attributes.size() < MaxAttributes)
            tag->attributes.push_back(attribute);
    }
}

// Past a comment whose "<!--" ends at pos: "-->", "--!>", or the abrupt "<!-->" and
// "<!--->"; npos when the text ends first.
std::size_t CommentEnd(std::string_view page, std::size_t pos)
{
    const std::string_view rest = page.substr(pos);
    if (rest.starts_with('>'))
        return pos + 1;
    if (rest.starts_with("->"))
        return pos + 2;
    for (auto dashes = page.find("--", pos); dashes != npos; dashes = page.find("--", dashes + 1)) {
        const std::string_view after = page.substr(dashes + 2);
        if (after.starts_with('>'))
            return dashes + 3;
        if (after.starts_with("!>"))
            return dashes + 4;
    }
    return npos;
}

// Where the end tag of a text-only element begins, at or after from: "</name" followed by
// a blank, '/' or '>'; npos when the text ends first.
std::size_t TextOnlyEnd(std::string_view page, std::string_view name, std::size_t from)
{
    const std::string closing = "</" + std::string(name);
    for (auto at = FindNoCase(page, closing, from); at != npos; at = FindNoCase(page, closing, at + 1)) {
        const std::size_t after = at + closing.size();
        if (after >= page.size())
            return npos;
        if (IsSpace(page[after]) || page[after] == '/' || page[after] == '>')
            return at;
    }
    return npos;
}

// Past what starts at lt when it is no tag: a comment, other "<!", "<?" or "</" markup
// read as one up to its '>', or a '<' of the text; npos when the text ends first.
std::size_t PastNonTag(std::string_view page, std::size_t lt)
{
    const std::string_view rest = page.substr(lt);
    if (rest.starts_with("</>"))
        return lt + 3;
    if (rest.starts_with("<!--"))
        return CommentEnd(page, lt + 4);
    if (rest.starts_with("<!") || rest.starts_with("<?") || rest.starts_with("</")) {
        const auto close = page.find('>', lt + 2);
        return close == npos ? npos : close + 1;
    }
    return lt + 1;
}

struct Tag
{
    std::size_t begin; // at '<'
    std::string_view name;
    std::size_t nameEnd; // where its attributes start
    bool closing;
};

// The next start or end tag at or after pos; nothing when the text ends first, or inside
// the tag's name.
std::optional<Tag> NextTag(std::string_view page, std::size_t pos)
{
    const std::size_t size = page.size();
    for (auto lt = page.find('<', pos); lt != npos; lt = page.find('<', pos)) {
        if (size - lt < 3)
            return std::nullopt;
        const bool closing = page[lt + 1] == '/';
        const std::size_t nameStart = closing ? lt + 2 : lt + 1;
        if (!IsLetter(page[nameStart])) {
            pos = PastNonTag(page, lt);
            if (pos == npos)
                return std::nullopt;
            continue;
        }
        std::size_t nameEnd = nameStart;
        while (nameEnd < size && !IsSpace(page[nameEnd]) && page[nameEnd] != '/' && page[nameEnd] != '>')
            ++nameEnd;
        if (nameEnd >= size)
            return std::nullopt;
        return Tag{lt, page.substr(nameStart, nameEnd - nameStart), nameEnd, closing};
    }
    return std::nullopt;
}

// Past a tag that is not the one sought: past its attributes, and past the content of a
// text-only element; npos when the text ends first.
std::size_t SkipTag(std::string_view page, const Tag &tag)
{
    const std::size_t end = ReadAttributes(page, tag.nameEnd, nullptr);
    if (end == npos || tag.closing || !IsTextOnly(tag.name))
        return end;
    return TextOnlyEnd(page, tag.name, end);
}

} // namespace

std::optional<std::string> HtmlStartTag::Attribute(std::string_view name) const
{
    for (const HtmlAttribute &attribute : attributes)
        if (EqualsNoCase(attribute.name, name))
            return DecodeHtmlAttributeValue(attribute.value);
    return std::nullopt;
}

std::optional<HtmlStartTag> FindStartTag(std::string_view page, std::string_view name, std::size_t from)
{
    for (std::size_t pos = from; pos != npos;) {
        const std::optional<Tag> found = NextTag(page, pos);
        if (!found)
            return std::nullopt;
        if (!found->closing && EqualsNoCase(found->name, name)) {
            HtmlStartTag tag;
            tag.begin = found->begin;
            tag.end = ReadAttributes(page, found->nameEnd, &tag);
            if (tag.end == npos)
                return std::nullopt;
            return tag;
        }
        pos = SkipTag(page, *found);
    }
    return std::nullopt;
}

std::size_t FindEndTag(std::string_view page, std::string_view name, std::size_t from)
{
    if (IsTextOnly(name))
        return TextOnlyEnd(page, name, from);
    for (std::size_t pos = from; pos != npos;) {
        const std::optional<Tag> found = NextTag(page, pos);
        if (!found)
            return npos;
        if (found->closing && EqualsNoCase(found->name, name))
            return found->begin;
        pos = SkipTag(page, *found);
    }
    return npos;
}
