/*
 * Puts each message behind its length in the machine's own byte order, and cuts a byte stream back
 * into messages wherever its pieces split. A partial length, a partial body or a count of bytes to
 * skip carries over between reads, so one stream's pieces must go to one object in order.
 */
#include "core/NativeMessageFrames.h"

#include <algorithm>
#include <cstring>
#include <utility>

std::string NativeMessageFrames::Encode(std::string_view body)
{
    const auto length = static_cast<std::uint32_t>(body.size());
    std::string frame(LengthBytes, '\0');
    std::memcpy(frame.data(), &length, LengthBytes);
    return frame.append(body);
}

NativeMessageFrames::NativeMessageFrames(std::uint32_t maxBytes)
    : m_maxBytes(maxBytes)
{
}

std::vector<NativeMessageFrames::Frame> NativeMessageFrames::Read(std::string_view bytes)
{
    std::vector<Frame> frames;
    while (!bytes.empty()) {
        if (m_skipping > 0) {
            const std::size_t dropped = static_cast<std::size_t>(std::min<std::uint64_t>(m_skipping, bytes.size()));
            m_skipping -= dropped;
            bytes.remove_prefix(dropped);
            continue;
        }
        if (!m_reading) {
            const std::size_t taken = std::min(LengthBytes - m_length.size(), bytes.size());
            m_length.append(bytes.substr(0, taken));
            bytes.remove_prefix(taken);
            if (m_length.size() < LengthBytes)
                break;
            std::uint32_t length = 0;
            std::memcpy(&length, m_length.data(), LengthBytes);
            m_length.clear();
            // Checked before the reserve, so a declared length over the limit allocates nothing.
            // The frame is reported at once, and its body is dropped as it arrives, which leaves
            // the next length where it is expected.
            if (length > m_maxBytes) {
                m_skipping = length;
                frames.push_back({true, {}});
                continue;
            }
            m_reading = true;
            m_expected = length;
            m_body.reserve(length);
        }
        // Takes no more than this body lacks; the rest starts the next frame.
        const std::size_t taken = std::min<std::size_t>(m_expected - m_body.size(), bytes.size());
        m_body.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (m_body.size() == m_expected) {
            frames.push_back({false, std::exchange(m_body, {})});
            m_reading = false;
        }
    }
    return frames;
}
