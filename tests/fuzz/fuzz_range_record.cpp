// The record of ranges kept beside a .part file. Any text gives either no record or one
// whose ranges lie inside the file and whose version starts no header line; a record
// reads back as written, and a plan made from it never counts more than the file.

#include "FuzzCheck.h"
#include "core/AsciiText.h"
#include "core/RangeRecord.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::optional<RangeRecord> record = ParseRangeRecord(text);
    if (!record)
        return 0;
    FUZZ_CHECK(!record->validator.empty() && !HasControlCharacter(record->validator));
    for (const ByteRange &range : record->done)
        FUZZ_CHECK(range.first < range.end && range.end <= record->total);
    FUZZ_CHECK(ParseRangeRecord(RangeRecordText(*record)) == record);
    RangePlan plan(record->total, record->done);
    FUZZ_CHECK(plan.DoneBytes() <= record->total);
    if (const std::optional<int> part = plan.Assign(1))
        FUZZ_CHECK(plan.Part(*part).end <= record->total);
    return 0;
}
