#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What a transfer must know to go on with its .part file in a later run: the version of
// the file the first answer named and its length, and for a stream how many of its
// segments the file holds whole and where they end.
struct ResumePoint
{
    std::string validator;             // for If-Range: a strong ETag, else Last-Modified
    std::optional<std::int64_t> total; // the announced length
    int partsWritten = 0;
    std::int64_t partsBytes = 0;

    bool operator==(const ResumePoint &) const = default;
};
