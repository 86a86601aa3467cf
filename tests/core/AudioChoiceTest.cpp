/*
 * Checks which audio candidate is picked for a locale, by comparing the returned index with a
 * table of expected ones.
 */
#include "core/AudioChoice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct ChoiceCase
{
    const char *name;
    std::vector<AudioCandidate> candidates;
    std::string locale;
    // An index into candidates, or nothing when the list is empty.
    std::optional<std::size_t> chosen;
};

class AudioChoice : public testing::TestWithParam<ChoiceCase>
{
};

TEST_P(AudioChoice, PicksByLanguageThenPreferenceThenOrder)
{
    EXPECT_EQ(ChooseAudio(GetParam().candidates, GetParam().locale), GetParam().chosen);
}

// Locale "de" matches entries 1 and 2, and the third field, set only in entry 2, decides for 2.
// Locale "fr" matches none, so entry 0 wins by its second field. Where both flags compete within a
// language, the second field outranks the third.
const std::vector<AudioCandidate> Three = {{"en", true, true}, {"de-DE", false, false}, {"de", false, true}};

INSTANTIATE_TEST_SUITE_P(
    Table, AudioChoice,
    testing::Values(ChoiceCase{"LocaleLanguageWithAutoselectTieBreak", Three, "de", 2},
                    ChoiceCase{"PosixLocale", Three, "de_AT.UTF-8", 2}, ChoiceCase{"IgnoringCase", Three, "DE", 2},
                    ChoiceCase{"PreferredWithoutMatch", Three, "fr", 0}, ChoiceCase{"NoLocale", Three, "", 0},
                    ChoiceCase{"FirstWithNothingElse", {{"fr", false, false}, {"it", false, false}}, "de", 0},
                    ChoiceCase{"PreferredAmongTheLanguage", {{"de", false, true}, {"de", true, false}}, "de", 1},
                    ChoiceCase{"UnnamedLanguageNeverMatches", {{"", false, false}, {"", true, false}}, "", 1},
                    ChoiceCase{"PrimarySubtagOnly", {{"deu", false, false}, {"d", false, false}, {"de-CH", false, false}}, "de", 2},
                    ChoiceCase{"Nothing", {}, "de", std::nullopt}),
    [](const testing::TestParamInfo<ChoiceCase> &caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
