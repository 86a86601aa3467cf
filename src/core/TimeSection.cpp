/*
 * Reads a section of a video written as two times, and turns sections and times into text.
 * ParseTimeSection splits at the dash and hands each side to ParseTime, which checks its fields
 * through Digits and adds them up in seconds. A failure at any of these levels comes back as
 * nothing, so no half-read section reaches the caller. Section labels show whole seconds, while
 * TimeText keeps tenths.
 */
#include "core/TimeSection.h"

#include "core/AsciiText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// No video runs this long; the bound keeps every sum exact in a double.
constexpr double LongestSeconds = 1e7;
// Nine digits stay far below the 64-bit limit, so Digits can multiply and add without an overflow
// check.
constexpr std::size_t MostDigits = 9;

std::optional<std::uint64_t> Digits(std::string_view text)
{
    if (text.empty() || text.size() > MostDigits)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// "[h:]mm:ss[.fff]" or seconds with an optional fraction.
std::optional<double> ParseTime(std::string_view text)
{
    text = TrimControls(text);
    double fraction = 0;
    if (const std::size_t dot = text.find('.'); dot != std::string_view::npos) {
        const std::string_view decimals = text.substr(dot + 1);
        const std::optional<std::uint64_t> value = Digits(decimals);
        if (!value)
            return std::nullopt;
        // Dividing by a power of ten taken from the digit count keeps leading zeros: "1.05" adds 5
        // / 100, not 5 / 10.
        fraction = static_cast<double>(*value) / std::pow(10.0, static_cast<double>(decimals.size()));
        text = text.substr(0, dot);
    }
    std::array<std::uint64_t, 3> fields{};
    std::size_t count = 0;
    while (true) {
        const std::size_t colon = text.find(':');
        const std::optional<std::uint64_t> value = Digits(text.substr(0, colon));
        // An empty field, as in "1::2" or ":30", has already failed in Digits; a fourth field
        // finds the array full and is refused before it could be written past the end.
        if (!value || count == fields.size())
            return std::nullopt;
        fields[count++] = *value;
        if (colon == std::string_view::npos)
            break;
        text = text.substr(colon + 1);
    }
    // Seconds and (after hours) minutes below sixty; a lone number is seconds of any size.
    if (count > 1 && fields[count - 1] >= 60)
        return std::nullopt;
    if (count == 3 && fields[1] >= 60)
        return std::nullopt;
    double seconds = 0;
    // Each further field moves the earlier ones up by sixty: "1:02:03" goes 1, 62, 3723.
    for (std::size_t i = 0; i < count; ++i)
        seconds = seconds * 60 + static_cast<double>(fields[i]);
    seconds += fraction;
    if (seconds > LongestSeconds)
        return std::nullopt;
    return seconds;
}

std::string Label(std::uint64_t seconds)
{
    std::array<char, 48> text{};
    // Hours appear only when there are some: 3725 gives "1h02m05s" and 65 gives "1m05s".
    const std::uint64_t hours = seconds / 3600;
    if (hours > 0)
        std::snprintf(text.data(), text.size(), "%lluh%02llum%02llus", static_cast<unsigned long long>(hours),
                      static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
    else
        std::snprintf(text.data(), text.size(), "%llum%02llus", static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
    return text.data();
}

} // namespace

std::optional<TimeSection> ParseTimeSection(std::string_view text)
{
    // Only the first dash splits. A second one stays in the TO part, where Digits refuses it, and
    // a leading one leaves FROM empty, which fails too.
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    TimeSection section;
    const std::optional<double> from = ParseTime(text.substr(0, dash));
    if (!from)
        return std::nullopt;
    section.from = *from;
    const std::string_view rest = TrimControls(text.substr(dash + 1));
    // An empty TO is valid and leaves section.to unset, meaning up to the end.
    if (rest.empty())
        return section;
    const std::optional<double> to = ParseTime(rest);
    // Equal times are refused as well, so a section with an end has a length above zero.
    if (!to || *to <= *from)
        return std::nullopt;
    section.to = *to;
    return section;
}

std::string TimeSectionLabel(const TimeSection &section)
{
    // Rounding outwards makes the label cover the whole section: 62.5 to 64.2 shows as
    // "1m02s-1m05s".
    return Label(static_cast<std::uint64_t>(std::floor(section.from))) + "-"
           + (section.to ? Label(static_cast<std::uint64_t>(std::ceil(*section.to))) : std::string("end"));
}

std::string SectionFileName(const std::string &fileName, const TimeSection &section)
{
    std::size_t dot = fileName.rfind('.');
    // Without a dot, or with only a leading one as in ".mp4", there is no extension to keep behind
    // the label, so it goes at the end of the name.
    if (dot == std::string::npos || dot == 0)
        dot = fileName.size();
    return fileName.substr(0, dot) + " [" + TimeSectionLabel(section) + "]" + fileName.substr(dot);
}

std::string TimeText(double seconds)
{
    // Rounds to tenths once, before splitting into fields: 59.96 becomes 600 tenths and shows as
    // "1:00.0", where rounding the seconds alone would give "0:60.0". Negative times count as
    // zero.
    const auto tenths = static_cast<std::uint64_t>(std::llround(std::max(seconds, 0.0) * 10));
    const std::uint64_t whole = tenths / 10;
    std::array<char, 48> text{};
    if (whole >= 3600)
        std::snprintf(text.data(), text.size(), "%llu:%02llu:%02llu.%llu", static_cast<unsigned long long>(whole / 3600),
                      static_cast<unsigned long long>(whole / 60 % 60), static_cast<unsigned long long>(whole % 60),
                      static_cast<unsigned long long>(tenths % 10));
    else
        std::snprintf(text.data(), text.size(), "%llu:%02llu.%llu", static_cast<unsigned long long>(whole / 60),
                      static_cast<unsigned long long>(whole % 60), static_cast<unsigned long long>(tenths % 10));
    return text.data();
}
