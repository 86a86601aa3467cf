// A section as the user types it: any text is read or refused, never trusted. What is
// read lies within bounds, ends after it starts, and labels a file name without a path.

#include "FuzzCheck.h"
#include "core/TimeSection.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::optional<TimeSection> section = ParseTimeSection(text);
    if (!section)
        return 0;
    FUZZ_CHECK(std::isfinite(section->from) && section->from >= 0 && section->from <= 1e7);
    if (section->to)
        FUZZ_CHECK(std::isfinite(*section->to) && *section->to > section->from && *section->to <= 1e7);
    const std::string label = TimeSectionLabel(*section);
    FUZZ_CHECK(!label.empty() && label.size() < 40);
    FUZZ_CHECK(label.find_first_of("/\\.") == std::string::npos);
    FUZZ_CHECK(!TimeText(section->from).empty());
    return 0;
}
