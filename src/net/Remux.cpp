#include "net/Remux.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
}

#include <fcntl.h>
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

struct OutputCloser
{
    void operator()(AVFormatContext *context) const
    {
        if (context->pb)
            avio_closep(&context->pb);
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
};

class Remuxer final
{
public:
    explicit Remuxer(const std::atomic<bool> &cancel) : m_cancel(cancel) {}

    RemuxResult Run(const std::string &picturePath, const std::string &soundPath, const std::string &outputPath)
    {
        if (!Open(m_sources[0], picturePath, AVMEDIA_TYPE_VIDEO, "picture")
            || !Open(m_sources[1], soundPath, AVMEDIA_TYPE_AUDIO, "sound"))
            return Ended();
        const bool mp4 = FitsMp4(m_sources[0].stream->codecpar->codec_id) && FitsMp4(m_sources[1].stream->codecpar->codec_id);
        m_result.extension = mp4 ? ".mp4" : ".mkv";
        if (!Create(outputPath, mp4 ? "mp4" : "matroska") || !Copy())
            return Ended();
        if (const int code = av_write_trailer(m_output.get()); code < 0)
            return Failed(code);
        avio_closep(&m_output->pb);
        if (!Sync(outputPath)) {
            m_result.failure = "Cannot write file";
            return m_result;
        }
        m_result.joined = true;
        return m_result;
    }

private:
    bool Open(Source &source, const std::string &path, AVMediaType type, const char *what)
    {
        AVFormatContext *context = avformat_alloc_context();
        if (!context)
            return Fail(AVERROR(ENOMEM));
        context->interrupt_callback = {&Interrupted, const_cast<std::atomic<bool> *>(&m_cancel)};
        AVDictionary *options = nullptr;
        av_dict_set(&options, "format_whitelist", InputFormats, 0);
        av_dict_set(&options, "protocol_whitelist", "file", 0);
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
        const AVIOInterruptCB interrupt{&Interrupted, const_cast<std::atomic<bool> *>(&m_cancel)};
        if (const int code = avio_open2(&context->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE, &interrupt, nullptr); code < 0)
            return Fail(code);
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

    static bool Sync(const std::string &path)
    {
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0)
            return false;
        const bool synced = ::fsync(file) == 0;
        ::close(file);
        return synced;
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

    const std::atomic<bool> &m_cancel;
    std::array<Source, 2> m_sources;
    Output m_output;
    RemuxResult m_result;
};

} // namespace

RemuxResult RemuxStreams(const std::string &picturePath, const std::string &soundPath, const std::string &outputPath,
                         const std::atomic<bool> &cancel)
{
    return Remuxer(cancel).Run(picturePath, soundPath, outputPath);
}
