/*
 * Checks which clipboard texts are accepted as addresses, and that an accepted text comes back
 * trimmed but otherwise unchanged, its case included.
 */
#include "core/ClipboardRule.h"
#include "core/SiteConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

namespace {

// Changes ASCII letters only, whatever the C locale, to make variants that show the rule ignores
// case.
std::string Upper(std::string_view text)
{
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
    return upper;
}

struct ClipboardCase
{
    std::string text;
    std::optional<std::string> accepted;
};

std::ostream &operator<<(std::ostream &out, const ClipboardCase &c)
{
    // The quotes make leading and trailing blanks visible in a failure message.
    return out << '"' << c.text << '"';
}

class ClipboardRuleTable : public testing::TestWithParam<ClipboardCase>
{
};

TEST_P(ClipboardRuleTable, AcceptsTrimmedComTextsOutsideTheCacheAndMediaAddresses)
{
    EXPECT_EQ(AcceptClipboardUrl(GetParam().text), GetParam().accepted);
}

const std::string Watch = "http://www.youtube.com/watch?v=abc";
const std::string Cache(GoogleVideoCacheOrigin);

// A text passes with ".com" anywhere in it, or as an http or https address whose path ends in a
// media extension; query and fragment do not count, so "clip.MP4?sig=1" passes and "clip.mp4.html"
// does not. The cache origin is refused only at the start of the trimmed text, even if ".com"
// follows; after "see " it does no harm.
INSTANTIATE_TEST_SUITE_P(Table, ClipboardRuleTable, testing::Values(
    ClipboardCase{Watch, Watch},
    ClipboardCase{" \t\x01" + Watch + "\r\n\x1F", Watch},
    ClipboardCase{Upper(Watch), Upper(Watch)},
    ClipboardCase{"look at example.Com please", "look at example.Com please"},
    ClipboardCase{Cache + "/get_video?video_id=abc", std::nullopt},
    ClipboardCase{Upper(Cache) + "/x.com", std::nullopt},
    ClipboardCase{"\r\n " + Cache + "/x", std::nullopt},
    ClipboardCase{"see " + Cache + "/x", "see " + Cache + "/x"},
    ClipboardCase{"http://www.metacafe.org/watch/1/", std::nullopt},
    ClipboardCase{"", std::nullopt},
    ClipboardCase{" \t\r\n", std::nullopt},
    // Any host's media file or stream, by its path.
    ClipboardCase{" https://cdn.example.org/v/clip.MP4?sig=1\n", "https://cdn.example.org/v/clip.MP4?sig=1"},
    ClipboardCase{"http://live.example.net/a/master.m3u8", "http://live.example.net/a/master.m3u8"},
    ClipboardCase{"https://video.example.net/x/manifest.mpd#t=3", "https://video.example.net/x/manifest.mpd#t=3"},
    ClipboardCase{"https://example.org/page.html", std::nullopt},
    ClipboardCase{"ftp://files.example.org/clip.mp4", std::nullopt},
    ClipboardCase{"https://example.org/clip.mp4.html", std::nullopt}));

} // namespace
