#include "net/Remux.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "core/ContainerLanguage.h"
#include "core/SubtitleChoice.h"
#include "net/Mp3Encoder.h"
#include "net/OutputFiles.h"
#include "net/SpanInput.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The demuxers a stream's segments come in: MP4 and its kin, MPEG-TS, Matroska/WebM, and
// the raw sound of packed-audio HLS; and those of the pages' plain files whose sound alone
// is kept (Ogg, Flash video). Never a playlist format that would open addresses.
constexpr const char *InputFormats = "mov,mpegts,matroska,aac,mp3,ac3,eac3,ogg,flv";
// Subtitle files are ones we wrote ourselves, and WebVTT only.
constexpr const char *SubtitleFormats = "webvtt";
// A mov_text sample holds at most this much text.
constexpr int MaxTextSample = 65535;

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

struct CodecFreer
{
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecFreer>;

// A cover picture's size, from a PNG's header chunk or a JPEG's frame header; MP4 wants
// it. Nothing when the bytes give none.
std::optional<std::pair<int, int>> PictureSize(const std::vector<char> &bytes, AVCodecID codec)
{
    const auto byte = [&bytes](std::size_t at) { return static_cast<int>(static_cast<unsigned char>(bytes[at])); };
    const auto big16 = [&byte](std::size_t at) { return byte(at) << 8 | byte(at + 1); };
    if (codec == AV_CODEC_ID_PNG) {
        if (bytes.size() < 24)
            return std::nullopt;
        return std::pair(big16(18), big16(22)); // the low halves of the 32-bit width and height
    }
    // Markers from after SOI: each segment's length follows its marker, up to a frame header.
    for (std::size_t at = 2; at + 9 < bytes.size();) {
        if (byte(at) != 0xFF)
            return std::nullopt;
        const int marker = byte(at + 1);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return std::pair(big16(at + 7), big16(at + 5));
        at += 2 + static_cast<std::size_t>(big16(at + 2));
    }
    return std::nullopt;
}

// Whether a file holds one picture and one sound at most, and nothing else but a cover.
bool OnlyPictureAndSound(const AVFormatContext &input)
{
    int pictures = 0;
    int sounds = 0;
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVStream &stream = *input.streams[i];
        if ((stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0)
            continue;
        const AVMediaType type = stream.codecpar->codec_type;
        pictures += type == AVMEDIA_TYPE_VIDEO ? 1 : 0;
        sounds += type == AVMEDIA_TYPE_AUDIO ? 1 : 0;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
            return false;
    }
    return pictures <= 1 && sounds <= 1;
}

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

// The container a sound of this codec is saved in alone, as it is.
struct SoundContainer
{
    const char *format;
    const char *extension;
};

SoundContainer SoundContainerOf(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_AAC:
        return {"mp4", ".m4a"};
    case AV_CODEC_ID_OPUS:
        return {"opus", ".opus"};
    case AV_CODEC_ID_MP3:
        return {"mp3", ".mp3"};
    default:
        return {"matroska", ".mka"};
    }
}

// One input file and the stream of it that is copied; its next packet waits here.
struct Source
{
    std::unique_ptr<SpanInput> fetched; // what the input reads, when the file holds ranges of another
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
    bool lastInSection = false; // the packet at hand reaches the section's end: the last copied
    std::size_t copied = 0;
    const SubtitleInput *subtitle = nullptr; // what it is, when it is a subtitle track
    Codec decoder; // a subtitle's WebVTT reader and mov_text writer, for MP4
    Codec encoder;
    std::unique_ptr<Mp3Encoder> mp3; // the sound converted, when MP3 is asked for

    void Copied(const AVPacket &packet)
    {
        ++copied;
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
    Remuxer(const TrackLengths &lengths, const std::atomic<bool> &cancel, const JoinExtras &extras)
        : m_lengths(lengths)
        , m_cancel(cancel)
        , m_extras(extras)
    {
    }

    RemuxResult Run(const std::string &picturePath, const std::string &soundPath, const std::string &outputPath)
    {
        m_soundOnly = picturePath.empty();
        m_sources.resize(m_soundOnly ? 1 : 2);
        if (!m_soundOnly && !Open(m_sources[0], picturePath, AVMEDIA_TYPE_VIDEO, "picture"))
            return Ended();
        if (!Open(m_sources.back(), soundPath, AVMEDIA_TYPE_AUDIO, "sound")) {
            // One file given twice may be picture alone.
            if (m_cancel || m_soundOnly || soundPath != picturePath || !m_sources[1].input)
                return Ended();
            m_result.failure.clear();
            m_sources.pop_back();
        }
        m_media = m_sources.size();
        // A saved file written again must keep all it holds.
        if (!m_extras.container.empty() && !OnlyPictureAndSound(*m_sources[0].input)) {
            m_result.failure = "it holds more than one picture and one sound";
            return Ended();
        }
        const char *format = nullptr;
        if (m_soundOnly) {
            AVCodecID codec = m_sources[0].stream->codecpar->codec_id;
            if (m_extras.soundAsMp3 && codec != AV_CODEC_ID_MP3) {
                Source &sound = m_sources[0];
                sound.mp3 = std::make_unique<Mp3Encoder>();
                if (sound.mp3->Open(*sound.stream->codecpar, sound.stream->time_base, m_result.failure) < 0)
                    return Ended();
                codec = AV_CODEC_ID_MP3;
            }
            const SoundContainer container = SoundContainerOf(codec);
            format = container.format;
            m_result.extension = container.extension;
        } else {
            const bool fits = std::all_of(m_sources.begin(), m_sources.end(),
                                          [](const Source &source) { return FitsMp4(source.stream->codecpar->codec_id); });
            format = !m_extras.container.empty() ? m_extras.container.c_str() : fits ? "mp4" : "matroska";
            const std::string_view chosen(format);
            m_result.extension = chosen == "mp4" ? ".mp4" : chosen == "webm" ? ".webm" : ".mkv";
            OpenSubtitles(chosen == "mp4");
        }
        m_mp4 = std::string_view(format) == "mp4";
        m_matroska = std::string_view(format) == "matroska";
        m_mp3 = std::string_view(format) == "mp3";
        // Ogg keeps tags and no picture a player shows: nothing to say.
        m_coverless = std::string_view(format) == "opus";
        if (m_cancel)
            return Ended();
        ReadCover();
        if (m_extras.section)
            m_keyTimes = KeyTimes(m_soundOnly ? soundPath : picturePath, m_sources[0].stream->index);
        if (m_cancel || !Create(outputPath, format) || !Copy() || !Complete())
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
    bool Open(Source &source, const std::string &path, AVMediaType type, const char *what,
              const char *formats = InputFormats)
    {
        AVFormatContext *context = avformat_alloc_context();
        if (!context)
            return Fail(AVERROR(ENOMEM));
        context->interrupt_callback = {&Interrupted, const_cast<std::atomic<bool> *>(&m_cancel)};
        // Without them any format and protocol would do: no memory for them, no reading.
        AVDictionary *options = nullptr;
        if (!source.next || av_dict_set(&options, "format_whitelist", formats, 0) < 0
            || av_dict_set(&options, "protocol_whitelist", "file", 0) < 0) {
            av_dict_free(&options);
            avformat_free_context(context);
            return Fail(AVERROR(ENOMEM));
        }
        int code = 0;
        if (m_extras.fetched && formats == InputFormats) {
            source.fetched = std::make_unique<SpanInput>(m_extras.fetched->ranges, m_extras.fetched->fileSize);
            if (!source.fetched->Open(path)) {
                av_dict_free(&options);
                avformat_free_context(context);
                return Fail(AVERROR(errno ? errno : ENOMEM), what);
            }
            context->pb = source.fetched->Context();
            // Samples nobody fetched read as zeros: never parsed (the index gives what a
            // parser would), never decoded, only passed over.
            context->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
            code = avformat_open_input(&context, nullptr, nullptr, &options);
        } else {
            // The file: protocol by name, so no part of a path is read as another protocol.
            code = avformat_open_input(&context, ("file:" + path).c_str(), nullptr, &options);
        }
        av_dict_free(&options);
        if (code < 0)
            return Fail(code, what);
        source.input.reset(context);
        if (code = source.fetched ? 0 : avformat_find_stream_info(context, nullptr); code < 0)
            return Fail(code, what);
        const int index = av_find_best_stream(context, type, -1, -1, nullptr, 0);
        if (index < 0) {
            m_result.failure = std::string("No ") + what + " in the downloaded stream";
            return false;
        }
        source.stream = context->streams[index];
        return true;
    }

    // Each subtitle track that opens (and, for MP4, converts) joins; the others are notes.
    void OpenSubtitles(bool mp4)
    {
        for (const SubtitleInput &input : m_extras.subtitles) {
            Source source;
            source.subtitle = &input;
            const bool opened = Open(source, input.path, AVMEDIA_TYPE_SUBTITLE, "subtitles", SubtitleFormats)
                && (!mp4 || Converting(source));
            if (m_cancel)
                return;
            if (!opened) {
                LeftOut(input, m_result.failure);
                m_result.failure.clear();
                continue;
            }
            m_sources.push_back(std::move(source));
        }
    }

    void LeftOut(const SubtitleInput &input, const std::string &reason)
    {
        m_result.notes.push_back(SubtitleLeftOutNote(input.language, input.name, reason));
    }

    // MP4 keeps text as mov_text: WebVTT read into libavcodec's subtitle form and written anew.
    bool Converting(Source &source)
    {
        const AVCodec *reader = avcodec_find_decoder(source.stream->codecpar->codec_id);
        const AVCodec *writer = avcodec_find_encoder(AV_CODEC_ID_MOV_TEXT);
        if (!reader || !writer) {
            m_result.failure = "no converter to MP4 text";
            return false;
        }
        source.decoder.reset(avcodec_alloc_context3(reader));
        source.encoder.reset(avcodec_alloc_context3(writer));
        if (!source.decoder || !source.encoder)
            return Fail(AVERROR(ENOMEM), "subtitles");
        if (const int code = avcodec_parameters_to_context(source.decoder.get(), source.stream->codecpar); code < 0)
            return Fail(code, "subtitles");
        source.decoder->pkt_timebase = source.stream->time_base;
        if (const int code = avcodec_open2(source.decoder.get(), reader, nullptr); code < 0)
            return Fail(code, "subtitles");
        AVCodecContext &encoder = *source.encoder;
        encoder.time_base = source.stream->time_base;
        if (source.decoder->subtitle_header_size > 0) {
            encoder.subtitle_header = static_cast<std::uint8_t *>(
                av_memdup(source.decoder->subtitle_header, static_cast<std::size_t>(source.decoder->subtitle_header_size)));
            if (!encoder.subtitle_header)
                return Fail(AVERROR(ENOMEM), "subtitles");
            encoder.subtitle_header_size = source.decoder->subtitle_header_size;
        }
        if (const int code = avcodec_open2(&encoder, writer, nullptr); code < 0)
            return Fail(code, "subtitles");
        return true;
    }

    // The cover's bytes, when it is a JPEG or PNG picture of a sane size.
    void ReadCover()
    {
        const std::string &path = m_extras.tags.coverPath;
        if (path.empty())
            return;
        if (m_coverless)
            return;
        if (!m_mp4 && !m_matroska && !m_mp3) {
            m_result.notes.push_back("Saved without the cover: " + m_result.extension + " files keep none here");
            return;
        }
        std::ifstream file(path, std::ios::binary);
        std::vector<char> bytes;
        if (file) {
            bytes.resize(MaxCoverBytes + 1);
            file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            bytes.resize(static_cast<std::size_t>(file.gcount()));
        }
        const auto starts = [&bytes](std::string_view magic) {
            return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
        };
        if (bytes.size() > MaxCoverBytes) {
            m_result.notes.emplace_back("Saved without the cover: larger than 10 MiB");
        } else if (starts("\xFF\xD8\xFF")) {
            m_coverCodec = AV_CODEC_ID_MJPEG;
            m_cover = std::move(bytes);
        } else if (starts("\x89PNG\r\n\x1A\n")) {
            m_coverCodec = AV_CODEC_ID_PNG;
            m_cover = std::move(bytes);
        } else {
            m_result.notes.emplace_back("Saved without the cover: not a JPEG or PNG picture");
        }
    }

    void Tag(AVDictionary **metadata, const char *key, const std::string &value)
    {
        if (!value.empty())
            av_dict_set(metadata, key, value.c_str(), 0);
    }

    bool Create(const std::string &path, const char *format)
    {
        AVFormatContext *context = nullptr;
        if (const int code = avformat_alloc_output_context2(&context, nullptr, format, nullptr); code < 0)
            return Fail(code);
        m_output.reset(context);
        const bool mp4 = m_mp4;
        for (Source &source : m_sources) {
            source.output = avformat_new_stream(context, nullptr);
            if (!source.output)
                return Fail(AVERROR(ENOMEM));
            const AVCodecContext *encoder = source.mp3 ? &source.mp3->Context() : source.encoder.get();
            const int code = encoder ? avcodec_parameters_from_context(source.output->codecpar, encoder)
                                     : avcodec_parameters_copy(source.output->codecpar, source.stream->codecpar);
            if (code < 0)
                return Fail(code);
            // The tag of the container it came from may mean nothing in this one.
            source.output->codecpar->codec_tag = 0;
            source.output->time_base = source.mp3 ? source.mp3->Context().time_base : source.stream->time_base;
            if (source.subtitle) {
                Tag(&source.output->metadata, "language", ContainerLanguage(source.subtitle->language));
                Tag(&source.output->metadata, "title", source.subtitle->name);
                Tag(&source.output->metadata, "handler_name", source.subtitle->name);
            }
        }
        const MediaTags &tags = m_extras.tags;
        Tag(&context->metadata, "title", tags.title);
        Tag(&context->metadata, "date", tags.date);
        Tag(&context->metadata, mp4 ? "description" : "DESCRIPTION", tags.description);
        Tag(&context->metadata, "comment", tags.comment);
        Tag(&context->metadata, "artist", tags.artist);
        Tag(&context->metadata, "album_artist", tags.artist);
        if (!m_cover.empty() && !AddCover(*context, mp4))
            return false;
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
        return !m_coverStream || WriteCover();
    }

    // MP4 takes the cover as a picture stream of one packet (covr), MP3 the same as an ID3
    // picture; Matroska as an attachment named cover.jpg (or .png).
    bool AddCover(AVFormatContext &context, bool mp4)
    {
        const std::optional<std::pair<int, int>> size = PictureSize(m_cover, m_coverCodec);
        if (mp4 && (!size || size->first <= 0 || size->second <= 0)) {
            m_result.notes.emplace_back("Saved without the cover: its size is unreadable");
            return true;
        }
        AVStream *stream = avformat_new_stream(&context, nullptr);
        if (!stream)
            return Fail(AVERROR(ENOMEM));
        AVCodecParameters &parameters = *stream->codecpar;
        parameters.codec_id = m_coverCodec;
        const bool png = m_coverCodec == AV_CODEC_ID_PNG;
        if (mp4 || m_mp3) {
            parameters.codec_type = AVMEDIA_TYPE_VIDEO;
            if (size) {
                parameters.width = size->first;
                parameters.height = size->second;
            }
            stream->disposition = AV_DISPOSITION_ATTACHED_PIC;
            m_coverStream = stream;
            return true;
        }
        parameters.codec_type = AVMEDIA_TYPE_ATTACHMENT;
        parameters.extradata = static_cast<std::uint8_t *>(av_mallocz(m_cover.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!parameters.extradata)
            return Fail(AVERROR(ENOMEM));
        std::copy(m_cover.begin(), m_cover.end(), parameters.extradata);
        parameters.extradata_size = static_cast<int>(m_cover.size());
        av_dict_set(&stream->metadata, "filename", png ? "cover.png" : "cover.jpg", 0);
        av_dict_set(&stream->metadata, "mimetype", png ? "image/png" : "image/jpeg", 0);
        return true;
    }

    bool WriteCover()
    {
        Packet packet{av_packet_alloc()};
        if (!packet || av_new_packet(packet.get(), static_cast<int>(m_cover.size())) < 0)
            return Fail(AVERROR(ENOMEM));
        std::copy(m_cover.begin(), m_cover.end(), packet->data);
        packet->stream_index = m_coverStream->index;
        packet->flags |= AV_PKT_FLAG_KEY;
        packet->pts = packet->dts = 0; // one picture for the whole file
        if (const int code = av_interleaved_write_frame(m_output.get(), packet.get()); code < 0)
            return Fail(code);
        return true;
    }

    // The times of the key packets of one stream of a file, in its time base.
    std::vector<std::int64_t> KeyTimes(const std::string &path, int streamIndex)
    {
        Source scan;
        std::vector<std::int64_t> times;
        if (!Open(scan, path, m_sources[0].stream->codecpar->codec_type, "picture"))
            return times;
        scan.stream = scan.input->streams[streamIndex];
        while (!m_cancel && Read(scan) && !scan.ended) {
            const AVPacket &packet = *scan.next;
            const std::int64_t at = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
            if ((packet.flags & AV_PKT_FLAG_KEY) != 0 && at != AV_NOPTS_VALUE)
                times.push_back(at);
        }
        return times;
    }

    // The key packet at or before the section's start becomes time zero of every track.
    void StartAtSection()
    {
        const TimeSection &section = *m_extras.section;
        Source &lead = m_sources[0];
        const std::int64_t from = av_rescale_q(std::llround(section.from * AV_TIME_BASE), AV_TIME_BASE_Q, lead.stream->time_base)
                                  + lead.offset;
        std::optional<std::int64_t> start;
        for (const std::int64_t at : m_keyTimes)
            if (at <= from && (!start || at > *start))
                start = at;
        if (!start && !m_keyTimes.empty())
            start = *std::min_element(m_keyTimes.begin(), m_keyTimes.end());
        const std::int64_t startAt = std::max<std::int64_t>(
            start ? av_rescale_q(*start - lead.offset, lead.stream->time_base, AV_TIME_BASE_Q) : 0, 0);
        const auto base = std::llround(m_extras.sectionBase * AV_TIME_BASE);
        for (Source &source : m_sources)
            source.offset += av_rescale_q(!source.subtitle || source.subtitle->onPictureClock ? startAt : startAt + base,
                                          AV_TIME_BASE_Q, source.stream->time_base);
        m_sectionStart = startAt;
        if (section.to)
            m_sectionEnd = std::llround(*section.to * AV_TIME_BASE) - startAt;
    }

    // Whether the packet lies in the section: from time zero on, up to the first at or
    // after its end.
    bool InSection(Source &source, const AVPacket &packet)
    {
        const std::int64_t at = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
        if (at == AV_NOPTS_VALUE)
            return true;
        const std::int64_t time = av_rescale_q(at - source.offset, source.stream->time_base, AV_TIME_BASE_Q);
        if (time < 0)
            return false;
        source.lastInSection = m_sectionEnd && time >= *m_sectionEnd;
        return true;
    }

    // Whether a subtitle cue starts at or after the section's end.
    bool AfterSection(const Source &source, const AVPacket &packet) const
    {
        return m_sectionEnd && packet.pts != AV_NOPTS_VALUE
               && av_rescale_q(packet.pts, source.stream->time_base, AV_TIME_BASE_Q) >= *m_sectionEnd;
    }

    bool Copy()
    {
        for (Source &source : m_sources)
            if (!Read(source))
                return false;
        Align();
        if (m_extras.section)
            StartAtSection();
        while (Source *source = Earliest()) {
            if (m_cancel) {
                m_result.stopped = true;
                return false;
            }
            AVPacket &packet = *source->next;
            if (m_extras.section && !source->subtitle && !InSection(*source, packet)) {
                if (!Read(*source))
                    return false;
                continue;
            }
            if (source->fetched && !source->fetched->Holds(packet.pos, packet.size)) {
                m_result.failure = "The section's media were not all fetched";
                return false;
            }
            source->Copied(packet);
            if (packet.dts != AV_NOPTS_VALUE)
                packet.dts -= source->offset;
            if (packet.pts != AV_NOPTS_VALUE)
                packet.pts -= source->offset;
            if (source->subtitle && (AfterSection(*source, packet) || !Subtitle(*source, packet))) {
                if (!Read(*source))
                    return false;
                continue;
            }
            if (source->mp3) {
                if (const int code = source->mp3->Encode(&packet, Mp3Sink(*source)); code < 0)
                    return Fail(code);
            } else if (const int code = Write(*source, packet, source->stream->time_base); code < 0) {
                return Fail(code);
            }
            source->ended = source->lastInSection;
            if (!source->ended && !Read(*source))
                return false;
        }
        for (Source &source : m_sources)
            if (source.mp3)
                if (const int code = source.mp3->Encode(nullptr, Mp3Sink(source)); code < 0)
                    return Fail(code);
        return !m_extras.section || Sectioned();
    }

    // A packet of the source, its times in timeBase, into the joined file.
    int Write(const Source &source, AVPacket &packet, AVRational timeBase)
    {
        av_packet_rescale_ts(&packet, timeBase, source.output->time_base);
        packet.stream_index = source.output->index;
        packet.pos = -1;
        return av_interleaved_write_frame(m_output.get(), &packet);
    }

    Mp3Encoder::Sink Mp3Sink(const Source &source)
    {
        return [this, &source](AVPacket &packet) { return Write(source, packet, source.mp3->Context().time_base); };
    }

    // Where the cut fell; a section that holds nothing of the video is refused.
    bool Sectioned()
    {
        const Source &lead = m_sources[0];
        if (lead.copied == 0) {
            m_result.failure = "The section holds nothing of the video";
            return false;
        }
        const double start = static_cast<double>(m_sectionStart) / AV_TIME_BASE;
        m_result.section = TimeSection{start, start + lead.Seconds()};
        return true;
    }

    // A cue before the picture's start is cut at it, or left out when it ends there; for
    // MP4 its text becomes mov_text. False: the cue is left out.
    bool Subtitle(Source &source, AVPacket &packet)
    {
        if (packet.pts == AV_NOPTS_VALUE || packet.pts + packet.duration <= 0)
            return false;
        if (packet.pts < 0) {
            packet.duration += packet.pts;
            packet.pts = 0;
        }
        packet.dts = packet.pts;
        if (!source.encoder)
            return true;
        AVSubtitle cue{};
        int got = 0;
        if (avcodec_decode_subtitle2(source.decoder.get(), &cue, &got, &packet) < 0 || !got)
            return false;
        cue.pts = av_rescale_q(packet.pts, source.stream->time_base, AV_TIME_BASE_Q);
        std::array<std::uint8_t, MaxTextSample> text{};
        const int size = avcodec_encode_subtitle(source.encoder.get(), text.data(), MaxTextSample, &cue);
        avsubtitle_free(&cue);
        if (size <= 0)
            return false;
        const std::int64_t pts = packet.pts;
        const std::int64_t duration = packet.duration;
        av_packet_unref(&packet);
        if (av_new_packet(&packet, size) < 0)
            return false;
        std::copy(text.begin(), text.begin() + size, packet.data);
        packet.pts = packet.dts = pts;
        packet.duration = duration;
        packet.flags |= AV_PKT_FLAG_KEY;
        return true;
    }

    // Each track lasts as long as its playlist says, give or take a segment.
    bool Complete()
    {
        static constexpr std::array<const char *, 2> Names{"Picture", "Sound"};
        for (std::size_t track = 0; track < m_media; ++track) {
            // The sound alone is the only source.
            const std::size_t kind = m_soundOnly ? 1 : track;
            const TrackLength &length = m_lengths[kind];
            const double copied = m_sources[track].Seconds();
            if (length.seconds <= 0 || copied + length.slack >= length.seconds)
                continue;
            std::array<char, 96> text{};
            std::snprintf(text.data(), text.size(), "%s track incomplete (%.1f of %.1f s)", Names[kind], copied,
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

    // The stream of picture and sound that starts first starts at zero, the other as far
    // after it as it was: what the two share is their time line, so one offset moves both,
    // and subtitles on the picture's clock with them.
    void Align()
    {
        std::int64_t first = INT64_MAX;
        for (std::size_t i = 0; i < m_media; ++i)
            if (!m_sources[i].ended && m_sources[i].next->dts != AV_NOPTS_VALUE)
                first = std::min(first, av_rescale_q(m_sources[i].next->dts, m_sources[i].stream->time_base, AV_TIME_BASE_Q));
        if (first == INT64_MAX || first <= 0)
            return; // negative starts are the container's to keep (edit lists)
        for (Source &source : m_sources)
            if (!source.subtitle || source.subtitle->onPictureClock)
                source.offset = av_rescale_q_rnd(first, AV_TIME_BASE_Q, source.stream->time_base,
                                                 static_cast<AVRounding>(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX));
    }

    // The source whose next packet comes first in decoding order, on the joined time
    // line; nothing once all ended.
    Source *Earliest()
    {
        Source *earliest = nullptr;
        for (Source &source : m_sources) {
            if (source.ended)
                continue;
            if (source.next->dts == AV_NOPTS_VALUE)
                return &source;
            if (!earliest
                || av_compare_ts(source.next->dts - source.offset, source.stream->time_base,
                                 earliest->next->dts - earliest->offset, earliest->stream->time_base) < 0)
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
                                : (m_soundOnly ? "Cannot write the sound: " : "Cannot join picture and sound: ") + ErrorText(code);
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
    const JoinExtras &m_extras;
    std::vector<Source> m_sources; // the picture, the sound, then the subtitles
    std::size_t m_media = 2;       // picture and sound, or the picture alone, or the sound alone
    bool m_soundOnly = false;
    bool m_mp4 = false;
    bool m_matroska = false;
    bool m_mp3 = false;
    bool m_coverless = false; // a container whose cover is left out without a word
    std::vector<std::int64_t> m_keyTimes;   // of the first track, when a section is cut
    std::int64_t m_sectionStart = 0;        // microseconds of the shared time line cut off
    std::optional<std::int64_t> m_sectionEnd; // microseconds after the cut's start
    std::vector<char> m_cover;
    AVCodecID m_coverCodec = AV_CODEC_ID_NONE;
    AVStream *m_coverStream = nullptr; // MP4's cover picture, written once after the header
    int m_file = -1; // the joined file's descriptor, under m_output
    Output m_output;
    RemuxResult m_result;
};

} // namespace

RemuxResult RemuxStreams(const std::string &picturePath, const std::string &soundPath, const std::string &outputPath,
                         const TrackLengths &lengths, const std::atomic<bool> &cancel, const JoinExtras &extras)
{
    return Remuxer(lengths, cancel, extras).Run(picturePath, soundPath, outputPath);
}

void QuietMediaLibraries()
{
    av_log_set_level(AV_LOG_QUIET);
}
