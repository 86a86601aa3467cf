#include "core/CoalesceRanges.h"

#include <algorithm>
#include <cstdint>

namespace {

std::vector<ByteRange> Joined(const std::vector<ByteRange> &sorted, std::uint64_t gap)
{
    std::vector<ByteRange> joined;
    for (const ByteRange &piece : sorted) {
        if (!joined.empty() && (piece.first <= joined.back().end || piece.first - joined.back().end <= gap))
            joined.back().end = std::max(joined.back().end, piece.end);
        else
            joined.push_back(piece);
    }
    return joined;
}

} // namespace

std::vector<ByteRange> CoalesceRanges(std::vector<ByteRange> pieces, std::uint64_t gap, ByteRange within,
                                      std::size_t most)
{
    for (ByteRange &piece : pieces) {
        piece.first = std::max(piece.first, within.first);
        piece.end = std::min(piece.end, within.end);
    }
    std::erase_if(pieces, [](const ByteRange &piece) { return piece.first >= piece.end; });
    std::sort(pieces.begin(), pieces.end(),
              [](const ByteRange &a, const ByteRange &b) { return a.first < b.first || (a.first == b.first && a.end < b.end); });
    std::vector<ByteRange> joined = Joined(pieces, gap);
    // Once the gap passes every distance one range is left, so this ends.
    for (std::uint64_t wider = std::max<std::uint64_t>(gap, 1); joined.size() > std::max<std::size_t>(most, 1);) {
        wider = wider > UINT64_MAX / 2 ? UINT64_MAX : wider * 2;
        joined = Joined(joined, wider);
    }
    return joined;
}
