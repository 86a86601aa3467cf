/*
 * Checks that language tags, in two or three letters and with or without a region, map to the
 * three-letter bibliographic code.
 */
#include "core/ContainerLanguage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LanguageCase
{
    std::string tag;
    std::string expected;
};

class ContainerLanguages : public testing::TestWithParam<LanguageCase>
{
};

TEST_P(ContainerLanguages, GiveTheBibliographicCode)
{
    EXPECT_EQ(ContainerLanguage(GetParam().tag), GetParam().expected);
}

// Only the part before '-' or '_' counts, in either case. A language without a known code gives an
// empty string, as does an empty tag.
INSTANTIATE_TEST_SUITE_P(Tags, ContainerLanguages,
                         testing::Values(LanguageCase{"de", "ger"}, LanguageCase{"de-AT", "ger"},
                                         LanguageCase{"de_DE.UTF-8", "ger"}, LanguageCase{"deu", "ger"},
                                         LanguageCase{"EN", "eng"}, LanguageCase{"zh-Hant", "chi"},
                                         LanguageCase{"tlh", ""}, LanguageCase{"", ""}));

} // namespace
