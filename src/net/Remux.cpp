#include "net/Remux.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
}

#include "net/OutputFiles.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace {

// The demuxers a stream's segments come in: MP4 and its kin, MPEG-TS, Matroska/WebM, and
// the raw sound of packed-audio HLS. Never a playlist format that would open addresses.
constexpr const char *InputFormats = "mov,mpegts,matroska,aac,mp3,ac3,eac3";

struct InputCloser
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

// The joined file is written through a descriptor of our own: opened without following
// a link, refused when it is no regular file, locked, and emptied only once it is ours.
// The muxer gets it as custom I/O, so no path of it is ever opened by name again.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WrittenBytes = const std::uint8_t *;
#else
using WrittenBytes = std::uint8_t *;
#endif

int WriteOut(void *fd, WrittenBytes data, int size)
{
    int left = size;
    while (left > 0) {
        const ssize_t written = ::write(*static_cast<int *>(fd), data, static_cast<std::size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return AVERROR(written == 0 ? ENOSPC : errno);
        data += written;
        left -= static_cast<int>(written);
    }
    return size;
}

std::int64_t SeekOut(void *fd, std::int64_t offset, int whence)
{
    const int file = *static_cast<int *>(fd);
    if (whence == AVSEEK_SIZE) {
        struct stat status {};
        return ::fstat(file, &status) == 0 ? status.st_size : AVERROR(errno);
    }
    const off_t at = ::lseek(file, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

struct OutputCloser
{
    void operator()(AVFormatContext *context) const
    {
        if (context->pb) {
            av_freep(&context->pb->buffer);
            avio_context_free(&context->pb);
        }
        avformat_free_context(context);
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;

struct PacketFreer
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketFreer>;

int Interrupted(void *cancel)
{
    return static_cast<const std::atomic<bool> *>(cancel)->load() ? 1 : 0;
}

std::string ErrorText(int code)
{
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(code, text.data(), text.size());
    return text.data();
}

bool FitsMp4(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_AV1:
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_EAC3:
    case AV_CODEC_ID_OPUS:
        return true;
    default:
        return false;
    }
}

// One input file and the stream of it that is copied; its next packet waits here.
struct Source
{
    Input input;
    AVStream *stream = nullptr;
    AVStream *output = nullptr;
    Packet next{av_packet_alloc()};
    bool ended = false;
    std::int64_t offset = 0; // subtracted from its timestamps, in its own time base
    std::int64_t first = AV_NOPTS_VALUE; // the earliest time copied, in its own time base
    std::int64_t end = AV_NOPTS_VALUE;   // the latest time a copied packet reaches
    std::int64_t summed = 0;             // the copied packets' durations added up
    bool durationsKnown = true;

    void Copied(const AVPacket &packet)
    {
        if (packet.duration > 0)
            summed += packet.duration;
        else
            durationsKnown = false;
        const std::int64_t at = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
        if (at == AV_NOPTS_VALUE)
            return;
        first = first == AV_NOPTS_VALUE ? at : std::min(first, at);
        end = end == AV_NOPTS_VALUE ? at + packet.duration : std::max(end, at + packet.duration);
    }

    // What was copied: the packets' own durations, which a hole in the middle does not
    // hide, where every packet has one; else from the first time to the last.
    double Seconds() const
    {
        if (durationsKnown && summed > 0)
            return static_cast<double>(summed) * av_q2d(stream->time_base);
        return first == AV_NOPTS_VALUE ? 0 : static_cast<double>(end - first) * av_q2d(stream->time_base);
    }
};

class Remuxer final
{
public:
    Remuxer(const TrackLengths &lengths, const std::atomic<bool> &cancel) : m_lengths(lengths), m_cancel(cancel) {}

    RemuxResult Run(const std::string &picturePath, const std::string &soundPath, const std::string &outputPath)
    {
        if (!Open(m_sources[0], picturePath, AVMEDIA_TYPE_VIDEO, "picture")
            || !Open(m_sources[1], soundPath, AVMEDIA_TYPE_AUDIO, "sound"))
            return Ended();
        const bool mp4 = FitsMp4(m_sources[0].stream->codecpar->codec_id) && FitsMp4(m_sources[1].stream->codecpar->codec_id);
        m_result.extension = mp4 ? ".mp4" : ".mkv";
        if (!Create(outputPath, mp4 ? "mp4" : "matroska") || !Copy() || !Complete())
            return Ended();
        if (const int code = av_write_trailer(m_output.get()); code < 0)
            return Failed(code);
        avio_flush(m_output->pb);
        if (const int code = m_output->pb->error; code < 0)
            return Failed(code);
        if (::fsync(m_file) != 0)
            return Failed(AVERROR(errno));
        m_result.joined = true;
        return m_result;
    }

    ~Remuxer()
    {
        m_output.reset(); // the muxer's I/O goes before the descriptor it writes to
        if (m_file >= 0)
            ::close(m_file);
    }
    Remuxer(const Remuxer &) = delete;
    Remuxer &operator=(const Remuxer &) = delete;

private:
    bool Open(Source &source, const std::string &path, AVMediaType type, const char *what)
    {
        AVFormatContext *context = avformat_alloc_context();
        if (!context)
            return Fail(AVERROR(ENOMEM));
        context->interrupt_callback = {&Interrupted, const_cast<std::atomic<bool> *>(&m_cancel)};
        // Without them any format and protocol would do: no memory for them, no reading.
        AVDictionary *options = nullptr;
        if (!source.next || av_dict_set(&options, "format_whitelist", InputFormats, 0) < 0
            || av_dict_set(&options, "protocol_whitelist", "file", 0) < 0) {
            av_dict_free(&options);
            avformat_free_context(context);
            return Fail(AVERROR(ENOMEM));
        }
        // The file: protocol by name, so no part of a path is read as another protocol.
        int code = avformat_open_input(&context, ("file:" + path).c_str(), nullptr, &options);
        av_dict_free(&options);
        if (code < 0)
            return Fail(code, what);
        source.input.reset(context);
        if (code = avformat_find_stream_info(context, nullptr); code < 0)
            return Fail(code, what);
        const int index = av_find_best_stream(context, type, -1, -1, nullptr, 0);
        if (index < 0) {
            m_result.failure = std::string("No ") + what + " in the downloaded stream";
            return false;
        }
        source.stream = context->streams[index];
        return true;
    }

    bool Create(const std::string &path, const char *format)
    {
        AVFormatContext *context = nullptr;
        if (const int code = avformat_alloc_output_context2(&context, nullptr, format, nullptr); code < 0)
            return Fail(code);
        m_output.reset(context);
        for (Source &source : m_sources) {
            source.output = avformat_new_stream(context, nullptr);
            if (!source.output)
                return Fail(AVERROR(ENOMEM));
            if (const int code = avcodec_parameters_copy(source.output->codecpar, source.stream->codecpar); code < 0)
                return Fail(code);
            // The tag of the container it came from may mean nothing in this one.
            source.output->codecpar->codec_tag = 0;
            source.output->time_base = source.stream->time_base;
        }
        m_file = OpenOutputFile(path, true);
        if (m_file < 0 || ::ftruncate(m_file, 0) != 0)
            return Fail(AVERROR(errno));
        constexpr int BufferSize = 256 * 1024;
        auto *buffer = static_cast<unsigned char *>(av_malloc(BufferSize));
        if (!buffer)
            return Fail(AVERROR(ENOMEM));
        context->pb = avio_alloc_context(buffer, BufferSize, 1, &m_file, nullptr, &WriteOut, &SeekOut);
        if (!context->pb) {
            av_free(buffer);
            return Fail(AVERROR(ENOMEM));
        }
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (const int code = avformat_write_header(context, nullptr); code < 0)
            return Fail(code);
        return true;
    }

    bool Copy()
    {
        for (Source &source : m_sources)
            if (!Read(source))
                return false;
        Align();
        while (Source *source = Earliest()) {
            if (m_cancel) {
                m_result.stopped = true;
                return false;
            }
            AVPacket &packet = *source->next;
            source->Copied(packet);
            if (packet.dts != AV_NOPTS_VALUE)
                packet.dts -= source->offset;
            if (packet.pts != AV_NOPTS_VALUE)
                packet.pts -= source->offset;
            av_packet_rescale_ts(&packet, source->stream->time_base, source->output->time_base);
            packet.stream_index = source->output->index;
            packet.pos = -1;
            if (const int code = av_interleaved_write_frame(m_output.get(), &packet); code < 0)
                return Fail(code);
            if (!Read(*source))
                return false;
        }
        return true;
    }

    // Each track lasts as long as its playlist says, give or take a segment.
    bool Complete()
    {
        static constexpr std::array<const char *, 2> Names{"Picture", "Sound"};
        for (std::size_t track = 0; track < m_sources.size(); ++track) {
            const TrackLength &length = m_lengths[track];
            const double copied = m_sources[track].Seconds();
            if (length.seconds <= 0 || copied + length.slack >= length.seconds)
                continue;
            std::array<char, 96> text{};
            std::snprintf(text.data(), text.size(), "%s track incomplete (%.1f of %.1f s)", Names[track], copied,
                          length.seconds);
            m_result.failure = text.data();
            return false;
        }
        return true;
    }

    // The next packet of the source's stream, or its end.
    bool Read(Source &source)
    {
        while (true) {
            av_packet_unref(source.next.get());
            const int code = av_read_frame(source.input.get(), source.next.get());
            if (code == AVERROR_EOF) {
                source.ended = true;
                return true;
            }
            if (code < 0)
                return Fail(code);
            if (source.next->stream_index == source.stream->index)
                return true;
        }
    }

    // The stream that starts first starts at zero, the other as far after it as it was:
    // what the two streams share is their time line, so one offset moves both.
    void Align()
    {
        std::int64_t first = INT64_MAX;
        for (const Source &source : m_sources)
            if (!source.ended && source.next->dts != AV_NOPTS_VALUE)
                first = std::min(first, av_rescale_q(source.next->dts, source.stream->time_base, AV_TIME_BASE_Q));
        if (first == INT64_MAX || first <= 0)
            return; // negative starts are the container's to keep (edit lists)
        for (Source &source : m_sources)
            source.offset = av_rescale_q_rnd(first, AV_TIME_BASE_Q, source.stream->time_base,
                                             static_cast<AVRounding>(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX));
    }

    // The source whose next packet comes first in decoding order; nothing once both ended.
    Source *Earliest()
    {
        Source *earliest = nullptr;
        for (Source &source : m_sources) {
            if (source.ended)
                continue;
            if (source.next->dts == AV_NOPTS_VALUE)
                return &source;
            if (!earliest
                || av_compare_ts(source.next->dts, source.stream->time_base, earliest->next->dts,
                                 earliest->stream->time_base) < 0)
                earliest = &source;
        }
        return earliest;
    }

    bool Fail(int code, const char *what = nullptr)
    {
        if (m_cancel || code == AVERROR_EXIT) {
            m_result.stopped = true;
            return false;
        }
        m_result.failure = what ? std::string("Cannot read the downloaded ") + what + ": " + ErrorText(code)
                                : "Cannot join picture and sound: " + ErrorText(code);
        return false;
    }

    RemuxResult Ended()
    {
        m_result.stopped = m_result.stopped || m_cancel;
        return m_result;
    }

    RemuxResult Failed(int code)
    {
        Fail(code);
        return Ended();
    }

    const TrackLengths m_lengths;
    const std::atomic<bool> &m_cancel;
    std::array<Source, 2> m_sources;
    int m_file = -1; // the joined file's descriptor, under m_output
    Output m_output;
    RemuxResult m_result;
};

} // namespace

RemuxResult RemuxStreams(const std::string &picturePath, const std::string &soundPath, const std::string &outputPath,
                         const TrackLengths &lengths, const std::atomic<bool> &cancel)
{
    return Remuxer(lengths, cancel).Run(picturePath, soundPath, outputPath);
}
