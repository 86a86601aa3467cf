/*
 * Checks which of a browser's cookies go into the Cookie header for an address, and which cookies
 * may be sent at all. The first table runs addresses against one shared constant context, the
 * second puts single cookies through IsSendableCookie.
 */
#include "core/BrowserContext.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct HeaderCase
{
    std::string name;
    std::string url;
    std::string header;
};

// gtest prints a failing parameter with this operator, which it finds because it stands in the
// same namespace as the type.
std::ostream &operator<<(std::ostream &out, const HeaderCase &c)
{
    return out << c.name;
}

class CookieHeader : public testing::TestWithParam<HeaderCase>
{
};

const BrowserContext Context{{
    {"session", "a b=\"c\"", ".media.test", "/", false, false},
    {"host", "1", "cdn.media.test", "/", false, true},
    {"secret", "2", ".media.test", "/", true, false},
    {"scoped", "3", ".media.test", "/members", false, false},
    {"broken", "x;y", ".media.test", "/", false, false},
    {"other", "4", ".elsewhere.test", "/", false, false},
}, "https://www.media.test/watch", "Mozilla/5.0"};

TEST_P(CookieHeader, SendsWhatTheBrowserWould)
{
    EXPECT_EQ(BrowserCookieHeader(Context, GetParam().url), GetParam().header);
}

// A domain or path matches only at a boundary: "/members" covers "/members/v.mp4" but not
// "/membership", and ".media.test" covers "media.test" but not "evilmedia.test".
INSTANTIATE_TEST_SUITE_P(Table, CookieHeader, testing::Values(
    HeaderCase{"domain cookie, plain http", "http://media.test/v.mp4", "session=a b=\"c\""},
    HeaderCase{"host cookie on its host, secure over TLS", "https://CDN.media.test/v.mp4",
               "session=a b=\"c\"; host=1; secret=2"},
    HeaderCase{"host cookie not on a subdomain", "http://edge.cdn.media.test/v.mp4", "session=a b=\"c\""},
    HeaderCase{"path prefix at a boundary", "http://www.media.test/members/v.mp4", "session=a b=\"c\"; scoped=3"},
    HeaderCase{"path prefix within a name", "http://www.media.test/membership", "session=a b=\"c\""},
    HeaderCase{"a host only ending alike", "http://evilmedia.test/v.mp4", ""},
    HeaderCase{"the host libcurl contacts", "http:/evil.test//media.test/v.mp4", ""},
    HeaderCase{"not an address", "not an address", ""}));

struct CookieCase
{
    std::string name;
    BrowserCookie cookie;
    bool sendable;
};

std::ostream &operator<<(std::ostream &out, const CookieCase &c)
{
    return out << c.name;
}

class SendableCookie : public testing::TestWithParam<CookieCase>
{
};

TEST_P(SendableCookie, OnlyWhatCannotBreakTheHeader)
{
    EXPECT_EQ(IsSendableCookie(GetParam().cookie), GetParam().sendable);
}

// A semicolon would start another cookie and a line break another header. An equals sign is
// harmless in the value, but in the name it would shift where the value begins.
INSTANTIATE_TEST_SUITE_P(Table, SendableCookie, testing::Values(
    CookieCase{"odd but harmless value", {"id", "\xC3\xA9 \"quoted\" =,%", "a.test", "/", false, false}, true},
    CookieCase{"line break in the value", {"id", "x\r\nX-Injected: 1", "a.test", "/", false, false}, false},
    CookieCase{"semicolon in the value", {"id", "x; admin=1", "a.test", "/", false, false}, false},
    CookieCase{"equals sign in the name", {"a=b", "x", "a.test", "/", false, false}, false},
    CookieCase{"no name", {"", "x", "a.test", "/", false, false}, false},
    CookieCase{"no domain", {"id", "x", "", "/"}, false},
    CookieCase{"relative path", {"id", "x", "a.test", "members", false, false}, false}));

} // namespace
