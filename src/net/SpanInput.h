#pragma once

#include "core/RangePlan.h"

#include <cstdint>
#include <string>
#include <vector>

struct AVIOContext;

// Scattered byte ranges of a file, written one after another into a file of their own,
// read back as that file: each range at its own offset, zeros between them (bytes nobody
// fetched, which a reader may pass over but must never take for media: see Holds).
class SpanInput final
{
public:
    // The file holding the ranges in order; fileSize: the original file's length.
    SpanInput(std::vector<ByteRange> ranges, std::uint64_t fileSize);
    ~SpanInput();
    SpanInput(const SpanInput &) = delete;
    SpanInput &operator=(const SpanInput &) = delete;

    // Opens the file (never through a link) and the reader over it; false when it cannot.
    bool Open(const std::string &path);
    // For avformat_open_input; owned here.
    AVIOContext *Context() const { return m_io; }
    // Whether [offset, offset + size) was fetched whole.
    bool Holds(std::int64_t offset, std::int64_t size) const;
    // A reader's seek callback within a file of fileSize bytes read at at (which it
    // moves); fileSize at most INT64_MAX.
    static std::int64_t SeekWithin(std::uint64_t &at, std::uint64_t fileSize, std::int64_t offset, int whence);

private:
    static int Read(void *opaque, std::uint8_t *buffer, int size);
    static std::int64_t Seek(void *opaque, std::int64_t offset, int whence);

    std::vector<ByteRange> m_ranges;
    std::vector<std::uint64_t> m_starts; // where each range begins in the file holding them
    std::uint64_t m_fileSize;
    std::uint64_t m_at = 0;
    int m_fd = -1;
    AVIOContext *m_io = nullptr;
};
