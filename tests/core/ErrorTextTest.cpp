/*
 * Checks that WithFullStop adds a full stop depending on how the last character of a message
 * compares with the full stop itself.
 */
#include "core/ErrorText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FullStopCase
{
    std::string text;
    std::string shown;
};

class ErrorTextTest : public testing::TestWithParam<FullStopCase>
{
};

TEST_P(ErrorTextTest, AddsFullStopUnlessLastCharacterSortsAtOrBeforeIt)
{
    EXPECT_EQ(WithFullStop(GetParam().text), GetParam().shown);
}

// A hyphen, bang, blank or line break sorts before the full stop and gets none; a slash is the
// next code after it and does. The last byte of the umlaut, 0xA4, must compare as unsigned, since
// as a negative char it would sort before. Empty text becomes a lone full stop.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorTextTest,
    testing::Values(FullStopCase{"Cannot create /tmp/x", "Cannot create /tmp/x."},
                    FullStopCase{"Unable to create directory", "Unable to create directory."},
                    FullStopCase{"Already ended.", "Already ended."},
                    FullStopCase{"Ends in a hyphen -", "Ends in a hyphen -"},
                    FullStopCase{"Ends in a bang!", "Ends in a bang!"},
                    FullStopCase{"Ends in a blank ", "Ends in a blank "},
                    FullStopCase{"Ends in a slash /", "Ends in a slash /."},
                    FullStopCase{"Ends in a digit 7", "Ends in a digit 7."},
                    FullStopCase{"A question?", "A question?."},
                    FullStopCase{"Line break\n", "Line break\n"},
                    FullStopCase{"Umlaut \xC3\xA4", "Umlaut \xC3\xA4."},
                    FullStopCase{"", "."}));

} // namespace
