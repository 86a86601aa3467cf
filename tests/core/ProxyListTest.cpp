#include "core/ProxyList.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct ProxyCase
{
    std::string list;
    std::string scheme;
    std::string host;
    int port;
};

std::ostream &operator<<(std::ostream &out, const ProxyCase &c)
{
    return out << '"' << c.list << "\" for " << c.scheme;
}

class ProxyForSchemeTable : public testing::TestWithParam<ProxyCase>
{
};

TEST_P(ProxyForSchemeTable, PicksHostAndPort)
{
    const ProxyAddress proxy = ProxyForScheme(GetParam().list, GetParam().scheme);
    EXPECT_EQ(proxy.host, GetParam().host);
    EXPECT_EQ(proxy.port, GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, ProxyForSchemeTable, testing::Values(
    ProxyCase{"P:8080", "http", "P", 8080},
    ProxyCase{"P:8080", "https", "P", 8080},
    ProxyCase{"http=P:8080;https=Q:443", "http", "P", 8080},
    ProxyCase{"http=P:8080;https=Q:443", "https", "Q", 443},
    ProxyCase{"ftp=Q:21;http=P:3128", "http", "P", 3128},
    ProxyCase{"P", "http", "", 0}));

INSTANTIATE_TEST_SUITE_P(Ipv6Literals, ProxyForSchemeTable, testing::Values(
    ProxyCase{"http=[::1]:3128;https=", "http", "[::1]", 3128},
    ProxyCase{"[::1]:8080", "https", "[::1]", 8080},
    ProxyCase{"http=127.0.0.1:80;https=[fe80::1]:443", "https", "[fe80::1]", 443},
    ProxyCase{"http=[::1];https=", "http", "", 0},
    ProxyCase{"http=[::1:3128;https=", "http", "", 0},
    ProxyCase{"http=::1:3128", "http", "", 0}));

INSTANTIATE_TEST_SUITE_P(EdgeCases, ProxyForSchemeTable, testing::Values(
    ProxyCase{"", "http", "", 0},
    // Another scheme only: the whole list is split at its first ':'.
    ProxyCase{"https=Q:443", "http", "https=Q", 443},
    ProxyCase{"P:port", "http", "P", 0},
    ProxyCase{"http=P:8080;", "http", "P", 8080},
    ProxyCase{"http=P", "http", "", 0},
    // An empty entry for the scheme means no proxy for it.
    ProxyCase{"http=;https=Q:443", "http", "", 0},
    // The key is matched exactly.
    ProxyCase{"HTTP=P:8080", "http", "HTTP=P", 8080},
    ProxyCase{"http=P:99999999999", "http", "P", 0}));

} // namespace
