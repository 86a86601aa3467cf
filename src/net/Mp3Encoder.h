#pragma once

#include <functional>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

struct SwrContext;
struct AVAudioFifo;

// A sound stream decoded and encoded anew as MP3 by libavcodec's LAME encoder: stereo (or
// mono for a mono sound) at its own rate where LAME takes it, else 44.1 kHz, 192 kbit/s.
// Only when the user asks for MP3; the sound is never converted otherwise.
class Mp3Encoder final
{
public:
    using Sink = std::function<int(AVPacket &packet)>; // an AVERROR stops the encoding

    Mp3Encoder() = default;
    ~Mp3Encoder();
    Mp3Encoder(const Mp3Encoder &) = delete;
    Mp3Encoder &operator=(const Mp3Encoder &) = delete;

    // For a sound of these parameters, its packets in timeBase. An AVERROR, with failure
    // saying why (no LAME encoder in this libavcodec, among others).
    int Open(const AVCodecParameters &sound, AVRational timeBase, std::string &failure);
    // The encoder's settings, for the stream it writes; its packets are in its time base.
    const AVCodecContext &Context() const { return *m_encoder; }
    // One packet of the sound, its times counting from the file's start; nullptr at the
    // end, which gives out what is held back. Each MP3 packet made goes to sink.
    int Encode(const AVPacket *packet, const Sink &sink);

private:
    int Drain(AVCodecContext &context, AVFrame *frame, const Sink &sink);
    int EncodeFrames(bool last, const Sink &sink);

    struct CodecFreer
    {
        void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
    };
    struct FrameFreer
    {
        void operator()(AVFrame *frame) const { av_frame_free(&frame); }
    };
    std::unique_ptr<AVCodecContext, CodecFreer> m_decoder;
    std::unique_ptr<AVCodecContext, CodecFreer> m_encoder;
    std::unique_ptr<AVFrame, FrameFreer> m_decoded{av_frame_alloc()};
    SwrContext *m_resampler = nullptr;
    AVAudioFifo *m_fifo = nullptr;
    AVRational m_timeBase{1, 1};
    std::int64_t m_next = AV_NOPTS_VALUE; // the next frame's time, in the encoder's time base
};
