#include "core/XmlDocument.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

TEST(XmlDocument, ReadsElementsAttributesAndText)
{
    const std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- made by hand -->\n"
                             "<mpd:MPD xmlns:mpd=\"urn:mpeg:dash:schema:mpd:2011\" a='x &amp; &quot;y&quot;' b = \"&#x41;&#66;\">\n"
                             "  <BaseURL>http://h/?a=1&amp;b=2<!-- note --><![CDATA[&c=<3>]]><?pi x?></BaseURL>\n"
                             "  <Period id=\"1\"/><Period id=\"2\"><Empty></Empty></Period>\n"
                             "</mpd:MPD>\n<!-- after -->\n";
    const XmlDocument document(text);
    ASSERT_EQ(document.Fault(), XmlFault::None);
    const XmlElement *root = document.Root();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, "MPD");
    EXPECT_EQ(document.Attribute(*root, "a"), "x & \"y\"");
    EXPECT_EQ(document.Attribute(*root, "b"), "AB");
    EXPECT_EQ(document.Attribute(*root, "xmlns:mpd"), "urn:mpeg:dash:schema:mpd:2011");
    EXPECT_FALSE(document.Attribute(*root, "c"));
    EXPECT_TRUE(document.HasAttribute(*root, "a"));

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
    const char *name;
    std::string text;
    XmlFault fault;
};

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

std::string Deep(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

std::string Repeated(const std::string &inside, int count)
{
    std::string text = "<r>";
    for (int i = 0; i < count; ++i)
        text += inside;
    return text + "</r>";
}

std::string ManyAttributes(int count)
{
    std::string text = "<r";
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "=''";
    return text + "/>";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlDocumentRefusal,
    testing::Values(Broken{"Empty", "", XmlFault::Malformed}, Broken{"OnlyText", "MPD", XmlFault::Malformed},
                    Broken{"Unclosed", "<a><b></b>", XmlFault::Malformed},
                    Broken{"Mismatched", "<a><b></a></b>", XmlFault::Malformed},
                    Broken{"PrefixMismatched", "<x:a></y:a>", XmlFault::Malformed},
                    Broken{"TwoRoots", "<a/><b/>", XmlFault::Malformed},
                    Broken{"TextAfterRoot", "<a/>x", XmlFault::Malformed},
                    Broken{"DocumentType", "<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", XmlFault::Malformed},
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
                    Broken{"TooManyElements", Repeated("<b/>", 500000), XmlFault::TooLarge},
                    Broken{"TooManyAttributesOnOne", ManyAttributes(65), XmlFault::Malformed},
                    Broken{"TooManyAttributes", Repeated("<b " + ManyAttributes(64).substr(3), 15700), XmlFault::TooLarge}),
    [](const testing::TestParamInfo<Broken> &caseInfo) { return std::string(caseInfo.param.name); });

TEST(XmlDocument, TakesWhatIsWithinTheBounds)
{
    EXPECT_EQ(XmlDocument(Deep(32)).Fault(), XmlFault::None);
    EXPECT_EQ(XmlDocument(Repeated("<b/>", 499999)).Fault(), XmlFault::None);
    EXPECT_EQ(XmlDocument(ManyAttributes(64)).Fault(), XmlFault::None);
}

} // namespace
