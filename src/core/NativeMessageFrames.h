#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The framing between a browser and its native-messaging host: each message is a 32-bit
// length in the machine's byte order, then that many bytes. The reading side takes the
// bytes in whatever pieces they come and never holds more than one message of at most
// maxBytes; a longer one is reported as soon as its length is read and its bytes are
// let go as they arrive, so the messages after it are read as usual.
class NativeMessageFrames final
{
public:
    static constexpr std::uint32_t MaxBytes = 1024 * 1024;
    static constexpr std::size_t LengthBytes = 4;

    struct Frame
    {
        bool oversized = false; // longer than allowed: body empty
        std::string body;
    };

    static std::string Encode(std::string_view body);

    explicit NativeMessageFrames(std::uint32_t maxBytes = MaxBytes);

    // The frames these bytes complete, in order.
    std::vector<Frame> Read(std::string_view bytes);
    // A frame is begun and not complete: input that ends here ended within a message.
    bool Partial() const { return !m_length.empty() || m_reading || m_skipping > 0; }
    // Bytes held for the frame being read.
    std::size_t Held() const { return m_length.size() + m_body.size(); }

private:
    std::uint32_t m_maxBytes;
    std::string m_length;
    bool m_reading = false;
    std::uint32_t m_expected = 0;
    std::string m_body;
    std::uint64_t m_skipping = 0;
};
