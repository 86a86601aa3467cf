#include "core/SavedIdentity.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

struct IdentityCase
{
    std::string name;
    std::optional<TimeSection> section;
    bool soundOnly;
    std::string saved;
};

class SavedUnder : public testing::TestWithParam<IdentityCase>
{
};

TEST_P(SavedUnder, WhatWasKept)
{
    const IdentityCase &c = GetParam();
    EXPECT_EQ(SavedIdentity("urn:talk:7", c.section, c.soundOnly), c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavedUnder,
    testing::Values(IdentityCase{"whole", std::nullopt, false, "urn:talk:7"},
                    IdentityCase{"section", TimeSection{62, 65}, false, "urn:talk:7\0section 62000-65000"s},
                    IdentityCase{"section to the end", TimeSection{62.5, std::nullopt}, false, "urn:talk:7\0section 62500-end"s},
                    IdentityCase{"sound", std::nullopt, true, "urn:talk:7\0sound"s},
                    IdentityCase{"sound of a section", TimeSection{0, 4}, true, "urn:talk:7\0sound section 0-4000"s}),
    [](const testing::TestParamInfo<IdentityCase> &caseInfo) {
        std::string name;
        for (const char c : caseInfo.param.name)
            name += c == ' ' ? '_' : c;
        return name;
    });

// No record of one kind answers for another: each differs from the others.
TEST(SavedUnder, NoKindStandsForAnother)
{
    const std::vector<std::string> kinds{SavedIdentity("a", std::nullopt, false), SavedIdentity("a", TimeSection{1, 2}, false),
                                         SavedIdentity("a", TimeSection{1, 2.001}, false), SavedIdentity("a", std::nullopt, true),
                                         SavedIdentity("a", TimeSection{1, 2}, true)};
    for (std::size_t i = 0; i < kinds.size(); ++i)
        for (std::size_t j = i + 1; j < kinds.size(); ++j)
            EXPECT_NE(kinds[i], kinds[j]) << i << " " << j;
}

} // namespace
