/*
 * Fills in the identifiers between dollar signs in a segment address template, copying the text
 * around them unchanged. One pass walks from dollar to dollar, and the two helpers settle the
 * padding width and the number for each tag. An unclosed tag, an unknown identifier, a bad width
 * or a value the caller left empty refuses the whole template.
 */
#include "core/DashTemplate.h"

#include "core/AsciiText.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr std::size_t MaxWidth = 32;
constexpr std::size_t MaxExpandedLength = 64 * 1024;

// "%0<width>d" after an identifier; nothing when it is anything else.
std::optional<std::size_t> Width(std::string_view format)
{
    // A width of 1 means no padding, since any number has at least one digit.
    if (format.empty())
        return 1;
    if (format.size() < 2 || format.front() != '%' || format.back() != 'd')
        return std::nullopt;
    const std::string_view digits = format.substr(1, format.size() - 2);
    if (digits.empty())
        return 1;
    const std::optional<std::uint64_t> width = ParseUnsigned(digits);
    // Bounds the zeros a single tag can add.
    if (!width || *width > MaxWidth)
        return std::nullopt;
    // "%05d" gives 5, and so does "%5d": the padding is made of zeros either way.
    return static_cast<std::size_t>(*width);
}

std::optional<std::uint64_t> NumberFor(std::string_view identifier, const DashTemplateValues &values)
{
    // May hand back an empty value, which the caller treats like an unknown identifier.
    if (identifier == "Number")
        return values.number;
    if (identifier == "Time")
        return values.time;
    if (identifier == "Bandwidth")
        return values.bandwidth;
    return std::nullopt;
}

} // namespace

std::optional<std::string> ExpandDashTemplate(std::string_view text, const DashTemplateValues &values)
{
    std::string expanded;
    std::size_t copied = 0;
    while (copied < text.size()) {
        // With no dollar left this is the end of the text, so the remainder is copied and the loop
        // ends.
        const std::size_t open = std::min(text.find('$', copied), text.size());
        expanded += text.substr(copied, open - copied);
        copied = open;
        if (open < text.size()) {
            const std::size_t close = text.find('$', open + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            copied = close + 1;
            const std::string_view tag = text.substr(open + 1, close - open - 1);
            // Two dollars in a row stand for one literal dollar.
            if (tag.empty()) {
                expanded += '$';
            } else if (tag == "RepresentationID") {
                expanded += values.representationId;
            } else {
                const std::size_t percent = tag.find('%');
                const std::optional<std::size_t> width = Width(percent == std::string_view::npos ? "" : tag.substr(percent));
                const std::optional<std::uint64_t> number = NumberFor(tag.substr(0, percent), values);
                if (!width || !number)
                    return std::nullopt;
                // The largest 64-bit unsigned value has 20 digits, so the conversion always fits.
                char digits[20];
                const auto end = std::to_chars(digits, digits + sizeof digits, *number).ptr;
                const auto length = static_cast<std::size_t>(end - digits);
                // "Number%05d" with 42 gives "00042"; a number longer than the width is written in
                // full.
                if (*width > length)
                    expanded.append(*width - length, '0');
                expanded.append(digits, length);
            }
        }
        // Tested after each tag, so a template with many tags stops soon after passing the bound.
        if (expanded.size() > MaxExpandedLength)
            return std::nullopt;
    }
    return expanded;
}
