// The framing of the browser's native messages, as the host reads it from its standard
// input: arbitrary bytes in arbitrary pieces. The reader never holds more than one
// message of its cap, reads the same frames however the bytes are cut up, and what it
// reads, framed again, reads back the same.

#include "FuzzCheck.h"
#include "core/NativeMessageFrames.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Frame = NativeMessageFrames::Frame;

bool SameFrames(const std::vector<Frame> &a, const std::vector<Frame> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].oversized != b[i].oversized || a[i].body != b[i].body)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto maxBytes = input.ConsumeIntegralInRange<std::uint32_t>(0, 4096);
    std::vector<std::size_t> pieces(input.ConsumeIntegralInRange<std::size_t>(1, 8));
    for (std::size_t &piece : pieces)
        piece = input.ConsumeIntegralInRange<std::size_t>(1, 300);
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    NativeMessageFrames whole(maxBytes);
    const std::vector<Frame> frames = whole.Read(bytes);
    NativeMessageFrames cut(maxBytes);
    std::vector<Frame> cutFrames;
    for (std::size_t at = 0, next = 0; at < bytes.size(); at += pieces[next], next = (next + 1) % pieces.size()) {
        for (Frame &frame : cut.Read(std::string_view(bytes).substr(at, pieces[next])))
            cutFrames.push_back(std::move(frame));
        FUZZ_CHECK(cut.Held() <= std::size_t(maxBytes) + NativeMessageFrames::LengthBytes);
    }
    FUZZ_CHECK(SameFrames(frames, cutFrames));
    FUZZ_CHECK(cut.Partial() == whole.Partial());

    std::string again;
    for (const Frame &frame : frames) {
        FUZZ_CHECK(frame.body.size() <= maxBytes);
        FUZZ_CHECK(!frame.oversized || frame.body.empty());
        if (!frame.oversized)
            again += NativeMessageFrames::Encode(frame.body);
    }
    NativeMessageFrames reread(maxBytes);
    std::vector<Frame> kept;
    for (const Frame &frame : frames) {
        if (!frame.oversized)
            kept.push_back(frame);
    }
    FUZZ_CHECK(SameFrames(reread.Read(again), kept));
    FUZZ_CHECK(!reread.Partial());
    return 0;
}
