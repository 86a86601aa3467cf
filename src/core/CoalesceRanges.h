#pragma once

#include "core/RangePlan.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The byte ranges to request for scattered pieces of a file: each piece clipped to
// within, empty ones dropped, the rest in order with overlapping ones and those apart by
// at most gap bytes joined (one request costs more than a few bytes more); when that
// still leaves more than most ranges, the gap doubles until it does not.
std::vector<ByteRange> CoalesceRanges(std::vector<ByteRange> pieces, std::uint64_t gap, ByteRange within,
                                      std::size_t most);
