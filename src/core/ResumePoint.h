#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// How far one track of a stream got: its segments written whole and where they end.
struct TrackPoint
{
    int partsWritten = 0;
    std::int64_t partsBytes = 0;

    bool operator==(const TrackPoint &) const = default;
};

// What a transfer must know to go on with its .part file in a later run: the version of
// the file the first answer named and its length, and for a stream how far each of its
// tracks (the picture, or the only one, then the sound) got.
struct ResumePoint
{
    std::string validator;             // for If-Range: a strong ETag, else Last-Modified
    std::optional<std::int64_t> total; // the announced length
    std::array<TrackPoint, 2> tracks;

    bool operator==(const ResumePoint &) const = default;
};
