/*
 * Checks XmlDocument from both sides: what it reads out of well-formed input, and which fault it
 * reports for input it refuses. Each test builds a document from a string, looks at Fault() first,
 * and only then goes through Root() to children, attributes and text. Small generators build
 * inputs too large to write out, so that the depth, element and attribute bounds are tried on both
 * sides. The last tests cover references, blanks in attribute values and namespaces.
 */
#include "core/XmlDocument.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

TEST(XmlDocument, ReadsElementsAttributesAndText)
{
    // The BaseURL content arrives in pieces: its reference is decoded, the comment and processing
    // instruction vanish, the CDATA section is taken as written, and the rest joins into one text.
    // The byte order mark, the declaration and the comments around the root must not disturb
    // reading.
    const std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- made by hand -->\n"
                             "<mpd:MPD xmlns:mpd=\"urn:mpeg:dash:schema:mpd:2011\" a='x &amp; &quot;y&quot;' b = \"&#x41;&#66;\">\n"
                             "  <BaseURL>http://h/?a=1&amp;b=2<!-- note --><![CDATA[&c=<3>]]><?pi x?></BaseURL>\n"
                             "  <Period id=\"1\"/><Period id=\"2\"><Empty></Empty></Period>\n"
                             "</mpd:MPD>\n<!-- after -->\n";
    const XmlDocument document(text);
    ASSERT_EQ(document.Fault(), XmlFault::None);
    const XmlElement *root = document.Root();
    ASSERT_TRUE(root);
    // An element's name loses its prefix, while an attribute is looked up with the prefix as
    // written, as "xmlns:mpd" shows below.
    EXPECT_EQ(root->name, "MPD");
    EXPECT_EQ(document.Attribute(*root, "a"), "x & \"y\"");
    EXPECT_EQ(document.Attribute(*root, "b"), "AB");
    EXPECT_EQ(document.Attribute(*root, "xmlns:mpd"), "urn:mpeg:dash:schema:mpd:2011");
    EXPECT_FALSE(document.Attribute(*root, "c"));
    EXPECT_TRUE(document.HasAttribute(*root, "a"));

    // BaseURL has no prefix and no default namespace applies, so it is in no namespace, yet it is
    // found under a root that has one.
    const XmlElement *base = document.Child(*root, "BaseURL");
    ASSERT_TRUE(base);
    EXPECT_EQ(document.Text(*base), "http://h/?a=1&b=2&c=<3>");
    const auto periods = document.Children(*root, "Period");
    ASSERT_EQ(periods.size(), 2u);
    EXPECT_EQ(document.Attribute(*periods[1], "id"), "2");
    EXPECT_TRUE(document.Child(*periods[1], "Empty"));
    EXPECT_FALSE(document.Child(*periods[0], "Empty"));
    EXPECT_EQ(document.Text(*document.Child(*periods[1], "Empty")), "");
}

struct Broken
{
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char *name;
    std::string text;
    XmlFault fault;
};

// GoogleTest finds this by argument type and prints the short name instead of the struct, whose
// text can run to megabytes.
void PrintTo(const Broken &broken, std::ostream *out)
{
    *out << broken.name;
}

class XmlDocumentRefusal : public testing::TestWithParam<Broken>
{
};

TEST_P(XmlDocumentRefusal, HoldsNothingButItsFault)
{
    const XmlDocument document(GetParam().text);
    EXPECT_EQ(document.Fault(), GetParam().fault);
    EXPECT_FALSE(document.Root());
}

// Deep(2) gives "<a><a></a></a>": well-formed at any depth above zero, so only the nesting bound
// can refuse it.
std::string Deep(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

// The root counts as an element too: 499999 copies of "<b/>" make 500000 elements.
std::string Repeated(const std::string &inside, int count)
{
    std::string text = "<r>";
    for (int i = 0; i < count; ++i)
        text += inside;
    return text + "</r>";
}

// Ten entities of ten each: a billion "lol"s if anything expanded them.
std::string BillionLaughs()
{
    std::string text = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        text += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            text += i == 1 ? "&lol;" : "&lol" + std::to_string(i - 1) + ";";
        text += "\">";
    }
    return text + "]><lolz>&lol9;</lolz>";
}

// ManyAttributes(2) gives "<r a0='' a1=''/>". The numbered names keep the duplicate rule from
// refusing it before the count does.
std::string ManyAttributes(int count)
{
    std::string text = "<r";
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "=''";
    return text + "/>";
}

// Malformed and TooLarge are kept apart: 65 attributes on one element are Malformed, but too many
// over the whole document are TooLarge. For the latter, substr(3) cuts "<r " so the list can
// follow "<b ", and 15700 elements of 64 give 1004800 attributes, with no element over its own
// limit and the element count far below its bound.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlDocumentRefusal,
    testing::Values(Broken{"Empty", "", XmlFault::Malformed}, Broken{"OnlyText", "MPD", XmlFault::Malformed},
                    Broken{"Unclosed", "<a><b></b>", XmlFault::Malformed},
                    Broken{"Mismatched", "<a><b></a></b>", XmlFault::Malformed},
                    Broken{"PrefixMismatched", "<x:a></y:a>", XmlFault::Malformed},
                    Broken{"TwoRoots", "<a/><b/>", XmlFault::Malformed},
                    Broken{"TextAfterRoot", "<a/>x", XmlFault::Malformed},
                    Broken{"DocumentType", "<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", XmlFault::Malformed},
                    Broken{"BillionLaughs", BillionLaughs(), XmlFault::Malformed},
                    Broken{"ExternalEntity", "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>",
                           XmlFault::Malformed},
                    Broken{"DocumentTypeAfterRoot", "<a/><!DOCTYPE a>", XmlFault::Malformed},
                    Broken{"NulCharacter", std::string("<a>x\0y</a>", 11), XmlFault::Malformed},
                    Broken{"UndeclaredPrefix", "<x:a/>", XmlFault::Malformed},
                    Broken{"UndeclaredAttributePrefix", "<a x:b='1'/>", XmlFault::Malformed},
                    Broken{"PrefixOutOfScope", "<a><b xmlns:x='urn:x'/><x:c/></a>", XmlFault::Malformed},
                    Broken{"PrefixBoundToNothing", "<a xmlns:x=''><x:b/></a>", XmlFault::Malformed},
                    Broken{"UnquotedValue", "<a b=c/>", XmlFault::Malformed},
                    Broken{"NoBlankBetweenAttributes", "<a b='1'c='2'/>", XmlFault::Malformed},
                    Broken{"DuplicateAttribute", "<a b='1' b='2'/>", XmlFault::Malformed},
                    Broken{"AngleInValue", "<a b='<'/>", XmlFault::Malformed},
                    Broken{"UnclosedValue", "<a b='1/>", XmlFault::Malformed},
                    Broken{"UnclosedComment", "<a><!-- x</a>", XmlFault::Malformed},
                    Broken{"UnclosedCdata", "<a><![CDATA[x</a>", XmlFault::Malformed},
                    Broken{"CdataOutsideRoot", "<![CDATA[x]]><a/>", XmlFault::Malformed},
                    Broken{"NameStartsWithDigit", "<1a/>", XmlFault::Malformed},
                    Broken{"EmptyEndTag", "<a></>", XmlFault::Malformed},
                    Broken{"TooDeep", Deep(33), XmlFault::TooLarge},
                    Broken{"FarTooDeep", Deep(400000), XmlFault::TooLarge},
                    Broken{"TooMuchMarkup", Repeated("<!---->", 1000001), XmlFault::TooLarge},
                    Broken{"TooManyElements", Repeated("<b/>", 500000), XmlFault::TooLarge},
                    Broken{"TooManyAttributesOnOne", ManyAttributes(65), XmlFault::Malformed},
                    Broken{"TooManyAttributes", Repeated("<b " + ManyAttributes(64).substr(3), 15700), XmlFault::TooLarge}),
    [](const testing::TestParamInfo<Broken> &caseInfo) { return std::string(caseInfo.param.name); });

// The largest accepted sizes; one more level, element or attribute is refused in the table above.
TEST(XmlDocument, TakesWhatIsWithinTheBounds)
{
    EXPECT_EQ(XmlDocument(Deep(32)).Fault(), XmlFault::None);
    EXPECT_EQ(XmlDocument(Repeated("<b/>", 499999)).Fault(), XmlFault::None);
    EXPECT_EQ(XmlDocument(ManyAttributes(64)).Fault(), XmlFault::None);
}

struct References
{
    const char *name;
    std::string written;
    std::string read;
};

void PrintTo(const References &references, std::ostream *out)
{
    *out << references.name;
}

class XmlReferences : public testing::TestWithParam<References>
{
};

// The same references read in an attribute and in text.
TEST_P(XmlReferences, DecodedInAttributesAndText)
{
    // The written form stands inside double quotes and as content, so a case must not hold a bare
    // quote or "<". The argument is a temporary, gone before the lookups below, so the document
    // must not depend on it.
    const XmlDocument document("<a v=\"" + GetParam().written + "\">" + GetParam().written + "</a>");
    ASSERT_EQ(document.Fault(), XmlFault::None);
    EXPECT_EQ(document.Attribute(*document.Root(), "v"), GetParam().read);
    EXPECT_EQ(document.Text(*document.Root()), GetParam().read);
}

// Decoding is a single pass: "&amp;lt;" gives "&lt;" and is not read again. Numbers that name no
// XML character, even one with too many digits for an integer, each become U+FFFD. Anything
// unknown or incomplete stays as written, including "&#X41;", as only a small x marks hexadecimal.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlReferences,
    testing::Values(References{"Predefined", "&lt;&gt;&amp;&apos;&quot;", "<>&'\""},
                    References{"DecodedOnce", "&amp;lt;", "&lt;"},
                    References{"Numeric", "&#65;&#x42;&#x0000043;&#x1F600;", "ABC\xF0\x9F\x98\x80"},
                    References{"NoXmlCharacter", "&#0;&#1;&#xD800;&#x110000;&#99999999999999999999;",
                               "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                    // Only XML's own names: HTML's are no references here.
                    References{"HtmlNamesStay", "&eacute;&nbsp;&copy", "&eacute;&nbsp;&copy"},
                    References{"IncompleteStay", "&amp &#65 &#; &#X41; &#x; & ;", "&amp &#65 &#; &#X41; &#x; & ;"}),
    [](const testing::TestParamInfo<References> &caseInfo) { return std::string(caseInfo.param.name); });

TEST(XmlDocument, AttributeBlanksBecomeSpacesButReferencedOnesStay)
{
    // A literal tab becomes one space and the pair "\r\n" also just one, while the line feed and
    // tab written as references survive.
    const XmlDocument document("<a v='x\ty\r\nz&#10;&#9;'/>");
    ASSERT_EQ(document.Fault(), XmlFault::None);
    EXPECT_EQ(document.Attribute(*document.Root(), "v"), "x y z\n\t");
}

TEST(XmlDocument, ChildrenOfTheParentsNamespaceOrNone)
{
    // Matching goes by namespace address, not prefix: period 2 counts despite its d prefix, and 3
    // counts because xmlns="" leaves it in no namespace. "other" and 4 are in a foreign one. The
    // xlink prefix is used before its declaration in the same tag, so a tag's declarations must
    // all be read before its prefixes are judged.
    const XmlDocument document(R"(<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" xmlns:cenc="urn:mpeg:cenc:2013">
  <Period id="1"/>
  <x:Period id="other" xmlns:x="urn:other"/>
  <d:Period id="2" xmlns:d="urn:mpeg:dash:schema:mpd:2011"/>
  <Period id="3" xmlns=""/>
  <Period id="4" xmlns="urn:other"/>
  <cenc:pssh>AAAA</cenc:pssh>
  <ContentProtection cenc:default_KID="k" xlink:href="h" xmlns:xlink="http://www.w3.org/1999/xlink"/>
</MPD>)");
    ASSERT_EQ(document.Fault(), XmlFault::None);
    const XmlElement &root = *document.Root();
    EXPECT_EQ(root.nameSpace, "urn:mpeg:dash:schema:mpd:2011");
    std::vector<std::string> ids;
    for (const XmlElement *period : document.Children(root, "Period"))
        ids.push_back(document.Attribute(*period, "id").value_or(""));
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3"}));
    // The local name matches, but cenc is not the parent's namespace.
    EXPECT_FALSE(document.Child(root, "pssh"));

    const XmlElement *protection = document.Child(root, "ContentProtection");
    ASSERT_TRUE(protection);
    EXPECT_EQ(document.Attribute(*protection, "cenc:default_KID"), "k");
    // Without its prefix a prefixed attribute is not found, so a caller must ask for the name
    // exactly as the document writes it.
    EXPECT_FALSE(document.Attribute(*protection, "default_KID"));
    EXPECT_FALSE(document.Attribute(*protection, "href"));
}

} // namespace
