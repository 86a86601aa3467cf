/*
 * Checks how a subtitle setting travels from text to files: the words are parsed into a choice,
 * the choice and a locale pick tracks from a candidate list, and a track's language names the file
 * next to the video. The parse result is optional, so a refused text stays distinct from an empty
 * one, which is a valid choice that leaves the decision to the locale.
 */
#include "core/SubtitleChoice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ParseCase
{
    std::string text;
    std::optional<SubtitleChoice> expected;
};

class SubtitleChoiceParse : public testing::TestWithParam<ParseCase>
{
};

TEST_P(SubtitleChoiceParse, ReadsTheWords)
{
    EXPECT_EQ(ParseSubtitleChoice(GetParam().text), GetParam().expected);
    // The written form only has to parse back to an equal choice, not repeat the input, which may
    // differ in case or blanks. Refused texts hold no choice to write, hence the guard.
    if (GetParam().expected) {
        EXPECT_EQ(ParseSubtitleChoice(SubtitleChoiceText(*GetParam().expected)), GetParam().expected);
    }
}

using Mode = SubtitleChoice::Mode;

// One bad entry refuses the whole text: an empty item, a leading hyphen, a line break, a 36-letter
// tag or a list of 17 languages.
INSTANTIATE_TEST_SUITE_P(
    Texts, SubtitleChoiceParse,
    testing::Values(ParseCase{"", SubtitleChoice{}}, ParseCase{"  ", SubtitleChoice{}},
                    ParseCase{"none", SubtitleChoice{Mode::None, {}}}, ParseCase{"ALL", SubtitleChoice{Mode::All, {}}},
                    ParseCase{"de", SubtitleChoice{Mode::Languages, {"de"}}},
                    ParseCase{"de, en-GB", SubtitleChoice{Mode::Languages, {"de", "en-GB"}}},
                    ParseCase{"de,,en", std::nullopt}, ParseCase{"de;rm -rf", std::nullopt},
                    ParseCase{"-de", std::nullopt}, ParseCase{"de\nen", std::nullopt},
                    ParseCase{std::string(36, 'a'), std::nullopt},
                    ParseCase{"a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q", std::nullopt}));

struct ChooseCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters and digits.
    std::string name;
    std::vector<SubtitleCandidate> candidates;
    std::string choice;
    std::string locale;
    // Indexes into candidates, in the order of the tracks rather than of the wish: "fr,en" gives
    // 0, 2.
    std::vector<std::size_t> expected;
};

class SubtitleChoosing : public testing::TestWithParam<ChooseCase>
{
};

TEST_P(SubtitleChoosing, PicksTracks)
{
    const ChooseCase &c = GetParam();
    // The parse result is dereferenced unchecked, so each row's choice must be a text the parser
    // accepts.
    EXPECT_EQ(ChooseSubtitles(c.candidates, *ParseSubtitleChoice(c.choice), c.locale), c.expected);
}

// The flag marks the default track, which is the fallback when no track has the locale's language.
const std::vector<SubtitleCandidate> EnDeFr{{"en", true}, {"de", false}, {"fr", false}};

// Languages match without their region, so a de-DE locale takes a de-AT track, and "en,en-US" both
// hit the one English track, which is still listed once. A named language that is missing gives
// nothing, with no fall back to the default. An empty tag does not match an empty locale.
INSTANTIATE_TEST_SUITE_P(
    Tracks, SubtitleChoosing,
    testing::Values(ChooseCase{"LocaleLanguage", EnDeFr, "", "de_DE.UTF-8", {1}},
                    ChooseCase{"LocaleRegionIgnored", {{"de-AT", false}, {"en", false}}, "", "de-DE", {0}},
                    ChooseCase{"DefaultWhenLocaleHasNone", EnDeFr, "", "it_IT", {0}},
                    ChooseCase{"NothingWithoutDefault", {{"en", false}, {"fr", false}}, "", "it", {}},
                    ChooseCase{"DefaultOfTheLanguageFirst", {{"de", false}, {"de", true}}, "", "de", {1}},
                    ChooseCase{"Named", EnDeFr, "fr,en", "de", {0, 2}},
                    ChooseCase{"NamedMissing", EnDeFr, "es", "de", {}},
                    ChooseCase{"NamedTwice", EnDeFr, "en,en-US", "de", {0}},
                    ChooseCase{"All", EnDeFr, "all", "de", {0, 1, 2}},
                    ChooseCase{"None", EnDeFr, "none", "de", {}},
                    ChooseCase{"UntaggedNeverMatches", {{"", false}}, "", "", {}}),
    [](const testing::TestParamInfo<ChooseCase> &caseInfo) { return caseInfo.param.name; });

struct BesideCase
{
    std::string video;
    std::string language;
    std::string expected;
};

class SubtitleFilesBeside : public testing::TestWithParam<BesideCase>
{
};

TEST_P(SubtitleFilesBeside, StayBesideTheVideo)
{
    EXPECT_EQ(SubtitleFileBeside(GetParam().video, GetParam().language), GetParam().expected);
}

// The video's extension gives way to the language and .vtt. A language that is empty or holds a
// slash or line break is replaced by "und", the standard code for undetermined, so it cannot move
// the file to another folder.
INSTANTIATE_TEST_SUITE_P(Paths, SubtitleFilesBeside,
                         testing::Values(BesideCase{"/v/Film.mp4", "de-AT", "/v/Film.de-AT.vtt"},
                                         BesideCase{"/v/Film.mkv", "", "/v/Film.und.vtt"},
                                         BesideCase{"/v/Film.mp4", "../../etc/passwd", "/v/Film.und.vtt"},
                                         BesideCase{"/v/Film.mp4", "de/x", "/v/Film.und.vtt"},
                                         BesideCase{"/v/Film.mp4", "de\nx", "/v/Film.und.vtt"}));

} // namespace
