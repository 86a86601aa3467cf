#include "core/XmlDocument.h"

#include "core/HtmlEntities.h"

#include <algorithm>

namespace {

constexpr std::size_t MaxDepth = 32;
constexpr std::size_t MaxElements = 500000;
constexpr std::size_t MaxAttributes = 1000000;
constexpr std::size_t MaxAttributesPerElement = 64;
constexpr auto npos = std::string_view::npos;
constexpr std::string_view Bom = "\xEF\xBB\xBF";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return IsBlank(c); });
}

bool IsNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' || c == '-'
        || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

std::string_view LocalName(std::string_view name)
{
    const std::size_t colon = name.rfind(':');
    return colon == npos ? name : name.substr(colon + 1);
}

// Thrown inside the reader only and caught by the constructor: the document then holds
// nothing but its fault.
struct Refusal
{
    XmlFault fault;
};

class Cursor final
{
public:
    explicit Cursor(std::string_view text) : m_text(text) {}

    bool AtEnd() const { return m_at >= m_text.size(); }
    std::size_t At() const { return m_at; }
    bool Next(std::string_view prefix) const { return m_text.substr(m_at).starts_with(prefix); }
    char Peek() const { return AtEnd() ? '\0' : m_text[m_at]; }
    void Skip(std::size_t count) { m_at += count; }

    std::size_t SkipBlanks()
    {
        const std::size_t start = m_at;
        while (!AtEnd() && IsBlank(m_text[m_at]))
            ++m_at;
        return m_at - start;
    }

    std::string_view Name()
    {
        const std::size_t start = m_at;
        while (!AtEnd() && IsNameCharacter(m_text[m_at]))
            ++m_at;
        const std::string_view name = m_text.substr(start, m_at - start);
        if (name.empty() || (name.front() >= '0' && name.front() <= '9') || name.front() == '-' || name.front() == '.')
            throw Refusal{XmlFault::Malformed};
        return name;
    }

    void Expect(char c)
    {
        if (Peek() != c)
            throw Refusal{XmlFault::Malformed};
        ++m_at;
    }

    // Up to and past the terminator; what lay before it.
    std::string_view Through(std::string_view terminator)
    {
        const std::size_t end = m_text.find(terminator, m_at);
        if (end == npos)
            throw Refusal{XmlFault::Malformed};
        const std::string_view passed = m_text.substr(m_at, end - m_at);
        m_at = end + terminator.size();
        return passed;
    }

    std::string_view Slice(std::size_t from, std::size_t to) const { return m_text.substr(from, to - from); }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

struct OpenElement
{
    std::uint32_t index;
    std::string_view qualifiedName;
    std::size_t contentStart;
    std::uint32_t lastChild = XmlElement::None;
};

} // namespace

XmlDocument::XmlDocument(std::string_view text)
{
    try {
        Read(text);
    } catch (const Refusal &refusal) {
        m_fault = refusal.fault;
        m_elements.clear();
        m_attributes.clear();
    }
}

void XmlDocument::Read(std::string_view text)
{
    if (text.starts_with(Bom))
        text.remove_prefix(Bom.size());
    Cursor cursor(text);
    std::vector<OpenElement> open;
    bool rootClosed = false;
    const auto closed = [&] {
        if (open.empty())
            rootClosed = true;
    };

    while (!cursor.AtEnd()) {
        if (cursor.Peek() != '<') {
            const std::size_t start = cursor.At();
            const std::size_t end = std::min(text.find('<', start), text.size());
            if (open.empty() && !IsBlank(text.substr(start, end - start)))
                throw Refusal{XmlFault::Malformed};
            cursor.Skip(end - start);
        } else if (cursor.Next("<!--")) {
            cursor.Skip(4);
            cursor.Through("-->");
        } else if (cursor.Next("<?")) {
            cursor.Skip(2);
            cursor.Through("?>");
        } else if (cursor.Next("<![CDATA[")) {
            if (open.empty())
                throw Refusal{XmlFault::Malformed};
            cursor.Skip(9);
            cursor.Through("]]>");
        } else if (cursor.Next("<!")) {
            throw Refusal{XmlFault::Malformed}; // a document type declaration
        } else if (cursor.Next("</")) {
            const std::size_t contentEnd = cursor.At();
            cursor.Skip(2);
            const std::string_view name = cursor.Name();
            cursor.SkipBlanks();
            cursor.Expect('>');
            if (open.empty() || open.back().qualifiedName != name)
                throw Refusal{XmlFault::Malformed};
            XmlElement &element = m_elements[open.back().index];
            if (element.firstChild == XmlElement::None)
                element.content = cursor.Slice(open.back().contentStart, contentEnd);
            open.pop_back();
            closed();
        } else {
            if (rootClosed)
                throw Refusal{XmlFault::Malformed}; // a second document element
            if (m_elements.size() >= MaxElements)
                throw Refusal{XmlFault::TooLarge};
            cursor.Skip(1);
            const std::string_view name = cursor.Name();
            const auto index = static_cast<std::uint32_t>(m_elements.size());
            XmlElement element;
            element.name = LocalName(name);
            element.firstAttribute = static_cast<std::uint32_t>(m_attributes.size());
            if (!open.empty()) {
                OpenElement &parent = open.back();
                if (parent.lastChild == XmlElement::None)
                    m_elements[parent.index].firstChild = index;
                else
                    m_elements[parent.lastChild].nextSibling = index;
                parent.lastChild = index;
            }
            while (true) {
                const std::size_t blanks = cursor.SkipBlanks();
                if (cursor.Peek() == '>' || cursor.Next("/>"))
                    break;
                if (blanks == 0 || element.attributeCount == MaxAttributesPerElement)
                    throw Refusal{XmlFault::Malformed};
                if (m_attributes.size() >= MaxAttributes)
                    throw Refusal{XmlFault::TooLarge};
                const std::string_view attributeName = cursor.Name();
                cursor.SkipBlanks();
                cursor.Expect('=');
                cursor.SkipBlanks();
                const char quote = cursor.Peek();
                if (quote != '"' && quote != '\'')
                    throw Refusal{XmlFault::Malformed};
                cursor.Skip(1);
                const std::string_view value = cursor.Through(std::string_view(&quote, 1));
                if (value.find('<') != npos)
                    throw Refusal{XmlFault::Malformed};
                const auto first = m_attributes.begin() + element.firstAttribute;
                if (std::any_of(first, m_attributes.end(), [&](const RawAttribute &other) { return other.name == attributeName; }))
                    throw Refusal{XmlFault::Malformed};
                m_attributes.push_back({attributeName, value});
                ++element.attributeCount;
            }
            m_elements.push_back(element);
            if (cursor.Next("/>")) {
                cursor.Skip(2);
                closed();
            } else {
                cursor.Skip(1);
                if (open.size() == MaxDepth)
                    throw Refusal{XmlFault::TooLarge};
                open.push_back({index, name, cursor.At()});
            }
        }
    }
    if (!open.empty() || !rootClosed)
        throw Refusal{XmlFault::Malformed};
}

const XmlElement *XmlDocument::Root() const
{
    return m_elements.empty() ? nullptr : &m_elements.front();
}

std::vector<const XmlElement *> XmlDocument::Children(const XmlElement &parent, std::string_view name) const
{
    std::vector<const XmlElement *> children;
    for (std::uint32_t i = parent.firstChild; i != XmlElement::None; i = m_elements[i].nextSibling)
        if (m_elements[i].name == name)
            children.push_back(&m_elements[i]);
    return children;
}

const XmlElement *XmlDocument::Child(const XmlElement &parent, std::string_view name) const
{
    for (std::uint32_t i = parent.firstChild; i != XmlElement::None; i = m_elements[i].nextSibling)
        if (m_elements[i].name == name)
            return &m_elements[i];
    return nullptr;
}

const XmlDocument::RawAttribute *XmlDocument::FindAttribute(const XmlElement &element, std::string_view name) const
{
    const auto first = m_attributes.begin() + element.firstAttribute;
    const auto last = first + element.attributeCount;
    const auto found = std::find_if(first, last, [name](const RawAttribute &attribute) { return attribute.name == name; });
    return found == last ? nullptr : &*found;
}

std::optional<std::string> XmlDocument::Attribute(const XmlElement &element, std::string_view name) const
{
    const RawAttribute *attribute = FindAttribute(element, name);
    if (!attribute)
        return std::nullopt;
    return DecodeHtmlEntities(attribute->value);
}

bool XmlDocument::HasAttribute(const XmlElement &element, std::string_view name) const
{
    return FindAttribute(element, name) != nullptr;
}

std::string XmlDocument::Text(const XmlElement &element) const
{
    // The content was checked while reading: every markup in it is complete.
    std::string text;
    std::string_view rest = element.content;
    while (!rest.empty()) {
        std::size_t end = 0;
        if (rest.starts_with("<![CDATA[")) {
            end = rest.find("]]>");
            text += rest.substr(9, end - 9);
            end += 3;
        } else if (rest.starts_with("<!--")) {
            end = rest.find("-->", 4) + 3;
        } else if (rest.starts_with("<?")) {
            end = rest.find("?>", 2) + 2;
        } else {
            end = std::min(rest.find('<', 1), rest.size());
            text += DecodeHtmlEntities(rest.substr(0, end));
        }
        rest.remove_prefix(end);
    }
    return text;
}
