/*
 * Checks how a reference, such as a segment name in a playlist, becomes a full address. One table
 * resolves references against a fixed base; a separate test covers bases with no path or no
 * scheme.
 */
#include "core/UrlResolution.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Resolution
{
    std::string reference;
    std::string expected;
};

class UrlResolutionTest : public testing::TestWithParam<Resolution>
{
};

TEST_P(UrlResolutionTest, ResolvesAgainstTheBase)
{
    // The base's last segment and query give way to the reference, then dot segments are removed:
    // "../g" makes /b/c/../g, thus /b/g. Surplus ".." steps stop at the root. A bare query
    // replaces only the query, and an empty reference returns the base. Blanks and line ends
    // around a reference are trimmed, and full addresses have their dot segments removed too.
    EXPECT_EQ(ResolveUrl("http://a/b/c/d;p?q", GetParam().reference), GetParam().expected);
}

// The normal and abnormal examples of RFC 3986, 5.4, with fragments dropped.
INSTANTIATE_TEST_SUITE_P(
    ReferenceExamples, UrlResolutionTest,
    testing::Values(Resolution{"g:h", "g:h"}, Resolution{"g", "http://a/b/c/g"}, Resolution{"./g", "http://a/b/c/g"},
                    Resolution{"g/", "http://a/b/c/g/"}, Resolution{"/g", "http://a/g"}, Resolution{"//g", "http://g"},
                    Resolution{"?y", "http://a/b/c/d;p?y"}, Resolution{"g?y", "http://a/b/c/g?y"},
                    Resolution{"#s", "http://a/b/c/d;p?q"}, Resolution{"g#s", "http://a/b/c/g"},
                    Resolution{";x", "http://a/b/c/;x"}, Resolution{"", "http://a/b/c/d;p?q"},
                    Resolution{".", "http://a/b/c/"}, Resolution{"./", "http://a/b/c/"},
                    Resolution{"..", "http://a/b/"}, Resolution{"../g", "http://a/b/g"},
                    Resolution{"../..", "http://a/"}, Resolution{"../../g", "http://a/g"},
                    Resolution{"../../../g", "http://a/g"}, Resolution{"../../../../g", "http://a/g"},
                    Resolution{"/./g", "http://a/g"}, Resolution{"/../g", "http://a/g"},
                    Resolution{"g.", "http://a/b/c/g."}, Resolution{"..g", "http://a/b/c/..g"},
                    Resolution{"./../g", "http://a/b/g"}, Resolution{"g/./h", "http://a/b/c/g/h"},
                    Resolution{"g/../h", "http://a/b/c/h"}, Resolution{"g;x=1/../y", "http://a/b/c/y"},
                    Resolution{"  seg-1.ts \r", "http://a/b/c/seg-1.ts"},
                    Resolution{"https://cdn.example/v/../x.ts", "https://cdn.example/x.ts"}));

TEST(UrlResolution, BaseWithoutPathOrScheme)
{
    EXPECT_EQ(ResolveUrl("http://host", "a.ts"), "http://host/a.ts");
    // The base's query is dropped and its port kept, even though no slash separates them.
    EXPECT_EQ(ResolveUrl("http://host:8080?x", "a.ts"), "http://host:8080/a.ts");
    // A base that cannot be parsed leaves the reference as it is.
    EXPECT_EQ(ResolveUrl("not an address", "a.ts"), "a.ts");
}

} // namespace
