#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_document;
}

// XML from the network (DASH manifests), read by pugixml into elements, attributes and
// text. A document type declaration is refused, so no entity of the document's own can
// expand; only the five predefined entities and character references are decoded, and a
// reference to no XML character becomes U+FFFD. Element names are namespace-aware: a
// prefix must be declared, and a child is found by its local name when it lies in its
// parent's namespace or in none, so an element of another vocabulary ("cenc:pssh") never
// passes for one of the document's own. Size, nesting and the number of elements and
// attributes are bounded.

enum class XmlFault { None, Malformed, TooLarge };

struct XmlElement
{
    static constexpr std::uint32_t None = UINT32_MAX;

    std::string_view name;      // local name, without a namespace prefix
    std::string_view nameSpace; // namespace name as declared; empty for none
    std::uint32_t firstChild = None;
    std::uint32_t nextSibling = None;
    std::uint32_t firstAttribute = 0;
    std::uint32_t attributeCount = 0;
    std::uint32_t firstText = 0;
    std::uint32_t textCount = 0;
};

class XmlDocument final
{
public:
    explicit XmlDocument(std::string_view text);
    ~XmlDocument();

    XmlFault Fault() const { return m_fault; }
    // The document element; nullptr when the text could not be read.
    const XmlElement *Root() const;

    // The child elements of that local name, in document order.
    std::vector<const XmlElement *> Children(const XmlElement &parent, std::string_view name) const;
    const XmlElement *Child(const XmlElement &parent, std::string_view name) const;
    // The child elements of that local name in exactly that namespace (one of another
    // vocabulary inside the parent's: "media:content" in an RSS item).
    std::vector<const XmlElement *> ChildrenIn(const XmlElement &parent, std::string_view nameSpace,
                                               std::string_view name) const;
    // An attribute by its name as written (with any prefix), references decoded. A name
    // without a prefix never finds a prefixed attribute ("xlink:href" is not "href").
    std::optional<std::string> Attribute(const XmlElement &element, std::string_view name) const;
    bool HasAttribute(const XmlElement &element, std::string_view name) const;
    // The text of an element without child elements: character data with references
    // decoded, CDATA sections as they are.
    std::string Text(const XmlElement &element) const;

private:
    struct RawAttribute
    {
        std::string_view name;
        std::string_view value; // references not yet decoded
    };

    struct TextPiece
    {
        std::string_view text;
        bool characterData; // false for a CDATA section
    };

    class Walk;

    const RawAttribute *FindAttribute(const XmlElement &element, std::string_view name) const;

    // The tree pugixml read; the texts below point into it.
    std::unique_ptr<pugi::xml_document> m_tree;
    std::vector<XmlElement> m_elements;
    std::vector<RawAttribute> m_attributes;
    std::vector<TextPiece> m_texts;
    XmlFault m_fault = XmlFault::None;
};
