/*
 * Converts a sound track to MP3 packet by packet: decoder, resampler, sample queue, encoder, sink.
 * The queue stands between because decoded frames come in sizes other than the encoder's. Open
 * must succeed before Encode is called; a null packet then marks the end and flushes what the
 * queue and the encoder hold. m_next carries the time of the next encoded frame, counted in
 * samples. Errors come back as negative codes, the sink's included.
 */
#include "net/Mp3Encoder.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

constexpr std::int64_t BitRate = 192000;

// The input's rate where LAME takes it, else 44.1 kHz.
int RateFor(const AVCodec &codec, int rate)
{
    // The list ends with a zero. A rate of 48000 that is offered is kept; 96000, not being
    // offered, becomes 44100, as does any rate when there is no list.
    for (const int *offered = codec.supported_samplerates; offered && *offered; ++offered)
        if (*offered == rate)
            return rate;
    return 44100;
}

// Planar float where it takes it, else its first.
AVSampleFormat FormatFor(const AVCodec &codec)
{
    for (const AVSampleFormat *offered = codec.sample_fmts; offered && *offered != AV_SAMPLE_FMT_NONE; ++offered)
        if (*offered == AV_SAMPLE_FMT_FLTP)
            return AV_SAMPLE_FMT_FLTP;
    return codec.sample_fmts ? codec.sample_fmts[0] : AV_SAMPLE_FMT_S16P;
}

} // namespace

Mp3Encoder::~Mp3Encoder()
{
    // Open may have stopped half-way or never run, so both may be null; swr_free accepts a pointer
    // to null.
    swr_free(&m_resampler);
    if (m_fifo)
        av_audio_fifo_free(m_fifo);
}

// On failure the text is left in failure for the user and the code is returned; on success failure
// is emptied.
int Mp3Encoder::Open(const AVCodecParameters &sound, AVRational timeBase, std::string &failure)
{
    const AVCodec *writer = avcodec_find_encoder_by_name("libmp3lame");
    if (!writer) {
        failure = "Cannot convert the sound to MP3: this libavcodec has no LAME encoder (libmp3lame)";
        return AVERROR_ENCODER_NOT_FOUND;
    }
    const AVCodec *reader = avcodec_find_decoder(sound.codec_id);
    if (!reader) {
        failure = "Cannot convert the sound to MP3: no decoder for it";
        return AVERROR_DECODER_NOT_FOUND;
    }
    // Set ahead for every early return below, and cleared only once all steps have succeeded.
    failure = "Cannot convert the sound to MP3";
    m_timeBase = timeBase;
    m_decoder.reset(avcodec_alloc_context3(reader));
    m_encoder.reset(avcodec_alloc_context3(writer));
    if (!m_decoder || !m_encoder || !m_decoded)
        return AVERROR(ENOMEM);
    if (const int code = avcodec_parameters_to_context(m_decoder.get(), &sound); code < 0)
        return code;
    // Tells the decoder which unit the packets' timestamps are in.
    m_decoder->pkt_timebase = timeBase;
    if (const int code = avcodec_open2(m_decoder.get(), reader, nullptr); code < 0)
        return code;
    AVCodecContext &encoder = *m_encoder;
    encoder.sample_rate = RateFor(*writer, m_decoder->sample_rate);
    encoder.sample_fmt = FormatFor(*writer);
    encoder.bit_rate = BitRate;
    // One tick per sample, so a frame's time moves on by exactly its number of samples.
    encoder.time_base = {1, encoder.sample_rate};
    // Six channels become two and one stays one. Encode relies on there never being more than two.
    av_channel_layout_default(&encoder.ch_layout, m_decoder->ch_layout.nb_channels >= 2 ? 2 : 1);
    if (const int code = avcodec_open2(&encoder, writer, nullptr); code < 0)
        return code;
    // Built after both codecs are open, since it joins their final settings: it changes rate,
    // sample format and channel count in one step.
    if (const int code = swr_alloc_set_opts2(&m_resampler, &encoder.ch_layout, encoder.sample_fmt, encoder.sample_rate,
                                             &m_decoder->ch_layout, m_decoder->sample_fmt, m_decoder->sample_rate, 0, nullptr);
        code < 0)
        return code;
    if (const int code = swr_init(m_resampler); code < 0)
        return code;
    // The size is only a starting capacity, as the queue grows when more is written. 1152, the
    // samples of an MPEG-1 Layer III frame, stands in when the encoder names no size.
    m_fifo = av_audio_fifo_alloc(encoder.sample_fmt, encoder.ch_layout.nb_channels, encoder.frame_size > 0 ? encoder.frame_size : 1152);
    if (!m_fifo)
        return AVERROR(ENOMEM);
    failure.clear();
    return 0;
}

int Mp3Encoder::Encode(const AVPacket *packet, const Sink &sink)
{
    // Only the first timestamp seen sets the start: 180000 in units of 1/90000 is two seconds, so
    // 88200 at 44100 Hz. From there time is counted in samples, and later packets' timestamps are
    // not read.
    if (packet && m_next == AV_NOPTS_VALUE && packet->pts != AV_NOPTS_VALUE)
        m_next = av_rescale_q(packet->pts, m_timeBase, m_encoder->time_base);
    // A null packet puts the decoder into draining. AVERROR_EOF means it was draining already,
    // which is no reason to stop.
    if (const int code = avcodec_send_packet(m_decoder.get(), packet); code < 0 && code != AVERROR_EOF)
        return code == AVERROR_INVALIDDATA ? 0 : code; // a damaged packet is a moment of silence, not the end
    // Takes frames until the decoder has none left, which leaves it ready to accept the next
    // packet.
    while (true) {
        const int code = avcodec_receive_frame(m_decoder.get(), m_decoded.get());
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            break;
        if (code < 0)
            return code;
        // Resampled into the queue, from which whole encoder frames go.
        const int room = swr_get_out_samples(m_resampler, m_decoded->nb_samples);
        if (room < 0)
            return room;
        // Two planes suffice for stereo, planar or interleaved; an interleaved format uses only
        // the first.
        std::array<std::uint8_t *, 2> planes{};
        // At least one sample is asked for, because av_samples_alloc refuses a count of zero.
        if (const int made = av_samples_alloc(planes.data(), nullptr, m_encoder->ch_layout.nb_channels, std::max(room, 1),
                                              m_encoder->sample_fmt, 0);
            made < 0)
            return made;
        const int converted = swr_convert(m_resampler, planes.data(), room, const_cast<const std::uint8_t **>(m_decoded->extended_data),
                                          m_decoded->nb_samples);
        const int queued = converted > 0 ? av_audio_fifo_write(m_fifo, reinterpret_cast<void **>(planes.data()), converted) : converted;
        // Freed before queued is checked, so the error path leaks nothing. All planes share one
        // allocation, which begins at the first.
        av_freep(&planes[0]);
        av_frame_unref(m_decoded.get());
        if (queued < 0)
            return queued;
    }
    return EncodeFrames(!packet, sink);
}

int Mp3Encoder::EncodeFrames(bool last, const Sink &sink)
{
    AVCodecContext &encoder = *m_encoder;
    const int size = encoder.frame_size > 0 ? encoder.frame_size : 1152;
    // With a size of 1152 and 3000 samples queued, two frames go and 696 samples wait for the next
    // call. At the end those 696 go as a shorter last frame.
    while (av_audio_fifo_size(m_fifo) >= size || (last && av_audio_fifo_size(m_fifo) > 0)) {
        std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
        if (!frame)
            return AVERROR(ENOMEM);
        frame->nb_samples = std::min(size, av_audio_fifo_size(m_fifo));
        frame->format = encoder.sample_fmt;
        frame->sample_rate = encoder.sample_rate;
        if (const int code = av_channel_layout_copy(&frame->ch_layout, &encoder.ch_layout); code < 0)
            return code;
        if (const int code = av_frame_get_buffer(frame.get(), 0); code < 0)
            return code;
        if (const int code = av_audio_fifo_read(m_fifo, reinterpret_cast<void **>(frame->data), frame->nb_samples); code < 0)
            return code;
        // A sound without any timestamp starts at 0. A frame of 1152 samples at 88200 puts the
        // next one at 89352.
        frame->pts = m_next == AV_NOPTS_VALUE ? 0 : m_next;
        m_next = frame->pts + frame->nb_samples;
        if (const int code = Drain(encoder, frame.get(), sink); code < 0)
            return code;
    }
    // Sent after the last samples, since the encoder takes no more frames once it has been given
    // the null one.
    return last ? Drain(encoder, nullptr, sink) : 0;
}

// Sends the frame (nullptr: the end) and hands on every packet made.
int Mp3Encoder::Drain(AVCodecContext &context, AVFrame *frame, const Sink &sink)
{
    if (const int code = avcodec_send_frame(&context, frame); code < 0)
        return code;
    // One packet serves the whole loop and is emptied after each sink call, so a sink that keeps
    // the data must take its own reference.
    std::unique_ptr<AVPacket, void (*)(AVPacket *)> packet(av_packet_alloc(), [](AVPacket *made) { av_packet_free(&made); });
    if (!packet)
        return AVERROR(ENOMEM);
    while (true) {
        const int code = avcodec_receive_packet(&context, packet.get());
        // EAGAIN is normal here: the encoder may hold back sound and make no packet for a given
        // frame.
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return 0;
        if (code < 0)
            return code;
        // The packet's times are in the encoder's time base; converting them for the output is
        // left to the sink.
        const int written = sink(*packet);
        av_packet_unref(packet.get());
        if (written < 0)
            return written;
    }
}
