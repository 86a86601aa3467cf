/*
 * Checks that the host read from an address is the one libcurl would connect to, because domain
 * checks rest on it. One table covers the host alone; the other tests cover membership of a domain
 * and the separate parts.
 */
#include "core/UrlHost.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct HostCase
{
    std::string url;
    std::string host; // the host libcurl connects to; empty when it refuses the address
};

// GoogleTest prints a failing row through this operator; without it the struct would appear as raw
// bytes. It must sit in the struct's namespace to be found.
std::ostream &operator<<(std::ostream &out, const HostCase &c)
{
    return out << '"' << c.url << '"';
}

class HostOfTable : public testing::TestWithParam<HostCase>
{
};

TEST_P(HostOfTable, IsTheHostLibcurlContacts)
{
    EXPECT_EQ(HostOf(GetParam().url), GetParam().host);
}

// User name, password and port are dropped, brackets and letter case stay, and percent escapes are
// decoded. Whatever stands before an @ is not the host. The last row passes its length, 30, since
// the string would otherwise end at the zero byte.
INSTANTIATE_TEST_SUITE_P(Table, HostOfTable, testing::Values(
    HostCase{"http://www.YouTube.com/watch?v=1", "www.YouTube.com"},
    HostCase{"http://user:pw@media.example:8080/x", "media.example"},
    HostCase{"http://host?x=//y", "host"},
    HostCase{"http://[::1]:80/", "[::1]"},
    HostCase{"no authority", ""},
    // One slash after the scheme: libcurl takes what follows as the host.
    HostCase{"http:/evil.test//www.youtube.com/m/ok", "evil.test"},
    HostCase{"www.youtube.com/watch", "www.youtube.com"},
    HostCase{"http://www.youtube.com%2eevil.test/", "www.youtube.com.evil.test"},
    HostCase{"http://%77ww.youtube.com/", "www.youtube.com"},
    HostCase{"http://x.youtube.com%2f@evil.test/", "evil.test"},
    HostCase{"http://evil.example@/x", ""},
    // Found by fuzzing: libcurl's normalised address writes a stray '%' as "%25".
    HostCase{"http:/%?ww.ybtoue.ucom%2eevil.test/x", "%25"},
    HostCase{"http://evil.test\\.youtube.com/", ""},
    HostCase{std::string("http://evil.test\0.youtube.com/", 30), ""}));

TEST(UrlHost, WithinDomainMeansTheDomainOrASubdomain)
{
    EXPECT_TRUE(IsWithinDomain("http://youtube.com/x", "youtube.com"));
    EXPECT_TRUE(IsWithinDomain("http://V1.Cache.YOUTUBE.com/x", "youtube.com"));
    // The match must begin at a dot or at the start of the host, so a shared ending is not enough.
    EXPECT_FALSE(IsWithinDomain("http://notyoutube.com/x", "youtube.com"));
    EXPECT_FALSE(IsWithinDomain("http://youtube.com.evil.example/x", "youtube.com"));
    EXPECT_FALSE(IsWithinDomain("http://evil.example/?u=youtube.com", "youtube.com"));
    // An address without a host belongs to no domain.
    EXPECT_FALSE(IsWithinDomain("http://evil.example@/x", "youtube.com"));
    EXPECT_FALSE(IsWithinDomain("http:/evil.test//www.youtube.com/m/ok", "youtube.com"));
    EXPECT_FALSE(IsWithinDomain("http://www.youtube.com%2eevil.test/", "youtube.com"));
}

TEST(UrlHost, PartsOfAnAddress)
{
    const std::optional<UrlParts> parts = ParseUrl("HTTPS://Media.Example:8443");
    ASSERT_TRUE(parts);
    // The scheme is lowered while the host keeps its case, and a missing path becomes a slash.
    EXPECT_EQ(parts->scheme, "https");
    EXPECT_EQ(parts->host, "Media.Example");
    EXPECT_EQ(parts->port, "8443");
    EXPECT_EQ(parts->path, "/");
    // Without a scheme, the word before the colon is the host, not a scheme.
    EXPECT_EQ(ParseUrl("localhost:3128")->port, "3128");
    EXPECT_EQ(ParseUrl("[::1]:3128")->host, "[::1]");
    // Ports end at 65535, so the whole address is refused.
    EXPECT_FALSE(ParseUrl("http://127.0.0.1:99999/"));
}

} // namespace
