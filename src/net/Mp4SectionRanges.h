#pragma once

#include "core/RangePlan.h"
#include "core/TimeSection.h"

#include <cstdint>
#include <string>
#include <vector>

// The byte ranges of an MP4 file that hold a section: every stream's samples from the
// picture's key frame at or before its start to the first frame at or after its end, a
// second more either side.
struct SectionRanges
{
    std::vector<ByteRange> ranges; // after the head, in order, apart
    double length = 0;             // of the video, in seconds; 0 when unknown
    std::string failure;           // why the index gives none
};

// head: the file's first bytes, its whole index among them; fileSize: the whole file's
// length. The index is read by libavformat from these bytes alone: nothing past them is
// read, no address is opened. A sample the index places outside the file fails it.
SectionRanges FindSectionRanges(const std::string &head, std::uint64_t fileSize, const TimeSection &section);
