#include "core/WebAddress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct ResolveCase
{
    std::string base;
    std::string reference;
    std::optional<std::string> resolved;
};

class ResolveWebAddressTest : public testing::TestWithParam<ResolveCase>
{
};

TEST_P(ResolveWebAddressTest, Resolves)
{
    EXPECT_EQ(ResolveWebAddress(GetParam().base, GetParam().reference), GetParam().resolved);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolveWebAddressTest,
    testing::Values(ResolveCase{"http://a.example/b/c.html", "d.mp4", "http://a.example/b/d.mp4"},
                    ResolveCase{"http://a.example/b/c.html", "../d.mp4", "http://a.example/d.mp4"},
                    ResolveCase{"https://a.example/b/", "/d.mp4?x=1#t", "https://a.example/d.mp4?x=1#t"},
                    ResolveCase{"https://a.example/b/", "//cdn.example/d.mp4", "https://cdn.example/d.mp4"},
                    ResolveCase{"https://a.example/b/", "HTTP://Other.example/x", "http://Other.example/x"},
                    ResolveCase{"http://a.example/", " \n my\nclip.mp4\t ", "http://a.example/myclip.mp4"},
                    ResolveCase{"http://a.example/", "my clip.mp4", "http://a.example/my%20clip.mp4"},
                    ResolveCase{"http://a.example/", "javascript:play()", std::nullopt},
                    ResolveCase{"http://a.example/", "ftp://a.example/x.mp4", std::nullopt},
                    ResolveCase{"http://a.example/", "", std::nullopt},
                    ResolveCase{"http://a.example/", std::string("a\0b", 3), std::nullopt},
                    ResolveCase{"not an address", "d.mp4", std::nullopt}));

TEST(WebAddress, RecognisesAbsoluteWebAddressesOnly)
{
    EXPECT_TRUE(IsWebAddress("http://a.example"));
    EXPECT_TRUE(IsWebAddress("HTTPS://a.example:8443/x?y#z"));
    EXPECT_FALSE(IsWebAddress("a.example/x"));
    EXPECT_FALSE(IsWebAddress("file:///etc/passwd"));
    EXPECT_FALSE(IsWebAddress("http://"));
    EXPECT_FALSE(IsWebAddress(" http://a.example"));
}

TEST(WebAddress, LastPathSegmentIsDecodedAfterSplitting)
{
    EXPECT_EQ(LastPathSegment("http://a.example/x/a%2Fb%20c.mp4?q=/z"), "a/b c.mp4");
    EXPECT_EQ(LastPathSegment("http://a.example"), "");
    EXPECT_EQ(PercentDecoded("100%25 %zz %4"), "100% %zz %4");
}

} // namespace
