/*
 * Checks that NativeMessageFrames splits a byte stream into length-prefixed messages the same way
 * however the stream is cut up. Each case is read several times in pieces of different sizes, with
 * a new reader limited to 16-byte bodies, and must give the same frames and the same partial state
 * at the end.
 */
#include "core/NativeMessageFrames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Frame = NativeMessageFrames::Frame;

std::string Length(std::uint32_t length)
{
    // Copies the number in the machine's own byte order, which is what native messaging uses for
    // the length.
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &length, 4);
    return bytes;
}

struct FramesCase
{
    std::string name;
    std::string bytes;
    std::vector<Frame> frames;
    bool partial = false;
};

// GoogleTest finds this by argument type and prints the case name in its messages instead of the
// raw bytes of the struct.
std::ostream &operator<<(std::ostream &out, const FramesCase &c)
{
    return out << c.name;
}

class FramesRead : public testing::TestWithParam<FramesCase>
{
};

TEST_P(FramesRead, SameFramesInAnyPieces)
{
    const FramesCase &c = GetParam();
    // Pieces of 1 and 3 bytes split the 4-byte length as well as the bodies. The last size is one
    // more than the text, so it takes everything in one read.
    for (const std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(4096), c.bytes.size() + 1}) {
        NativeMessageFrames reader(16);
        std::vector<Frame> frames;
        for (std::size_t at = 0; at < c.bytes.size(); at += piece) {
            for (Frame &frame : reader.Read(std::string_view(c.bytes).substr(at, piece)))
                frames.push_back(std::move(frame));
            // Checked after each read: at most one body of 16 bytes and its 4-byte length may be
            // held, even while an oversized message is passing through.
            EXPECT_LE(reader.Held(), 16u + 4u);
        }
        ASSERT_EQ(frames.size(), c.frames.size()) << piece;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].oversized, c.frames[i].oversized) << piece << " frame " << i;
            EXPECT_EQ(frames[i].body, c.frames[i].body) << piece << " frame " << i;
        }
        EXPECT_EQ(reader.Partial(), c.partial) << piece;
    }
}

// A body of 16 is still taken, 17 is oversized. An oversized message gives one frame with an empty
// body as soon as its length is known, and its bytes are skipped so that ok is read next.
INSTANTIATE_TEST_SUITE_P(Table, FramesRead, testing::Values(
    FramesCase{"one message", NativeMessageFrames::Encode("{\"kind\":1}"), {{false, "{\"kind\":1}"}}, false},
    FramesCase{"empty message and a full one", Length(0) + Length(16) + std::string(16, 'x'),
               {{false, ""}, {false, std::string(16, 'x')}}, false},
    FramesCase{"oversized skipped, the next read", Length(17) + std::string(17, 'y') + NativeMessageFrames::Encode("ok"),
               {{true, ""}, {false, "ok"}}, false},
    FramesCase{"4 GiB announced", Length(0xFFFFFFFFu) + "abc", {{true, ""}}, true},
    FramesCase{"cut within the length", "\x02\x00", {}, true},
    FramesCase{"cut within the body", Length(5) + "abc", {}, true}));

} // namespace
