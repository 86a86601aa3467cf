/*
 * Pins down how HTML character references become UTF-8, in running text and in attribute values.
 * Both fixtures take the same row type, an input and the exact bytes expected back, but have
 * separate tables, so the same input can have a different result in each context. The contexts
 * part over legacy names without ';': "&notit;" gives the not sign and "it;" in text, yet stays
 * whole in an attribute value.
 */
#include "core/HtmlEntities.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EntityCase
{
    std::string text;
    std::string decoded;
};

class HtmlEntitiesTest : public testing::TestWithParam<EntityCase>
{
};

TEST_P(HtmlEntitiesTest, DecodesText)
{
    EXPECT_EQ(DecodeHtmlEntities(GetParam().text), GetParam().decoded);
}

// A numeric reference counts only with its ';', so "&#65" stays as written. 150 is read as
// windows-1252 and gives U+2013, while zero, surrogates and numbers above 0x10FFFF give U+FFFD. In
// new rows, split the literal after a \x escape if a digit or a letter from a to f follows, since
// the escape would take it in.
INSTANTIATE_TEST_SUITE_P(
    Table, HtmlEntitiesTest,
    testing::Values(EntityCase{"Tom &amp; Jerry &lt;3&gt; &quot;x&quot; &apos;y&apos;", "Tom & Jerry <3> \"x\" 'y'"},
                    EntityCase{"caf&eacute; &Eacute;T&Eacute; &nbsp;", "caf\xC3\xA9 \xC3\x89T\xC3\x89 \xC2\xA0"},
                    // Names HTML 4 did not have, one of them two characters long.
                    EntityCase{"&hellip;&rarrw;&NotEqualTilde;&CounterClockwiseContourIntegral;",
                               "\xE2\x80\xA6\xE2\x86\x9D\xE2\x89\x82\xCC\xB8\xE2\x88\xB3"},
                    // The longest name the text starts with; the legacy ones need no ';'.
                    EntityCase{"&notit; &notin; &not", "\xC2\xACit; \xE2\x88\x89 \xC2\xAC"},
                    EntityCase{"&copy 2024 &ampx &amp", "\xC2\xA9 2024 &x &"},
                    EntityCase{"caf&eacute", "caf\xC3\xA9"},
                    EntityCase{"&AMP; &Amp; &hellip &notx;", "& &Amp; &hellip \xC2\xACx;"},
                    EntityCase{"&#233;&#xE9;&#Xe9;&#x1F600;", "\xC3\xA9\xC3\xA9\xC3\xA9\xF0\x9F\x98\x80"},
                    EntityCase{"&#150; &#128; &#x81;", "\xE2\x80\x93 \xE2\x82\xAC \xC2\x81"},
                    EntityCase{"&#0; &#xD800; &#x110000;", "\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD"},
                    EntityCase{"&amp;amp; once", "&amp; once"},
                    EntityCase{"&unknown; &#; &#x; &#12a; & ; &#65", "&unknown; &#; &#x; &#12a; & ; &#65"},
                    EntityCase{"&#0000000000065;", "&#0000000000065;"},
                    EntityCase{"a=1&b=2&", "a=1&b=2&"},
                    EntityCase{"", ""}));

class HtmlAttributeValueTest : public testing::TestWithParam<EntityCase>
{
};

// A legacy name without ';' followed by '=' or a letter or digit is a query parameter.
TEST_P(HtmlAttributeValueTest, DecodesAttributeValues)
{
    EXPECT_EQ(DecodeHtmlAttributeValue(GetParam().text), GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(Table, HtmlAttributeValueTest,
                         testing::Values(EntityCase{"v.mp4?a=1&amp;b=2", "v.mp4?a=1&b=2"},
                                         EntityCase{"v.mp4?a=1&copy=2&not=3", "v.mp4?a=1&copy=2&not=3"},
                                         EntityCase{"&copyx &notit; &amp1", "&copyx &notit; &amp1"},
                                         EntityCase{"&copy;x &copy- &amp", "\xC2\xA9x \xC2\xA9- &"},
                                         EntityCase{"&#233;&eacute;", "\xC3\xA9\xC3\xA9"}));

TEST(HtmlEntities, ManyAmpersandsStayAsTheyAre)
{
    // Each '&' could open a reference and none does, so the output has to equal the input. No time
    // limit is set: a slow scan shows only in the run time.
    const std::string text(100000, '&');
    EXPECT_EQ(DecodeHtmlEntities(text), text);
}

} // namespace
