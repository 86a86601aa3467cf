/*
 * Presents a file of scattered byte ranges to libavformat as if it were the whole original. Open
 * must succeed before Context gives a usable reader; from then on libavformat calls Read and Seek,
 * which share the position m_at, counted in the original file's offsets. Read turns that position
 * into a place in the packed file through m_starts, or gives zeros where no range covers it. Holds
 * tells the two cases apart, since Read's result does not.
 */
#include "net/SpanInput.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int BufferSize = 256 * 1024;

} // namespace

// The length is capped at INT64_MAX so that SeekWithin can cast it to a signed offset without it
// turning negative.
SpanInput::SpanInput(std::vector<ByteRange> ranges, std::uint64_t fileSize)
    : m_ranges(std::move(ranges))
    , m_fileSize(std::min<std::uint64_t>(fileSize, INT64_MAX))
{
    // Running sum of the sizes before each range: [0, 100) and [500, 600) start at 0 and 100 in
    // the packed file.
    std::uint64_t start = 0;
    for (const ByteRange &range : m_ranges) {
        m_starts.push_back(start);
        start += range.Size();
    }
}

SpanInput::~SpanInput()
{
    if (m_io) {
        // avio_context_free leaves the buffer alone, and libavformat may have replaced the one
        // given in Open, so the context's current pointer is freed, and before the context.
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SpanInput::Open(const std::string &path)
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0)
        return false;
    auto *buffer = static_cast<unsigned char *>(av_malloc(BufferSize));
    if (!buffer)
        return false;
    // The context keeps this as its opaque pointer, so the object must stay at its address while
    // the context lives. Once made, the context holds the buffer; on failure it is still ours to
    // free.
    m_io = avio_alloc_context(buffer, BufferSize, 0, this, &SpanInput::Read, nullptr, &SpanInput::Seek);
    if (!m_io)
        av_free(buffer);
    return m_io != nullptr;
}

bool SpanInput::Holds(std::int64_t offset, std::int64_t size) const
{
    if (offset < 0 || size < 0)
        return false;
    const auto first = static_cast<std::uint64_t>(offset);
    // Both values are non-negative here, so the unsigned sum cannot wrap.
    const std::uint64_t end = first + static_cast<std::uint64_t>(size);
    // The ranges are in order and apart: only the last one starting at or before first can hold it.
    const auto after = std::upper_bound(m_ranges.begin(), m_ranges.end(), first,
                                        [](std::uint64_t value, const ByteRange &range) { return value < range.first; });
    return after != m_ranges.begin() && std::prev(after)->end >= end && end >= first;
}

int SpanInput::Read(void *opaque, std::uint8_t *buffer, int size)
{
    auto &input = *static_cast<SpanInput *>(opaque);
    if (input.m_at >= input.m_fileSize)
        return AVERROR_EOF;
    // Never more than size, so the casts back to int below are lossless.
    auto count = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(size), input.m_fileSize - input.m_at));
    const auto after = std::upper_bound(input.m_ranges.begin(), input.m_ranges.end(), input.m_at,
                                        [](std::uint64_t value, const ByteRange &range) { return value < range.first; });
    if (after != input.m_ranges.begin() && std::prev(after)->end > input.m_at) {
        // Inside a fetched range: its bytes, up to its end.
        const ByteRange &range = *std::prev(after);
        // With the ranges [0, 100) and [500, 600), position 520 is read at 100 + (520 - 500) =
        // 120; position 100 lies in no range and gives up to 400 zeros.
        const std::uint64_t start = input.m_starts[static_cast<std::size_t>(std::prev(after) - input.m_ranges.begin())];
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, range.end - input.m_at));
        ssize_t got = -1;
        do
            got = ::pread(input.m_fd, buffer, count, static_cast<off_t>(start + (input.m_at - range.first)));
        while (got < 0 && errno == EINTR);
        if (got < 0)
            return AVERROR(errno);
        if (got == 0)
            return AVERROR(EIO); // the file is shorter than what was fetched into it
        // A short read moves the position only by what came; the next call goes on from there.
        input.m_at += static_cast<std::uint64_t>(got);
        return static_cast<int>(got);
    }
    // Between ranges: zeros up to the next one.
    if (after != input.m_ranges.end())
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, after->first - input.m_at));
    std::memset(buffer, 0, count);
    input.m_at += count;
    return static_cast<int>(count);
}

std::int64_t SpanInput::Seek(void *opaque, std::int64_t offset, int whence)
{
    auto &input = *static_cast<SpanInput *>(opaque);
    return SeekWithin(input.m_at, input.m_fileSize, offset, whence);
}

std::int64_t SpanInput::SeekWithin(std::uint64_t &at, std::uint64_t fileSize, std::int64_t offset, int whence)
{
    const auto size = static_cast<std::int64_t>(fileSize);
    std::int64_t to = offset;
    // AVSEEK_FORCE is only a hint that may be combined with whence, so it is masked out before the
    // comparison.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        // A question about the length, not a move: at stays as it was.
        return size;
    case SEEK_SET:
        break;
    case SEEK_CUR:
        to = static_cast<std::int64_t>(at) + offset;
        break;
    case SEEK_END:
        to = size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    // The end itself is a valid position, where the next Read answers AVERROR_EOF; a refused seek
    // leaves at unchanged.
    if (to < 0 || to > size)
        return AVERROR(EINVAL);
    at = static_cast<std::uint64_t>(to);
    return to;
}
