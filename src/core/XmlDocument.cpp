#include "core/XmlDocument.h"

#include "core/Utf8Text.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

namespace {

constexpr std::size_t MaxDepth = 32;
constexpr std::size_t MaxElements = 500000;
constexpr std::size_t MaxAttributes = 1000000;
constexpr std::size_t MaxAttributesPerElement = 64;
// An element takes at most two '<': a text with far more is refused before pugixml
// builds a tree for it.
constexpr std::size_t MaxMarkup = 2 * MaxElements + 2;
constexpr char32_t Replacement = 0xFFFD;
constexpr auto npos = std::string_view::npos;
constexpr std::string_view XmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::array<std::pair<std::string_view, char>, 5> PredefinedEntities{
    {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"apos;", '\''}, {"quot;", '"'}}};

// pugixml expands no entity of a document's own; it is also asked to decode no reference
// (that is done below, where a reference to no character can be caught) and to keep a
// document type declaration and any text outside the document element, so both can be
// refused. Comments, processing instructions and the XML declaration are dropped.
constexpr unsigned ParseOptions =
    pugi::parse_cdata | pugi::parse_eol | pugi::parse_wconv_attribute | pugi::parse_doctype | pugi::parse_fragment;

// Thrown inside the reader only and caught by the constructor: the document then holds
// nothing but its fault.
struct Refusal
{
    XmlFault fault;
};

bool IsXmlCharacter(std::uint32_t code)
{
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD)
        || (code >= 0x10000 && code <= 0x10FFFF);
}

int DigitValue(char c, bool hex)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Appends the reference that starts the text (just after its '&'); how much of the text
// it took, 0 when it is none and the '&' stands for itself.
std::size_t AppendReference(std::string &out, std::string_view text)
{
    if (!text.starts_with('#')) {
        for (const auto &[name, character] : PredefinedEntities)
            if (text.starts_with(name)) {
                out += character;
                return name.size();
            }
        return 0;
    }
    const bool hex = text.starts_with("#x");
    const std::size_t digits = hex ? 2 : 1;
    std::size_t end = digits;
    std::uint32_t value = 0;
    for (int digit = 0; end < text.size() && (digit = DigitValue(text[end], hex)) >= 0; ++end)
        value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit), 0x110000);
    if (end == digits || end == text.size() || text[end] != ';')
        return 0;
    AppendUtf8(out, IsXmlCharacter(value) ? static_cast<char32_t>(value) : Replacement);
    return end + 1;
}

// The predefined entities and character references decoded; anything else that starts
// with '&' is kept as it is.
std::string DecodeReferences(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    std::size_t from = 0;
    for (auto amp = text.find('&'); amp != npos; amp = text.find('&', from)) {
        decoded.append(text.substr(from, amp - from));
        const std::size_t taken = AppendReference(decoded, text.substr(amp + 1));
        if (taken == 0)
            decoded += '&';
        from = amp + 1 + taken;
    }
    decoded.append(text.substr(from));
    return decoded;
}

// "prefix:local" split; the prefix is empty for a name without one.
std::pair<std::string_view, std::string_view> SplitName(std::string_view name)
{
    const auto colon = name.find(':');
    if (colon == npos)
        return {{}, name};
    if (colon == 0 || colon + 1 == name.size() || name.find(':', colon + 1) != npos)
        throw Refusal{XmlFault::Malformed};
    return {name.substr(0, colon), name.substr(colon + 1)};
}

// A child of that local name in its parent's namespace or in none.
bool Matches(const XmlElement &parent, const XmlElement &child, std::string_view name)
{
    return child.name == name && (child.nameSpace.empty() || child.nameSpace == parent.nameSpace);
}

// The one element at the top, with nothing but blanks beside it.
pugi::xml_node DocumentElement(const pugi::xml_document &tree)
{
    pugi::xml_node element;
    for (const pugi::xml_node node : tree.children()) {
        if (node.type() != pugi::node_element || element)
            throw Refusal{XmlFault::Malformed};
        element = node;
    }
    if (!element)
        throw Refusal{XmlFault::Malformed};
    return element;
}

} // namespace

// Copies pugixml's tree into the document's flat lists, depth first without recursion,
// checking the bounds and the namespace declarations on the way.
class XmlDocument::Walk final
{
public:
    explicit Walk(XmlDocument &document) : m_document(document) { m_bindings["xml"].push_back(XmlNamespace); }

    void Run(const pugi::xml_node &root)
    {
        const std::size_t declared = m_declared.size();
        m_open.push_back({root.first_child(), Enter(root), XmlElement::None, declared});
        while (!m_open.empty()) {
            Open &top = m_open.back();
            const pugi::xml_node node = top.next;
            if (!node) {
                Leave();
                continue;
            }
            top.next = node.next_sibling();
            if (node.type() == pugi::node_element) {
                if (m_open.size() == MaxDepth)
                    throw Refusal{XmlFault::TooLarge};
                const std::size_t before = m_declared.size();
                const std::uint32_t index = Enter(node);
                // The parent's text counts only while it has no child element.
                XmlElement &parent = m_document.m_elements[top.index];
                parent.textCount = 0;
                if (top.lastChild == XmlElement::None)
                    parent.firstChild = index;
                else
                    m_document.m_elements[top.lastChild].nextSibling = index;
                top.lastChild = index;
                m_open.push_back({node.first_child(), index, XmlElement::None, before});
                continue;
            }
            // Character data or CDATA: no other node kind is kept inside an element.
            XmlElement &parent = m_document.m_elements[top.index];
            if (parent.firstChild == XmlElement::None) {
                if (parent.textCount == 0)
                    parent.firstText = static_cast<std::uint32_t>(m_document.m_texts.size());
                m_document.m_texts.push_back({node.value(), node.type() == pugi::node_pcdata});
                ++parent.textCount;
            }
        }
    }

private:
    struct Open
    {
        pugi::xml_node next; // the next child to visit
        std::uint32_t index;
        std::uint32_t lastChild;
        std::size_t declared; // where this element's own declarations start in m_declared
    };

    std::uint32_t Enter(const pugi::xml_node &node)
    {
        std::vector<XmlElement> &elements = m_document.m_elements;
        std::vector<RawAttribute> &attributes = m_document.m_attributes;
        if (elements.size() >= MaxElements)
            throw Refusal{XmlFault::TooLarge};
        XmlElement element;
        element.firstAttribute = static_cast<std::uint32_t>(attributes.size());
        for (const pugi::xml_attribute attribute : node.attributes()) {
            if (element.attributeCount == MaxAttributesPerElement)
                throw Refusal{XmlFault::Malformed};
            if (attributes.size() >= MaxAttributes)
                throw Refusal{XmlFault::TooLarge};
            const RawAttribute raw{attribute.name(), attribute.value()};
            const auto first = attributes.begin() + element.firstAttribute;
            if (raw.value.find('<') != npos
                || std::any_of(first, attributes.end(), [&](const RawAttribute &other) { return other.name == raw.name; }))
                throw Refusal{XmlFault::Malformed};
            if (raw.name == "xmlns")
                Declare({}, raw.value);
            else if (raw.name.starts_with("xmlns:"))
                Declare(SplitName(raw.name).second, raw.value);
            attributes.push_back(raw);
            ++element.attributeCount;
        }
        // Declarations on the element hold for its own names too, wherever they stand.
        for (auto it = attributes.begin() + element.firstAttribute; it != attributes.end(); ++it)
            if (const std::string_view prefix = SplitName(it->name).first; !prefix.empty() && prefix != "xmlns")
                Resolve(prefix);
        const auto [prefix, local] = SplitName(node.name());
        element.name = local;
        element.nameSpace = Resolve(prefix);
        elements.push_back(element);
        return static_cast<std::uint32_t>(elements.size() - 1);
    }

    void Leave()
    {
        const std::size_t declared = m_open.back().declared;
        for (std::size_t i = m_declared.size(); i > declared; --i) {
            const auto found = m_bindings.find(m_declared[i - 1]);
            if (found == m_bindings.end())
                continue; // every declared prefix is bound; the optimiser cannot see it
            found->second.pop_back();
            if (found->second.empty())
                m_bindings.erase(found); // only the prefixes in scope stay
        }
        m_declared.resize(declared);
        m_open.pop_back();
    }

    // The value as written: a namespace name is compared, never resolved.
    void Declare(std::string_view prefix, std::string_view name)
    {
        m_bindings[prefix].push_back(name);
        m_declared.push_back(prefix);
    }

    // The namespace a prefix stands for; without one, the default namespace (none when
    // undeclared). A prefix that was never declared makes the name meaningless.
    std::string_view Resolve(std::string_view prefix) const
    {
        const auto found = m_bindings.find(prefix);
        const bool bound = found != m_bindings.end() && !found->second.empty();
        if (prefix.empty())
            return bound ? found->second.back() : std::string_view();
        if (!bound || found->second.back().empty())
            throw Refusal{XmlFault::Malformed};
        return found->second.back();
    }

    XmlDocument &m_document;
    std::unordered_map<std::string_view, std::vector<std::string_view>> m_bindings;
    std::vector<std::string_view> m_declared; // the prefixes the open elements declare, in order
    std::vector<Open> m_open;
};

XmlDocument::XmlDocument(std::string_view text) : m_tree(std::make_unique<pugi::xml_document>())
{
    try {
        // XML has no NUL character, and pugixml's texts would end at one.
        if (text.find('\0') != npos)
            throw Refusal{XmlFault::Malformed};
        if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '<')) > MaxMarkup)
            throw Refusal{XmlFault::TooLarge};
        const pugi::xml_parse_result result = m_tree->load_buffer(text.data(), text.size(), ParseOptions, pugi::encoding_utf8);
        if (result.status == pugi::status_out_of_memory)
            throw Refusal{XmlFault::TooLarge};
        if (!result)
            throw Refusal{XmlFault::Malformed};
        Walk(*this).Run(DocumentElement(*m_tree));
    } catch (const Refusal &refusal) {
        m_fault = refusal.fault;
        m_elements.clear();
        m_attributes.clear();
        m_texts.clear();
        m_tree->reset();
    }
}

XmlDocument::~XmlDocument() = default;

const XmlElement *XmlDocument::Root() const
{
    return m_elements.empty() ? nullptr : &m_elements.front();
}

std::vector<const XmlElement *> XmlDocument::Children(const XmlElement &parent, std::string_view name) const
{
    std::vector<const XmlElement *> children;
    for (std::uint32_t i = parent.firstChild; i != XmlElement::None; i = m_elements[i].nextSibling)
        if (Matches(parent, m_elements[i], name))
            children.push_back(&m_elements[i]);
    return children;
}

const XmlElement *XmlDocument::Child(const XmlElement &parent, std::string_view name) const
{
    for (std::uint32_t i = parent.firstChild; i != XmlElement::None; i = m_elements[i].nextSibling)
        if (Matches(parent, m_elements[i], name))
            return &m_elements[i];
    return nullptr;
}

std::vector<const XmlElement *> XmlDocument::ChildrenIn(const XmlElement &parent, std::string_view nameSpace,
                                                        std::string_view name) const
{
    std::vector<const XmlElement *> children;
    for (std::uint32_t i = parent.firstChild; i != XmlElement::None; i = m_elements[i].nextSibling)
        if (m_elements[i].name == name && m_elements[i].nameSpace == nameSpace)
            children.push_back(&m_elements[i]);
    return children;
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
    return DecodeReferences(attribute->value);
}

bool XmlDocument::HasAttribute(const XmlElement &element, std::string_view name) const
{
    return FindAttribute(element, name) != nullptr;
}

std::string XmlDocument::Text(const XmlElement &element) const
{
    std::string text;
    if (element.firstChild != XmlElement::None)
        return text;
    for (std::uint32_t i = element.firstText; i < element.firstText + element.textCount; ++i)
        text += m_texts[i].characterData ? DecodeReferences(m_texts[i].text) : std::string(m_texts[i].text);
    return text;
}
