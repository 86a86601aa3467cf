/*
 * Builds small MP4 files box by box and checks what FindMp4Index says of their beginning: whether
 * the index (moov) comes before the media, after it, or cannot be told yet. The builders write
 * only headers and zero filling, since the search goes by box sizes and types. Sizes can be made
 * to disagree with the bytes present, which is how cut-off and damaged files are made.
 */
#include "core/Mp4Boxes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

namespace {

// A box of this type whose header names size bytes; body bytes follow up to the size.
std::string Box(const std::string &type, std::uint32_t size)
{
    std::string box;
    // MP4 sizes are big-endian, so the highest byte goes first.
    for (int shift = 24; shift >= 0; shift -= 8)
        box += static_cast<char>(size >> shift & 0xff);
    box += type;
    // The box does not get shorter than its 8-byte header, so a size of 1 or 4 is written as asked
    // while the header stays whole.
    box.resize(std::max<std::size_t>(box.size(), size), '\0');
    return box;
}

std::string LargeBox(const std::string &type, std::uint64_t size)
{
    // A size of 1 says that the real size follows the type as 64 bits. Only this 16-byte header is
    // written, without a body, whatever size is named.
    std::string box = Box(type, 1);
    for (int shift = 56; shift >= 0; shift -= 8)
        box += static_cast<char>(size >> shift & 0xff);
    return box;
}

struct HeadCase
{
    std::string name;
    std::string head;
    std::uint64_t fileSize; // 0: the head's size
    Mp4Head::Kind kind;
    // For NeedMore, how many bytes of the file are needed before asking again; 0 when there is no
    // index to wait for.
    std::uint64_t indexEnd;
};

class Mp4HeadRead : public testing::TestWithParam<HeadCase>
{
};

TEST_P(Mp4HeadRead, FindsTheIndexBeforeTheMedia)
{
    const HeadCase &c = GetParam();
    const Mp4Head head = FindMp4Index(c.head, c.fileSize ? c.fileSize : c.head.size());
    EXPECT_EQ(head.kind, c.kind);
    EXPECT_EQ(head.indexEnd, c.indexEnd);
}

using Kind = Mp4Head::Kind;
const std::string Ftyp = Box("ftyp", 24);

// Ftyp takes 24 bytes, so a moov of 100 ends at 124, and with a free box of 8 and a moov of 40 the
// end is 72. Where the next header is not there yet, 24 + 16 = 40 bytes are asked for, enough for
// the long form. A box reaching past the file, such as 24 + 100 in a file of 70, means it is not
// MP4.
INSTANTIATE_TEST_SUITE_P(
    Cases, Mp4HeadRead,
    testing::Values(
        HeadCase{"faststart", Ftyp + Box("moov", 100) + Box("mdat", 50), 0, Kind::IndexFirst, 124},
        HeadCase{"free box before the index", Ftyp + Box("free", 8) + Box("moov", 40) + Box("mdat", 9), 0, Kind::IndexFirst, 72},
        HeadCase{"index past the head", Ftyp + Box("moov", 100).substr(0, 30), 5000, Kind::NeedMore, 124},
        HeadCase{"header cut off", Ftyp + "\0\0", 5000, Kind::NeedMore, 40},
        HeadCase{"media first", Ftyp + Box("mdat", 50) + Box("moov", 30), 0, Kind::IndexLast, 0},
        HeadCase{"fragments", Ftyp + Box("moof", 50), 0, Kind::IndexLast, 0},
        HeadCase{"large media box first", Ftyp + LargeBox("mdat", 4000), 4000 + 24, Kind::IndexLast, 0},
        HeadCase{"large index", Ftyp + LargeBox("moov", 16), 0, Kind::IndexFirst, 40},
        HeadCase{"no index at all", Ftyp + Box("free", 16), 0, Kind::IndexLast, 0},
        HeadCase{"not MP4", std::string("<html><body>not a video</body></html>"), 0, Kind::NotMp4, 0},
        HeadCase{"box larger than the file", Ftyp + Box("moov", 100).substr(0, 40), 70, Kind::NotMp4, 0},
        HeadCase{"box smaller than its header", Ftyp + Box("moov", 4) + std::string(20, '\0'), 0, Kind::NotMp4, 0},
        HeadCase{"unprintable type", Ftyp + Box(std::string("mo\0v", 4), 30), 0, Kind::NotMp4, 0},
        HeadCase{"empty", std::string(), 0, Kind::NotMp4, 0},
        HeadCase{"absurd file size", Ftyp + Box("moov", 30), UINT64_MAX, Kind::NotMp4, 0}),
    [](const testing::TestParamInfo<HeadCase> &caseInfo) {
        // GoogleTest allows only letters, digits and underscores in test names, so blanks are
        // replaced. The cast is needed because isalnum is undefined for negative char values.
        std::string name;
        for (const char c : caseInfo.param.name)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

} // namespace
