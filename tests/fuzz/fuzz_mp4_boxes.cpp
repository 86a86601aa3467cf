// The head of a file the server says is an MP4. Any bytes and any claimed size give an
// answer that never points back into what was read (so reading more always moves on) nor
// past the file; the ranges of samples asked for from it lie within the file, in order,
// apart and never more than asked.

#include "FuzzCheck.h"
#include "core/CoalesceRanges.h"
#include "core/Mp4Boxes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 8)
        return 0;
    std::uint64_t fileSize = 0;
    std::memcpy(&fileSize, data, sizeof fileSize);
    const std::string_view head(reinterpret_cast<const char *>(data) + 8, size - 8);
    // Half the inputs name a file no larger than a little past their head.
    if ((fileSize & 1) == 0)
        fileSize = head.size() + fileSize % 4096;
    const Mp4Head found = FindMp4Index(head, fileSize);
    if (found.kind == Mp4Head::Kind::IndexFirst)
        FUZZ_CHECK(found.indexEnd <= head.size() && found.indexEnd <= fileSize);
    if (found.kind == Mp4Head::Kind::NeedMore)
        FUZZ_CHECK(found.indexEnd > head.size() && found.indexEnd <= fileSize);

    std::vector<ByteRange> pieces;
    for (std::size_t at = 8; at + 16 <= size; at += 16) {
        ByteRange piece;
        std::memcpy(&piece.first, data + at, 8);
        std::memcpy(&piece.end, data + at + 8, 8);
        pieces.push_back(piece);
    }
    const ByteRange within{fileSize / 4, fileSize};
    const std::size_t most = 1 + fileSize % 7;
    const std::vector<ByteRange> ranges = CoalesceRanges(pieces, fileSize % 1000, within, most);
    FUZZ_CHECK(ranges.size() <= most);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        FUZZ_CHECK(ranges[i].first < ranges[i].end && ranges[i].first >= within.first && ranges[i].end <= within.end);
        FUZZ_CHECK(i == 0 || ranges[i].first > ranges[i - 1].end);
    }
    return 0;
}
