/*
 * Checks that CaptureVisitorCookie picks one cookie out of a cookie string and returns it as name,
 * value and closing semicolon, or returns an empty string if it is absent or unusable.
 */
#include "core/VisitorCookie.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct CookieCase
{
    std::string cookies;
    std::string captured;
};

std::ostream &operator<<(std::ostream &out, const CookieCase &c)
{
    return out << '"' << c.cookies << '"';
}

class VisitorCookieTable : public testing::TestWithParam<CookieCase>
{
};

TEST_P(VisitorCookieTable, FindsTheCookieWhereverItStands)
{
    EXPECT_EQ(CaptureVisitorCookie(GetParam().cookies), GetParam().captured);
}

// The semicolon is expected even where the input ends right after the value.
const std::string Captured = "VISITOR_INFO1_LIVE=xyz;";

// The name must match as a whole and in its exact case, at the start of a cookie. The value runs
// to the next semicolon, so further equals signs belong to it. A line break in the value rejects
// the cookie entirely, since it would begin a new header line.
INSTANTIATE_TEST_SUITE_P(Table, VisitorCookieTable, testing::Values(
    CookieCase{"VISITOR_INFO1_LIVE=xyz; b=2", Captured},
    CookieCase{"a=1; VISITOR_INFO1_LIVE=xyz; b=2", Captured},
    CookieCase{"a=1; VISITOR_INFO1_LIVE=xyz", Captured},
    CookieCase{"VISITOR_INFO1_LIVE=xyz", Captured},
    CookieCase{"a=1;VISITOR_INFO1_LIVE=xyz ;b=2", Captured},
    CookieCase{"VISITOR_INFO1_LIVE=a=b==", "VISITOR_INFO1_LIVE=a=b==;"},
    CookieCase{"XVISITOR_INFO1_LIVE=abc; VISITOR_INFO1_LIVE=xyz", Captured},
    CookieCase{"XVISITOR_INFO1_LIVE=abc; b=2", ""},
    CookieCase{"VISITOR_INFO1_LIVE_2=abc", ""},
    CookieCase{"visitor_info1_live=abc", ""},
    CookieCase{"a=VISITOR_INFO1_LIVE=abc", ""},
    CookieCase{"VISITOR_INFO1_LIVE=; b=2", ""},
    CookieCase{"VISITOR_INFO1_LIVE", ""},
    CookieCase{"a=1; b=2", ""},
    CookieCase{"", ""},
    // The value ends up in a request header.
    CookieCase{"VISITOR_INFO1_LIVE=a\r\nX-Injected: 1; b=2", ""}));

} // namespace
