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

TEST_P(HtmlEntitiesTest, Decodes)
{
    EXPECT_EQ(DecodeHtmlEntities(GetParam().text), GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HtmlEntitiesTest,
    testing::Values(EntityCase{"Tom &amp; Jerry &lt;3&gt; &quot;x&quot; &apos;y&apos;", "Tom & Jerry <3> \"x\" 'y'"},
                    EntityCase{"caf&eacute; &Eacute;T&Eacute; &nbsp;", "caf\xC3\xA9 \xC3\x89T\xC3\x89 \xC2\xA0"},
                    EntityCase{"&#233;&#xE9;&#Xe9;&#x1F600;", "\xC3\xA9\xC3\xA9\xC3\xA9\xF0\x9F\x98\x80"},
                    EntityCase{"&#150; &#128;", "\xE2\x80\x93 \xE2\x82\xAC"},
                    EntityCase{"&#0; &#xD800; &#x110000;", "\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD"},
                    EntityCase{"&amp;amp; once", "&amp; once"},
                    EntityCase{"&unknown; &amp &#; &#x; &#12a; & ;", "&unknown; &amp &#; &#x; &#12a; & ;"},
                    EntityCase{"&#0000000000065;", "&#0000000000065;"},
                    EntityCase{"a=1&b=2&", "a=1&b=2&"},
                    EntityCase{"", ""}));

TEST(HtmlEntities, ManyAmpersandsStayAsTheyAre)
{
    const std::string text(100000, '&');
    EXPECT_EQ(DecodeHtmlEntities(text), text);
}

} // namespace
