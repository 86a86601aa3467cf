#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A small, strict reader for XML from the network (DASH manifests): elements, attributes
// and text, with comments, processing instructions and CDATA sections understood. A
// document type declaration is refused, so no entity of the document's own can expand;
// character references and the predefined entities are decoded. Size, nesting and the
// number of elements and attributes are bounded.

enum class XmlFault { None, Malformed, TooLarge };

struct XmlElement
{
    static constexpr std::uint32_t None = UINT32_MAX;

    std::string_view name; // local name, without a namespace prefix
    std::uint32_t firstChild = None;
    std::uint32_t nextSibling = None;
    std::uint32_t firstAttribute = 0;
    std::uint32_t attributeCount = 0;
    std::string_view content; // what lies between the tags of an element without child elements
};

class XmlDocument final
{
public:
    // Reads the text, which must outlive the document.
    explicit XmlDocument(std::string_view text);

    XmlFault Fault() const { return m_fault; }
    // The document element; nullptr when the text could not be read.
    const XmlElement *Root() const;

    // The child elements of that local name, in document order.
    std::vector<const XmlElement *> Children(const XmlElement &parent, std::string_view name) const;
    const XmlElement *Child(const XmlElement &parent, std::string_view name) const;
    // An attribute by its name as written (with any prefix), references decoded.
    std::optional<std::string> Attribute(const XmlElement &element, std::string_view name) const;
    bool HasAttribute(const XmlElement &element, std::string_view name) const;
    // The text of an element without child elements, references decoded and CDATA kept.
    std::string Text(const XmlElement &element) const;

private:
    struct RawAttribute
    {
        std::string_view name;
        std::string_view value;
    };

    void Read(std::string_view text);
    const RawAttribute *FindAttribute(const XmlElement &element, std::string_view name) const;

    std::vector<XmlElement> m_elements;
    std::vector<RawAttribute> m_attributes;
    XmlFault m_fault = XmlFault::None;
};
