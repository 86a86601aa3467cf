#pragma once

#include <cstdint>
#include <string_view>

// Where an MP4 file's index (its "moov" box) lies, read from the top-level boxes at the
// head of the file. Only a file whose index comes before its media can have a section
// fetched by byte ranges: the index tells where each sample is.
struct Mp4Head
{
    enum class Kind
    {
        IndexFirst, // the index ends at indexEnd, before the media ("faststart")
        NeedMore,   // the head ends inside the boxes before the media: read up to indexEnd
        IndexLast,  // the media come first (or no index before them): fetch the file whole
        NotMp4,
    };
    Kind kind = Kind::NotMp4;
    std::uint64_t indexEnd = 0; // IndexFirst: the index's end; NeedMore: how far to read at least
};

// head: the file's first bytes; fileSize: its whole length. Never reads past head; box
// sizes beyond the file, or too small to be boxes, make it no MP4.
Mp4Head FindMp4Index(std::string_view head, std::uint64_t fileSize);
