// Content-Length and transfer progress: any header lines, any announced size, any run
// of chunks and clock ticks. The percentage stays within 0..100; the texts are never
// negative or garbled; the remaining time reads hours:minutes:seconds.

#include "FuzzCheck.h"
#include "core/TransferProgress.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <regex>
#include <string>
#include <vector>

namespace {

void CheckTexts(const TransferProgress &progress)
{
    static const std::regex remaining("([0-9]{2,}:[0-5][0-9]:[0-5][0-9])?");
    static const std::regex speed("([0-9]+\\.[0-9] KB/S)?");
    FUZZ_CHECK(std::regex_match(progress.RemainingText(), remaining));
    FUZZ_CHECK(std::regex_match(progress.SpeedText(), speed));
    FUZZ_CHECK(progress.ReceivedText().find('-') == std::string::npos);
    if (const auto percent = progress.Percent())
        FUZZ_CHECK(*percent >= 0 && *percent <= 100);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    std::vector<std::string> lines;
    const int lineCount = input.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < lineCount; ++i)
        lines.push_back(input.ConsumeRandomLengthString(40));
    const std::optional<std::int64_t> length = ContentLengthOf(lines);
    if (length)
        FUZZ_CHECK(*length >= 0);

    TransferProgress progress;
    progress.SetTotal(input.ConsumeBool() ? length : std::optional<std::int64_t>(input.ConsumeIntegral<std::int64_t>()));
    std::int64_t received = 0;
    std::uint32_t tick = input.ConsumeIntegral<std::uint32_t>();
    while (input.remaining_bytes() > 0) {
        const auto chunk = input.ConsumeIntegral<std::int64_t>();
        // Received counts only grow, and stay within what a 64-bit count holds.
        if (chunk > 0)
            received += std::min(chunk, std::numeric_limits<std::int64_t>::max() - received);
        tick += input.ConsumeIntegralInRange<std::uint32_t>(0, 10000);
        progress.OnDocData(received, tick);
        CheckTexts(progress);
    }
    return 0;
}
