/*
 * Checks how references found in a page or playlist are resolved against a base address, and tests
 * the smaller helpers that recognise a web address, take its last path segment and decode percent
 * escapes. Resolving runs from two tables through one test body: the first holds practical cases
 * such as stray whitespace and doubled slashes, the second the examples of the standard. Only http
 * and https results count as web addresses, so other schemes are expected to give no value.
 */
#include "core/WebAddress.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

struct ResolveCase
{
    std::string base;
    std::string reference;
    // No value means that the reference is refused, which is not the same as an empty string.
    std::optional<std::string> resolved;
};

// GoogleTest calls this to describe a failing row. It names the base too, since the same reference
// gives different results against different bases.
void PrintTo(const ResolveCase &resolveCase, std::ostream *out)
{
    *out << '"' << resolveCase.reference << "\" against " << resolveCase.base;
}

class ResolveWebAddressTest : public testing::TestWithParam<ResolveCase>
{
};

TEST_P(ResolveWebAddressTest, Resolves)
{
    EXPECT_EQ(ResolveWebAddress(GetParam().base, GetParam().reference), GetParam().resolved);
}

// The scheme comes out in lower case while the host keeps its spelling. Line breaks inside a
// reference vanish and whitespace around it is trimmed, but a space within it becomes %20, so
// "my\nclip.mp4" and "my clip.mp4" end differently. The string with a zero byte needs its length
// of 3, or it would end after "a". Doubled slashes are kept as they are: "..//a.ts" seen from /x/
// drops "x" and leaves "//a.ts". User name, IPv6 host and port are carried over from the base.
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
                    ResolveCase{"not an address", "d.mp4", std::nullopt},
                    ResolveCase{"http://h/x/m.m3u8", ".//a.ts", "http://h/x//a.ts"},
                    ResolveCase{"http://h/x/m.m3u8", "..//a.ts?q", "http://h//a.ts?q"},
                    ResolveCase{"http://h//p/m.mpd", "./a b.mp4", "http://h//p/a%20b.mp4"},
                    ResolveCase{"https://u@[::1]:8443/p?q", "a/../b#t", "https://u@[::1]:8443/b#t"}));

// The worked examples of RFC 3986 5.4 against its base "http://a/b/c/d;p?q". An empty
// reference and results that are no web address are refused.
INSTANTIATE_TEST_SUITE_P(
    Rfc3986, ResolveWebAddressTest,
    testing::Values(
        ResolveCase{"http://a/b/c/d;p?q", "g:h", std::nullopt}, ResolveCase{"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
        ResolveCase{"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
        ResolveCase{"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"}, ResolveCase{"http://a/b/c/d;p?q", "/g", "http://a/g"},
        ResolveCase{"http://a/b/c/d;p?q", "//g", "http://g/"}, ResolveCase{"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
        ResolveCase{"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
        ResolveCase{"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
        ResolveCase{"http://a/b/c/d;p?q", "g#s", "http://a/b/c/g#s"},
        ResolveCase{"http://a/b/c/d;p?q", "g?y#s", "http://a/b/c/g?y#s"},
        ResolveCase{"http://a/b/c/d;p?q", ";x", "http://a/b/c/;x"}, ResolveCase{"http://a/b/c/d;p?q", "g;x", "http://a/b/c/g;x"},
        ResolveCase{"http://a/b/c/d;p?q", "g;x?y#s", "http://a/b/c/g;x?y#s"},
        ResolveCase{"http://a/b/c/d;p?q", "", std::nullopt}, ResolveCase{"http://a/b/c/d;p?q", ".", "http://a/b/c/"},
        ResolveCase{"http://a/b/c/d;p?q", "./", "http://a/b/c/"}, ResolveCase{"http://a/b/c/d;p?q", "..", "http://a/b/"},
        ResolveCase{"http://a/b/c/d;p?q", "../", "http://a/b/"}, ResolveCase{"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
        ResolveCase{"http://a/b/c/d;p?q", "../..", "http://a/"}, ResolveCase{"http://a/b/c/d;p?q", "../../", "http://a/"},
        ResolveCase{"http://a/b/c/d;p?q", "../../g", "http://a/g"},
        ResolveCase{"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
        ResolveCase{"http://a/b/c/d;p?q", "../../../../g", "http://a/g"},
        ResolveCase{"http://a/b/c/d;p?q", "/./g", "http://a/g"}, ResolveCase{"http://a/b/c/d;p?q", "/../g", "http://a/g"},
        ResolveCase{"http://a/b/c/d;p?q", "g.", "http://a/b/c/g."}, ResolveCase{"http://a/b/c/d;p?q", ".g", "http://a/b/c/.g"},
        ResolveCase{"http://a/b/c/d;p?q", "g..", "http://a/b/c/g.."},
        ResolveCase{"http://a/b/c/d;p?q", "..g", "http://a/b/c/..g"},
        ResolveCase{"http://a/b/c/d;p?q", "./../g", "http://a/b/g"},
        ResolveCase{"http://a/b/c/d;p?q", "./g/.", "http://a/b/c/g/"},
        ResolveCase{"http://a/b/c/d;p?q", "g/./h", "http://a/b/c/g/h"},
        ResolveCase{"http://a/b/c/d;p?q", "g/../h", "http://a/b/c/h"},
        ResolveCase{"http://a/b/c/d;p?q", "g;x=1/./y", "http://a/b/c/g;x=1/y"},
        ResolveCase{"http://a/b/c/d;p?q", "g;x=1/../y", "http://a/b/c/y"},
        ResolveCase{"http://a/b/c/d;p?q", "g?y/./x", "http://a/b/c/g?y/./x"},
        ResolveCase{"http://a/b/c/d;p?q", "g?y/../x", "http://a/b/c/g?y/../x"},
        ResolveCase{"http://a/b/c/d;p?q", "g#s/./x", "http://a/b/c/g#s/./x"},
        ResolveCase{"http://a/b/c/d;p?q", "g#s/../x", "http://a/b/c/g#s/../x"},
        ResolveCase{"http://a/b/c/d;p?q", "http:g", std::nullopt}));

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
    // Splitting has to come first: %2F is then part of the name, whereas decoding first would
    // leave only "b c.mp4". A result can therefore contain a slash. The slash in the query does
    // not count as a path separator.
    EXPECT_EQ(LastPathSegment("http://a.example/x/a%2Fb%20c.mp4?q=/z"), "a/b c.mp4");
    // An address without a path gives an empty segment, not the host.
    EXPECT_EQ(LastPathSegment("http://a.example"), "");
    // An escape that is incomplete or not hexadecimal stays as it is, so "%zz" and the final "%4"
    // survive while "%25" becomes a percent sign.
    EXPECT_EQ(PercentDecoded("100%25 %zz %4"), "100% %zz %4");
}

} // namespace
