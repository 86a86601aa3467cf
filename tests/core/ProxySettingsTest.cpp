#include "core/ProxySettings.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct ServerCase
{
    std::string text;
    std::string url; // empty: refused
    std::string shown;
};

std::ostream &operator<<(std::ostream &out, const ServerCase &c)
{
    return out << '"' << c.text << '"';
}

class ProxyServerTable : public testing::TestWithParam<ServerCase>
{
};

TEST_P(ProxyServerTable, ReadsTheWholeAddress)
{
    const std::optional<ProxyServer> server = ParseProxyServer(GetParam().text);
    ASSERT_EQ(server.has_value(), !GetParam().url.empty());
    if (!server)
        return;
    EXPECT_EQ(server->url, GetParam().url);
    EXPECT_EQ(server->Shown(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Read, ProxyServerTable, testing::Values(
    ServerCase{"127.0.0.1:3128", "http://127.0.0.1:3128", "127.0.0.1:3128"},
    ServerCase{"  http://proxy.test:8080/  ", "http://proxy.test:8080", "proxy.test:8080"},
    ServerCase{"http://me:secret@proxy.test:3128/some/path", "http://me:secret@proxy.test:3128", "proxy.test:3128"},
    ServerCase{"http://me@proxy.test", "http://me@proxy.test:80", "proxy.test:80"},
    ServerCase{"https://proxy.test", "https://proxy.test:443", "proxy.test:443"},
    ServerCase{"SOCKS5://proxy.test", "socks5://proxy.test:1080", "proxy.test:1080"},
    ServerCase{"socks5h://me:p%40ss@127.0.0.1:1080", "socks5h://me:p%40ss@127.0.0.1:1080", "127.0.0.1:1080"},
    ServerCase{"socks4://127.0.0.1:1081", "socks4://127.0.0.1:1081", "127.0.0.1:1081"},
    ServerCase{"socks4a://proxy.test:9050", "socks4a://proxy.test:9050", "proxy.test:9050"},
    ServerCase{"http://[::1]:3128", "http://[::1]:3128", "[::1]:3128"},
    ServerCase{"http://pro%78y.test:3128", "http://proxy.test:3128", "proxy.test:3128"}));

INSTANTIATE_TEST_SUITE_P(Refused, ProxyServerTable, testing::Values(
    ServerCase{"", "", ""},
    ServerCase{" \t", "", ""},
    ServerCase{"ftp://proxy.test:21", "", ""},
    ServerCase{"socks6://proxy.test:1080", "", ""},
    ServerCase{"http://", "", ""},
    ServerCase{"http://proxy.test:99999", "", ""},
    ServerCase{"http://proxy test:3128", "", ""},
    ServerCase{"http://pro%2578y.test:3128", "", ""},
    ServerCase{"https://%332", "", ""}));

struct PickCase
{
    ProxyVariables variables;
    std::string address;
    std::string proxy; // the URL given to libcurl; empty: direct
};

std::ostream &operator<<(std::ostream &out, const PickCase &c)
{
    return out << "http=\"" << c.variables.http << "\" https=\"" << c.variables.https << "\" all=\""
               << c.variables.all << "\" for " << c.address;
}

class ProxyPickTable : public testing::TestWithParam<PickCase>
{
};

TEST_P(ProxyPickTable, TheRequestSchemeChoosesItsVariable)
{
    const std::optional<ProxyServer> server = ProxyFor(ProxySettingsFrom(GetParam().variables), GetParam().address);
    EXPECT_EQ(server ? server->url : std::string(), GetParam().proxy);
}

const std::string Http = "http://plain.test:3128";
const std::string Https = "https://me:pw@secure.test:8443";
const std::string Socks = "socks5h://me:pw@127.0.0.1:1080";

INSTANTIATE_TEST_SUITE_P(Pick, ProxyPickTable, testing::Values(
    PickCase{{Http, Https, {}, {}}, "http://www.youtube.com/watch?v=a", Http},
    PickCase{{Http, Https, {}, {}}, "https://www.youtube.com/watch?v=a", Https},
    PickCase{{Http, {}, {}, {}}, "https://www.youtube.com/", ""},
    PickCase{{{}, Https, {}, {}}, "http://www.youtube.com/", ""},
    PickCase{{{}, {}, Socks, {}}, "http://www.youtube.com/", Socks},
    PickCase{{{}, {}, Socks, {}}, "https://www.youtube.com/", Socks},
    PickCase{{Http, {}, Socks, {}}, "https://www.youtube.com/", Socks},
    PickCase{{Http, " ", Socks, {}}, "https://www.youtube.com/", Socks},
    PickCase{{Http, "ftp://secure.test", Socks, {}}, "https://www.youtube.com/", ""},
    PickCase{{"plain.test:3128", {}, {}, {}}, "www.youtube.com/watch", Http},
    PickCase{{Http, Https, Socks, {}}, "ftp://files.test/a", ""},
    PickCase{{Http, Https, Socks, {}}, "http://bad host/", ""}));

TEST(ProxySettings, ExceptionsGoToLibcurlAsWritten)
{
    EXPECT_EQ(ProxySettingsFrom({Http, {}, {}, " localhost,.example.org "}).noProxy, "localhost,.example.org");
}

TEST(ProxySettings, OneProxyServesEverySchemeWithoutExceptions)
{
    const ProxySettings one = OneProxyForAll(Socks);
    EXPECT_EQ(ProxyFor(one, "http://a.test/")->url, Socks);
    EXPECT_EQ(ProxyFor(one, "https://a.test/")->url, Socks);
    EXPECT_EQ(one.noProxy, "");
    EXPECT_FALSE(ProxyFor(OneProxyForAll(""), "http://a.test/"));
}

} // namespace
