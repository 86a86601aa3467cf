#include "core/RangeRecord.h"

#include "core/AsciiText.h"

#include <charconv>

namespace {

std::optional<std::uint64_t> Number(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "first-last,first-last"; an empty list is none done.
std::optional<std::vector<ByteRange>> Ranges(std::string_view text, std::uint64_t total)
{
    std::vector<ByteRange> ranges;
    for (bool more = !text.empty(); more;) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        more = comma != std::string_view::npos;
        text = more ? text.substr(comma + 1) : std::string_view();
        const std::size_t dash = item.find('-');
        if (dash == std::string_view::npos)
            return std::nullopt;
        const std::optional<std::uint64_t> first = Number(item.substr(0, dash));
        const std::optional<std::uint64_t> last = Number(item.substr(dash + 1));
        if (!first || !last || *last < *first || *last >= total)
            return std::nullopt;
        ranges.push_back({*first, *last + 1});
    }
    return ranges;
}

} // namespace

std::string RangeRecordText(const RangeRecord &record)
{
    std::string text = "total=" + std::to_string(record.total) + "\nvalidator=" + record.validator + "\ndone=";
    for (std::size_t i = 0; i < record.done.size(); ++i) {
        if (i > 0)
            text += ',';
        text += std::to_string(record.done[i].first) + "-" + std::to_string(record.done[i].end - 1);
    }
    return text + "\n";
}

std::optional<RangeRecord> ParseRangeRecord(std::string_view text)
{
    constexpr std::string_view Total = "total=", Validator = "validator=", Done = "done=";
    std::optional<std::uint64_t> total;
    std::optional<std::string_view> validator, done;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.starts_with(Total) && !total)
            total = Number(line.substr(Total.size()));
        else if (line.starts_with(Validator) && !validator)
            validator = line.substr(Validator.size());
        else if (line.starts_with(Done) && !done)
            done = line.substr(Done.size());
        else
            return std::nullopt;
    }
    if (!total || !validator || !done || validator->empty() || HasControlCharacter(*validator))
        return std::nullopt;
    std::optional<std::vector<ByteRange>> ranges = Ranges(*done, *total);
    if (!ranges)
        return std::nullopt;
    return RangeRecord{*total, std::string(*validator), std::move(*ranges)};
}
