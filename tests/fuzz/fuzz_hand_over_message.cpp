// The hand-over request as the running instance reads it from a local peer: arbitrary
// bytes in arbitrary pieces. The reader never keeps more than its cap, never more
// addresses than allowed, and comes to the same end however the bytes are cut up; what
// it takes, written out again, reads back the same.

#include "FuzzCheck.h"
#include "core/HandOverMessage.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::size_t HeldBytes(const HandOverMessage &message)
{
    std::size_t held = 0;
    for (const std::string &address : message.Addresses())
        held += address.size();
    for (const std::string &job : message.Jobs())
        held += job.size();
    return held;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::size_t maxBytes = input.ConsumeIntegralInRange<std::size_t>(0, 4096);
    const std::size_t maxAddresses = input.ConsumeIntegralInRange<std::size_t>(0, 64);
    std::vector<std::size_t> pieces(input.ConsumeIntegralInRange<std::size_t>(1, 8));
    for (std::size_t &piece : pieces)
        piece = input.ConsumeIntegralInRange<std::size_t>(1, 300);
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    HandOverMessage whole(maxBytes, maxAddresses);
    whole.Read(bytes);
    HandOverMessage cut(maxBytes, maxAddresses);
    std::size_t taken = 0;
    for (std::size_t at = 0, next = 0; at < bytes.size(); at += pieces[next], next = (next + 1) % pieces.size()) {
        cut.Read(std::string_view(bytes).substr(at, pieces[next]));
        taken = std::min(bytes.size(), at + pieces[next]);
        FUZZ_CHECK(HeldBytes(cut) <= maxBytes);
        FUZZ_CHECK(cut.Addresses().size() <= maxAddresses);
        FUZZ_CHECK(cut.Jobs().size() <= HandOverMessage::MaxJobs);
        if (cut.Current() == HandOverMessage::State::Reading)
            FUZZ_CHECK(taken <= maxBytes);
    }
    FUZZ_CHECK(cut.Current() == whole.Current());
    FUZZ_CHECK(cut.Addresses() == whole.Addresses());
    FUZZ_CHECK(cut.Jobs() == whole.Jobs());
    FUZZ_CHECK(cut.Reason() == whole.Reason());
    if (whole.Current() == HandOverMessage::State::Refused)
        FUZZ_CHECK(whole.Addresses().empty() && whole.Jobs().empty() && !whole.Reason().empty());

    if (whole.Current() == HandOverMessage::State::Complete) {
        HandOverMessage again(HandOverMessage::MaxBytes);
        FUZZ_CHECK(again.Read(HandOverMessage::Request(whole.Addresses(), whole.Jobs()))
                   == HandOverMessage::State::Complete);
        FUZZ_CHECK(again.Addresses() == whole.Addresses());
        FUZZ_CHECK(again.Jobs() == whole.Jobs());
    }
    return 0;
}
