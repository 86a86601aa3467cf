#pragma once

#include "core/RangePlan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a file fetched in parts keeps beside its .part file, so that a later run fetches
// only the ranges still missing, of the same version:
//
//   total=536870912
//   validator="5f3a-2000000"
//   done=0-1048575,4194304-8388607
//
// (done ranges as in a Range header: first and last byte).
struct RangeRecord
{
    std::uint64_t total = 0;
    std::string validator;
    std::vector<ByteRange> done;

    bool operator==(const RangeRecord &) const = default;
};

std::string RangeRecordText(const RangeRecord &record);
// Nothing unless every line is one of the above, the version is there and has no control
// character, and each range lies inside the file.
std::optional<RangeRecord> ParseRangeRecord(std::string_view text);
