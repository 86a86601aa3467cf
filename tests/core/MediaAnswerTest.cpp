/*
 * Checks what is concluded from the header lines of an HTTP answer: whether it is media, whether
 * it is an HLS or DASH manifest, and which file name it offers. Each row of the table goes through
 * all four functions.
 */
#include "core/MediaAnswer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct AnswerCase
{
    // Also part of the expectation: a name beginning with Hls or Dash says the answer must be
    // recognized as that kind. Rows for error answers are therefore named PlaylistError and
    // ManifestError, without the prefix.
    const char *name;
    std::vector<std::string> headers;
    bool media;
    // Empty when no name is offered.
    std::string offeredName;
};

class MediaAnswerTest : public testing::TestWithParam<AnswerCase>
{
};

TEST_P(MediaAnswerTest, Reads)
{
    EXPECT_EQ(IsMediaAnswer(GetParam().headers), GetParam().media);
    EXPECT_EQ(IsHlsAnswer(GetParam().headers), std::string_view(GetParam().name).starts_with("Hls"));
    EXPECT_EQ(IsDashAnswer(GetParam().headers), std::string_view(GetParam().name).starts_with("Dash"));
    EXPECT_EQ(OfferedFileName(GetParam().headers), GetParam().offeredName);
}

// A media type counts only with a readable success status, so 404 and 2x0 are refused whatever the
// type says. Types match in any case and with parameters behind them. The file name is judged
// apart from the type: ExtendedNameFirst is not media and still offers one. There filename* wins
// over the plain filename before it, and its %C3%A9 and %20 are decoded to an accented e and a
// blank. Folders in a name are dropped, leaving x.mp4.
INSTANTIATE_TEST_SUITE_P(
    Table, MediaAnswerTest,
    testing::Values(
        AnswerCase{"Video", {"HTTP/1.1 200 OK", "Content-Type: video/mp4"}, true, ""},
        AnswerCase{"AudioAnyCase", {"HTTP/2 200", "content-type:  AUDIO/ogg; codecs=opus"}, true, ""},
        AnswerCase{"Page", {"HTTP/1.1 200 OK", "Content-Type: text/html; charset=utf-8"}, false, ""},
        AnswerCase{"HlsPlaylist", {"HTTP/1.1 200 OK", "content-type: application/vnd.apple.mpegurl"}, true, ""},
        AnswerCase{"HlsPlaylistOtherName", {"HTTP/1.1 200 OK", "Content-Type: Application/X-MpegURL; charset=utf-8"}, true, ""},
        AnswerCase{"DashManifest", {"HTTP/1.1 200 OK", "Content-Type: application/dash+xml; charset=utf-8"}, true, ""},
        AnswerCase{"ManifestError", {"HTTP/1.1 404 Not Found", "Content-Type: application/dash+xml"}, false, ""},
        AnswerCase{"PlaylistError", {"HTTP/1.1 403 Forbidden", "Content-Type: application/x-mpegurl"}, false, ""},
        AnswerCase{"ErrorAnswer", {"HTTP/1.1 404 Not Found", "Content-Type: video/mp4"}, false, ""},
        AnswerCase{"NoType", {"HTTP/1.1 200 OK"}, false, ""},
        AnswerCase{"GarbageStatus", {"HTTP/1.1 2x0 OK", "Content-Type: video/mp4"}, false, ""},
        AnswerCase{"QuotedName",
                   {"HTTP/1.1 200 OK", "Content-Type: video/webm", R"(Content-Disposition: attachment; filename="a \"b\".webm")"},
                   true, "a \"b\".webm"},
        AnswerCase{"ExtendedNameFirst",
                   {"HTTP/1.1 200 OK", "Content-Disposition: attachment; filename=plain.mp4; "
                                       "filename*=UTF-8''caf%C3%A9%20clip.mp4"},
                   false, "caf\xC3\xA9 clip.mp4"},
        AnswerCase{"FolderDropped", {"HTTP/1.1 200 OK", "Content-Disposition: inline; filename=\"../../etc/x.mp4\""},
                   false, "x.mp4"},
        AnswerCase{"NoName", {"HTTP/1.1 200 OK", "Content-Disposition: inline"}, false, ""}),
    [](const testing::TestParamInfo<AnswerCase> &caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
