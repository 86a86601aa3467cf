#include "core/IsoDuration.h"

#include "core/AsciiText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

namespace {

struct Unit
{
    char designator;
    double seconds; // 0: varies in length, taken only when zero
};

constexpr Unit DateUnits[] = {{'Y', 0}, {'M', 0}, {'W', 7 * 86400.0}, {'D', 86400.0}};
constexpr Unit TimeUnits[] = {{'H', 3600.0}, {'M', 60.0}, {'S', 1.0}};

// Digits with an optional fraction at the start of the text, and how many characters it took.
std::optional<double> LeadingNumber(std::string_view text, std::size_t &length)
{
    length = std::min(text.find_first_not_of("0123456789."), text.size());
    const std::string_view number = text.substr(0, length);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::fixed);
    if (number.find_first_of("0123456789") == std::string_view::npos || error != std::errc()
        || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

// The "<number><designator>" pairs of the date or the time part, in their order, added to
// total; how many there were, or nothing when they are malformed.
std::optional<int> ReadPart(std::string_view &text, std::span<const Unit> units, double &total)
{
    int count = 0;
    std::size_t next = 0;
    while (!text.empty() && text.front() != 'T') {
        std::size_t length = 0;
        const std::optional<double> value = LeadingNumber(text, length);
        if (!value || length == text.size())
            return std::nullopt;
        while (next < units.size() && units[next].designator != text[length])
            ++next;
        if (next == units.size() || (units[next].seconds == 0 && *value != 0))
            return std::nullopt;
        total += *value * units[next].seconds;
        ++next;
        ++count;
        text.remove_prefix(length + 1);
    }
    return count;
}

} // namespace

std::optional<double> ParseIsoDuration(std::string_view text)
{
    text = TrimControls(text);
    if (!text.starts_with('P'))
        return std::nullopt;
    text.remove_prefix(1);
    double total = 0;
    const std::optional<int> date = ReadPart(text, DateUnits, total);
    if (!date)
        return std::nullopt;
    int time = 0;
    if (!text.empty()) {
        text.remove_prefix(1); // the 'T'
        const std::optional<int> timeCount = ReadPart(text, TimeUnits, total);
        if (!timeCount || *timeCount == 0 || !text.empty())
            return std::nullopt;
        time = *timeCount;
    }
    if (*date + time == 0 || !std::isfinite(total))
        return std::nullopt;
    return total;
}
