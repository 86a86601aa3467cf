/*
 * Checks UTF-8 validation, conversion of other text from Windows-1252, and cutting to a byte
 * limit, on literals whose special characters are spelled as hex escapes.
 */
#include "core/Utf8Text.h"

#include <gtest/gtest.h>

TEST(Utf8Text, ValidityFollowsTheStandard)
{
    const std::pair<std::string, bool> table[] = {
        {"", true},
        {"plain", true},
        {"Caf\xc3\xa9", true},
        {"\xf0\x9f\x8e\xac", true},     // U+1F3AC
        {"Caf\xe9", false},             // Latin-1
        {"\xc0\xaf", false},            // overlong '/'
        {"\xe0\x80\xaf", false},        // overlong '/'
        {"\xed\xa0\x80", false},        // surrogate
        {"\xf4\x90\x80\x80", false},    // past U+10FFFF
        {"\xe2\x82", false},            // cut short
        {"\x80", false},                // lone continuation
    };
    for (const auto &[text, valid] : table)
        EXPECT_EQ(IsValidUtf8(text), valid) << text;
}

TEST(Utf8Text, OtherTextIsReadAsWindows1252)
{
    EXPECT_EQ(AsUtf8("Caf\xe9"), "Caf\xc3\xa9");
    EXPECT_EQ(AsUtf8("\x93quoted\x94"), "\xe2\x80\x9cquoted\xe2\x80\x9d");
    // Windows-1252 assigns no character to 0x81; it becomes the control character U+0081, so the
    // conversion has a result here too.
    EXPECT_EQ(AsUtf8("\x81"), "\xc2\x81");
    // The length is given because a plain literal would end at the zero byte and lose the 0x80
    // after it.
    EXPECT_TRUE(IsValidUtf8(AsUtf8(std::string("\xff\xfe\x00\x80", 4))));
}

TEST(Utf8Text, CutStopsBeforeACharacterThatDoesNotFit)
{
    EXPECT_EQ(CutUtf8("abc", 5), "abc");
    EXPECT_EQ(CutUtf8("ab\xc3\xa9", 3), "ab");
    EXPECT_EQ(CutUtf8("ab\xc3\xa9", 4), "ab\xc3\xa9");
    // The limit counts bytes: each euro sign takes three, so a limit of 5 leaves room for one.
    EXPECT_EQ(CutUtf8("\xe2\x82\xac\xe2\x82\xac", 5), "\xe2\x82\xac");
}
