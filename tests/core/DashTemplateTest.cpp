/*
 * Runs DASH segment address templates through ExpandDashTemplate and compares the result with an
 * expected string, or with no value where the template must be refused. The table covers text
 * forms against one full set of values, while the plain test covers values left out and results
 * that grow too long.
 */
#include "core/DashTemplate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct TemplateCase
{
    std::string text;
    std::optional<std::string> expanded;
};

class DashTemplate : public testing::TestWithParam<TemplateCase>
{
};

TEST_P(DashTemplate, Expands)
{
    // Order is representation id, bandwidth, number, time, so $Time$-$Bandwidth%010d$ gives
    // 180000-0003000000.
    const DashTemplateValues values{"v-720", 3000000, 42, 180000};
    EXPECT_EQ(ExpandDashTemplate(GetParam().text, values), GetParam().expanded) << GetParam().text;
}

// $$ stands for one dollar sign. A width pads with zeros, so %05d turns 42 into 00042; 32 is the
// widest accepted and 33 is refused. Names are matched by exact case.
INSTANTIATE_TEST_SUITE_P(
    Table, DashTemplate,
    testing::Values(TemplateCase{"$RepresentationID$/$Number$.m4s", "v-720/42.m4s"},
                    TemplateCase{"seg-$Number%05d$.m4s", "seg-00042.m4s"}, TemplateCase{"$Number%1d$", "42"},
                    TemplateCase{"$Number%d$", "42"}, TemplateCase{"$Time$-$Bandwidth%010d$", "180000-0003000000"},
                    TemplateCase{"a$$b$$$Number$", "a$b$42"}, TemplateCase{"plain.mp4", "plain.mp4"},
                    TemplateCase{"", ""}, TemplateCase{"$Number%032d$", std::string(30, '0') + "42"},
                    TemplateCase{"$Number%033d$", std::nullopt}, TemplateCase{"$Number%05x$", std::nullopt},
                    TemplateCase{"$RepresentationID%05d$", std::nullopt}, TemplateCase{"$SubNumber$", std::nullopt},
                    TemplateCase{"$number$", std::nullopt}, TemplateCase{"$Number", std::nullopt},
                    TemplateCase{"$Number%$", std::nullopt}, TemplateCase{std::string(70000, 'a'), std::nullopt}));

TEST(DashTemplate, ValuesNotGivenCannotBeUsed)
{
    const DashTemplateValues init{"v", 1, std::nullopt, std::nullopt};
    EXPECT_EQ(ExpandDashTemplate("$RepresentationID$/$Bandwidth$/init.mp4", init), "v/1/init.mp4");
    EXPECT_FALSE(ExpandDashTemplate("$Number$.m4s", init));
    EXPECT_FALSE(ExpandDashTemplate("$Time$.m4s", init));
    // Many copies of a long value stop at a sane address length.
    const std::string id(1000, 'x');
    // 100 copies of a 1000-byte id would make 100000 bytes from a template of only 1800, so the
    // limit must hold for the result too.
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "$RepresentationID$";
    EXPECT_FALSE(ExpandDashTemplate(many, {id, 1, std::nullopt, std::nullopt}));
}

} // namespace
