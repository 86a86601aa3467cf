// What an answer's headers say about going on with a transfer. Any header lines give a
// range inside its file, a version with nothing that could start another header line,
// and a wait of at most a minute.

#include "FuzzCheck.h"
#include "core/AsciiText.h"
#include "core/ResumeRules.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // One header line per line of the input, after a status line.
    std::vector<std::string> lines{"HTTP/1.1 206 Partial Content"};
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }

    if (const std::optional<ContentRange> range = ContentRangeOf(lines)) {
        FUZZ_CHECK(range->first >= 0 && range->first <= range->last);
        FUZZ_CHECK(!range->total || *range->total > range->last);
        FUZZ_CHECK(CompleteLengthOf(lines) == range->total);
    }
    if (const std::optional<std::int64_t> length = CompleteLengthOf(lines))
        FUZZ_CHECK(*length >= 0);
    FUZZ_CHECK(!HasControlCharacter(ValidatorOf(lines)));
    if (const std::optional<std::int64_t> declared = DeclaredLengthOf(lines))
        FUZZ_CHECK(*declared >= 0 && !HasUnreadableLength(lines));
    for (int retry = 1; retry <= MaxRetries; ++retry) {
        const int wait = RetryWaitUnits(retry, lines, 1792567660);
        FUZZ_CHECK(wait >= 0 && wait <= 60);
    }
    return 0;
}
