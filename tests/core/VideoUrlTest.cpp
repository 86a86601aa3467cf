/*
 * Checks which addresses IsSupportedVideoUrl accepts and how NormalizeVideoUrl rewrites them, one
 * table row for each address. Normalizing either leaves an address as it is, shortens it while
 * keeping the user's spelling of the host, or builds a new one on YouTubeOrigin from an id in a
 * video list. The expected strings are put together from shared prefixes, so a row shows which of
 * these happens.
 */
#include "core/SiteConstants.h"
#include "core/VideoUrl.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct SupportCase
{
    std::string address;
    bool supported;
};

// GoogleTest finds this through the type's namespace and prints the address when a row fails;
// without it the output would be a dump of the object's bytes.
std::ostream &operator<<(std::ostream &out, const SupportCase &c)
{
    return out << '"' << c.address << '"';
}

class SupportedVideoUrl : public testing::TestWithParam<SupportCase>
{
};

TEST_P(SupportedVideoUrl, DecidesBySiteThenWatch)
{
    EXPECT_EQ(IsSupportedVideoUrl(GetParam().address), GetParam().supported);
}

// Letter case does not matter. For YouTube and Metacafe the word "watch" has to occur, but not
// necessarily in the path: the host "watch.youtube.com" and the query "q=watch" are both enough.
// Google addresses pass without it. The last row has an empty id and is still supported, as the
// form of the address decides and not the id.
INSTANTIATE_TEST_SUITE_P(Table, SupportedVideoUrl, testing::Values(
    SupportCase{"", false},
    SupportCase{"http://www.youtube.com/watch?v=abc", true},
    SupportCase{"HTTP://WWW.YOUTUBE.COM/WATCH?V=ABC", true},
    SupportCase{"http://watch.youtube.com/x", true},
    SupportCase{"http://www.youtube.com/results?q=watch", true},
    SupportCase{"http://www.youtube.com/user/someone", false},
    // The YouTube rule decides before the Google one.
    SupportCase{"http://www.youtube.com/user/someone?from=google.com", false},
    SupportCase{"http://www.metacafe.com/watch/123/title/", true},
    SupportCase{"http://WWW.METACAFE.COM/tags/x", false},
    SupportCase{"http://video.google.com/videoplay?docid=1", true},
    SupportCase{"http://www.GOOGLE.com/", true},
    SupportCase{"http://example.com/watch?v=abc", false},
    SupportCase{std::string(YouTubeOrigin) + "/watch?v=", true}));

struct NormalizeCase
{
    std::string input;
    std::string expected;
};

std::ostream &operator<<(std::ostream &out, const NormalizeCase &c)
{
    return out << '"' << c.input << '"';
}

class NormalizedVideoUrl : public testing::TestWithParam<NormalizeCase>
{
};

// The comparison is exact, letter case included, so it also proves that the user's spelling of the
// host is kept wherever H is expected.
TEST_P(NormalizedVideoUrl, GivesCanonicalForm)
{
    EXPECT_EQ(NormalizeVideoUrl(GetParam().input), GetParam().expected);
}

// H: an address start up to the domain, in the user's own case; O: the canonical origin.
const std::string H = "hTTp://WWW.YouTube.com";
const std::string O(YouTubeOrigin);
// Built from H, so it has to stay below it: constants in one file are initialised from top to
// bottom.
const std::string List = H + "/watch_videos?video_ids=";

// Parameters between "watch?" and "v=" are dropped and those after the id stay. In a list, %2C is
// an encoded comma and the index counts from 0: index=2 of id1, id2, id3 gives id3, and index=7 of
// two ids gives the last, id2. With an index the rest of the query is dropped; without one,
// "&type=0" after a single id is kept. A list address with no ids gives an empty "v=".
INSTANTIATE_TEST_SUITE_P(WorkedExamples, NormalizedVideoUrl, testing::Values(
    NormalizeCase{H + "/watch?v=abc&feature=x", H + "/watch?v=abc&feature=x"},
    NormalizeCase{H + "/WATCH?V=abc", H + "/WATCH?V=abc"},
    NormalizeCase{H + "/watch#!v=abc", H + "/watch?v=abc"},
    NormalizeCase{H + "/watch?feature=related&v=abc&t=5", H + "/watch?v=abc&t=5"},
    NormalizeCase{List + "id1%2Cid2%2Cid3", O + "/watch?v=id1"},
    NormalizeCase{List + "id1&type=0", O + "/watch?v=id1&type=0"},
    NormalizeCase{List + "id1%2Cid2%2Cid3&index=2&type=0", O + "/watch?v=id3"},
    NormalizeCase{List + "id1%2Cid2&index=1&type=0", O + "/watch?v=id2"},
    NormalizeCase{List + "id1%2Cid2&index=7&type=0", O + "/watch?v=id2"},
    NormalizeCase{H + "/watch_videos?type=0", O + "/watch?v="},
    NormalizeCase{H + "/user/someone", H + "/user/someone"},
    NormalizeCase{"http://www.metacafe.com/watch/1/x/", "http://www.metacafe.com/watch/1/x/"},
    NormalizeCase{"http://video.google.com/videoplay?docid=1", "http://video.google.com/videoplay?docid=1"}));

// With an index the lower-case separator splits as well, so INDEX=2 finds gHi, and the name of the
// parameter may be in capitals. "#!" is rewritten only if a "v=" follows. In the last row
// everything between "/watch" and "v=" goes.
INSTANTIATE_TEST_SUITE_P(EdgeCases, NormalizedVideoUrl, testing::Values(
    NormalizeCase{"", ""},
    // Without an index only the capital separator splits the list.
    NormalizeCase{List + "id1%2cid2&type=0", O + "/watch?v=id1%2cid2&type=0"},
    NormalizeCase{List + "AbC%2cdEf%2cgHi&INDEX=2&type=0", O + "/watch?v=gHi"},
    NormalizeCase{H + "/watch#!feature=x", H + "/watch#!feature=x"},
    NormalizeCase{H + "/watch/extra/v=abc", H + "/watch?v=abc"}));

// The index cases left open: the result is always one id of the list.
INSTANTIATE_TEST_SUITE_P(IndexChoices, NormalizedVideoUrl, testing::Values(
    NormalizeCase{List + "id1%2Cid2%2Cid3&index=1", O + "/watch?v=id2"},
    NormalizeCase{List + "id1%2Cid2%2Cid3&index=9", O + "/watch?v=id3"},
    NormalizeCase{List + "id1%2Cid2%2Cid3&index=0&type=0", O + "/watch?v=id1"},
    NormalizeCase{List + "id1%2Cid2%2Cid3&index=-2&type=0", O + "/watch?v=id1"},
    NormalizeCase{List + "id1%2Cid2%2Cid3&index=two&type=0", O + "/watch?v=id1"},
    NormalizeCase{List + "id1%2Cid2%2Cid3&index=&type=0", O + "/watch?v=id1"},
    NormalizeCase{List + "id1%2Cid2%2Cid3&index=99999999999999999999999", O + "/watch?v=id3"},
    NormalizeCase{List + "id1&index=1&type=0", O + "/watch?v=id1"},
    NormalizeCase{H + "/watch_videos?index=1&video_ids=id1%2Cid2", O + "/watch?v=id2"},
    NormalizeCase{H + "/watch_videos?from=a%2Cb&video_ids=id1%2Cid2&index=1", O + "/watch?v=id2"},
    NormalizeCase{List + "id1%2Cid2&index=2&next=a%2Cb", O + "/watch?v=id2"},
    NormalizeCase{H + "/watch_videos?index=2&type=0", O + "/watch?v="}));

} // namespace
