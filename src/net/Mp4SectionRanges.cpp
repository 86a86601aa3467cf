/*
 * Finds the byte ranges of an MP4 file that a time section needs, from the file's first bytes
 * alone. libavformat parses the head through ReadHead and SeekHead, which share one HeadReader.
 * The sample index it builds is walked twice: over the leading stream to fix the time window, then
 * over every stream to turn the samples inside that window into pieces of the file. CoalesceRanges
 * makes the final list of those pieces, and a failure returns early with its reason set.
 */
#include "net/Mp4SectionRanges.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/mem.h>
}

#include "core/CoalesceRanges.h"
#include "net/SpanInput.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace {

constexpr double Margin = 1;                       // seconds fetched either side of the section
constexpr std::uint64_t Gap = 64 * 1024;           // bytes worth one request less
constexpr std::size_t MostRanges = 4096;
constexpr int BufferSize = 64 * 1024;

// The head, read as the whole file: past it there is nothing.
struct HeadReader
{
    // A reference, so the caller's string must outlive the reader.
    const std::string &head;
    std::uint64_t fileSize;
    // May lie past the head, since seeks are measured against fileSize; ReadHead then answers end
    // of file.
    std::uint64_t at = 0;
};

int ReadHead(void *opaque, std::uint8_t *buffer, int size)
{
    auto &reader = *static_cast<HeadReader *>(opaque);
    if (reader.at >= reader.head.size())
        return AVERROR_EOF;
    // Compared in 64 bits and cut to what the head still holds: with a head of 100000 bytes, at
    // 65536, a request for 65536 copies 34464.
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(size), reader.head.size() - reader.at));
    std::memcpy(buffer, reader.head.data() + reader.at, count);
    reader.at += count;
    return static_cast<int>(count);
}

std::int64_t SeekHead(void *opaque, std::int64_t offset, int whence)
{
    auto &reader = *static_cast<HeadReader *>(opaque);
    return SpanInput::SeekWithin(reader.at, reader.fileSize, offset, whence);
}

struct InputCloser
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct IoFreer
{
    void operator()(AVIOContext *io) const
    {
        // libavformat may have put another buffer in place of the first, so the one freed is the
        // one io holds now; avio_context_free does not free it.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

double Seconds(std::int64_t ticks, AVRational base)
{
    return static_cast<double>(ticks) * av_q2d(base);
}

} // namespace

SectionRanges FindSectionRanges(const std::string &head, std::uint64_t fileSize, const TimeSection &section)
{
    SectionRanges found;
    // libavformat's offsets are signed 64-bit numbers, so a larger size could not be expressed.
    if (fileSize < head.size() || fileSize > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        found.failure = "odd file size";
        return found;
    }
    HeadReader reader{head, fileSize};
    auto *buffer = static_cast<unsigned char *>(av_malloc(BufferSize));
    if (!buffer) {
        found.failure = "out of memory";
        return found;
    }
    std::unique_ptr<AVIOContext, IoFreer> io(avio_alloc_context(buffer, BufferSize, 0, &reader, &ReadHead, nullptr, &SeekHead));
    AVFormatContext *context = io ? avformat_alloc_context() : nullptr;
    if (!context) {
        // Once io exists its deleter frees the buffer; only without it is the buffer still ours.
        if (!io)
            av_free(buffer);
        found.failure = "out of memory";
        return found;
    }
    context->pb = io.get();
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Read as MP4 and nothing else.
    if (avformat_open_input(&context, nullptr, av_find_input_format("mov"), nullptr) < 0) {
        found.failure = "unreadable index";
        return found;
    }
    // Owned only from here, as a failed open has already freed the context. Declared after io and
    // reader, so it is closed while both still stand.
    const std::unique_ptr<AVFormatContext, InputCloser> input(context);

    // The picture leads: the cut falls on its key frames. A file of sound alone has its sound lead.
    int lead = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (lead < 0)
        lead = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (lead < 0) {
        found.failure = "no picture or sound";
        return found;
    }
    // Times count from the earliest sample of any stream, as the join counts them.
    std::optional<double> origin;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream *stream = context->streams[i];
        // The earliest first entry wins: streams starting at 0.08 and 0 seconds give an origin of
        // 0. The huge number only lets the first stream found set it.
        if (avformat_index_get_entries_count(stream) > 0)
            origin = std::min(origin.value_or(1e300), Seconds(avformat_index_get_entry(stream, 0)->timestamp, stream->time_base));
        if (stream->duration > 0)
            found.length = std::max(found.length, Seconds(stream->duration, stream->time_base));
    }
    AVStream *leader = context->streams[lead];
    const int leadCount = avformat_index_get_entries_count(leader);
    // The code below dereferences origin and reads the leader's entry 0, so both must exist.
    if (!origin || leadCount <= 0) {
        found.failure = "an empty index";
        return found;
    }
    const auto at = [&origin](const AVIndexEntry &entry, const AVStream &stream) {
        return Seconds(entry.timestamp, stream.time_base) - *origin;
    };
    // From the key frame at or before the start to the first frame at or after the end.
    double start = at(*avformat_index_get_entry(leader, 0), *leader);
    std::optional<double> end;
    // Scans the whole index and keeps the latest key frame and the earliest end, so the entries
    // need not be in time order. For key frames at 0, 4 and 8, other frames each half second and a
    // section from 5 to 9, start is 4, end is 9 and the window runs from 3 to 10. With no key
    // frame early enough, start stays at the first entry.
    for (int i = 0; i < leadCount; ++i) {
        const AVIndexEntry &entry = *avformat_index_get_entry(leader, i);
        const double time = at(entry, *leader);
        if ((entry.flags & AVINDEX_KEYFRAME) != 0 && time <= section.from)
            start = std::max(start, time);
        if (section.to && time >= *section.to && (!end || time < *end))
            end = time;
    }
    const double first = start - Margin;
    // An open section, or one ending after the last frame, takes everything to the end of the
    // file.
    const double last = end ? *end + Margin : std::numeric_limits<double>::infinity();

    std::vector<ByteRange> pieces;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream *stream = context->streams[i];
        const int count = avformat_index_get_entries_count(stream);
        for (int e = 0; e < count; ++e) {
            const AVIndexEntry &entry = *avformat_index_get_entry(stream, e);
            const double time = at(entry, *stream);
            if (time < first || time > last)
                continue;
            const auto size = static_cast<std::uint64_t>(entry.size);
            // Size is checked first so that the subtraction cannot wrap; a negative size becomes
            // huge in the cast and is refused too. In a file of 1000 bytes, a sample of 200 may
            // start at 800 but not at 801.
            if (entry.pos < 0 || size > fileSize || static_cast<std::uint64_t>(entry.pos) > fileSize - size) {
                found.failure = "its index places samples outside the file";
                return found;
            }
            pieces.push_back({static_cast<std::uint64_t>(entry.pos), static_cast<std::uint64_t>(entry.pos) + size});
        }
    }
    // The pieces were gathered stream by stream, not in file order. The bounds begin where the
    // head ends, as its bytes are already held.
    found.ranges = CoalesceRanges(std::move(pieces), Gap, {head.size(), fileSize}, MostRanges);
    return found;
}
