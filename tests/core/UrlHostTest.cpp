#include "core/UrlHost.h"

#include <gtest/gtest.h>

TEST(UrlHost, HostOfAbsoluteAddresses)
{
    EXPECT_EQ(HostOf("http://www.YouTube.com/watch?v=1"), "www.YouTube.com");
    EXPECT_EQ(HostOf("http://user:pw@media.example:8080/x"), "media.example");
    EXPECT_EQ(HostOf("http://host?x=//y"), "host");
    EXPECT_EQ(HostOf("http://[::1]:80/"), "[::1]");
    EXPECT_EQ(HostOf("no authority"), "");
}

TEST(UrlHost, WithinDomainMeansTheDomainOrASubdomain)
{
    EXPECT_TRUE(IsWithinDomain("http://youtube.com/x", "youtube.com"));
    EXPECT_TRUE(IsWithinDomain("http://V1.Cache.YOUTUBE.com/x", "youtube.com"));
    EXPECT_FALSE(IsWithinDomain("http://notyoutube.com/x", "youtube.com"));
    EXPECT_FALSE(IsWithinDomain("http://youtube.com.evil.example/x", "youtube.com"));
    EXPECT_FALSE(IsWithinDomain("http://evil.example/?u=youtube.com", "youtube.com"));
    EXPECT_FALSE(IsWithinDomain("http://evil.example@/x", "youtube.com"));
}
