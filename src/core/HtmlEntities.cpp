#include "core/HtmlEntities.h"

#include "core/HtmlEntityTable.h"
#include "core/Utf8Text.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

constexpr std::size_t LongestNumber = 8; // digits: enough for any character, in either base
constexpr char32_t Replacement = 0xFFFD;

bool IsAlphanumeric(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The longest name of the table that the text starts with; nullptr when none does. Each
// step narrows the run of names sharing the prefix read so far, so no more is read than
// the longest name.
const HtmlNamedReference *LongestNamedReference(std::string_view text)
{
    const std::span<const HtmlNamedReference> table = HtmlNamedReferences();
    auto first = table.begin();
    auto last = table.end();
    const HtmlNamedReference *longest = nullptr;
    for (std::size_t at = 0; at < text.size() && first != last; ++at) {
        // In the run every name starts with text[0, at); one that ends there sorts first.
        const auto key = [at](const HtmlNamedReference &reference) {
            return reference.name.size() <= at ? -1 : static_cast<int>(static_cast<unsigned char>(reference.name[at]));
        };
        const int wanted = static_cast<unsigned char>(text[at]);
        first = std::partition_point(first, last, [&](const HtmlNamedReference &reference) { return key(reference) < wanted; });
        last = std::partition_point(first, last, [&](const HtmlNamedReference &reference) { return key(reference) == wanted; });
        if (first != last && first->name.size() == at + 1)
            longest = &*first;
    }
    return longest;
}

// The digits of a numeric reference ("233" or "xE9"); nothing when they are not one.
std::optional<char32_t> NumericCharacter(std::string_view digits)
{
    const bool hex = !digits.empty() && (digits.front() == 'x' || digits.front() == 'X');
    if (hex)
        digits.remove_prefix(1);
    if (digits.empty() || digits.size() > LongestNumber)
        return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    // Numbers 128 to 159 name the characters Windows-1252 has there, as browsers read them.
    if (value >= 0x80 && value <= 0x9F)
        return Windows1252Character(static_cast<std::uint8_t>(value));
    const bool character = value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
    return character ? static_cast<char32_t>(value) : Replacement;
}

// Appends the reference that starts the text (just after its '&'); how much of the text
// it took, 0 when it is none and the '&' stands for itself.
std::size_t AppendReference(std::string &out, std::string_view text, bool inAttribute)
{
    if (text.starts_with('#')) {
        // "#x" and digits, then ';': a short window keeps a page of ampersands linear.
        const std::string_view window = text.substr(0, LongestNumber + 3);
        const auto semicolon = window.find(';');
        const std::optional<char32_t> character =
            semicolon == std::string_view::npos ? std::nullopt : NumericCharacter(window.substr(1, semicolon - 1));
        if (!character)
            return 0;
        AppendUtf8(out, *character);
        return semicolon + 1;
    }
    const HtmlNamedReference *reference = LongestNamedReference(text);
    if (!reference)
        return 0;
    const std::size_t length = reference->name.size();
    if (inAttribute && !reference->name.ends_with(';') && length < text.size()
        && (text[length] == '=' || IsAlphanumeric(text[length])))
        return 0;
    out += reference->characters;
    return length;
}

std::string Decode(std::string_view text, bool inAttribute)
{
    std::string decoded;
    decoded.reserve(text.size());
    std::size_t from = 0;
    for (auto amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', from)) {
        decoded.append(text.substr(from, amp - from));
        const std::size_t taken = AppendReference(decoded, text.substr(amp + 1), inAttribute);
        if (taken == 0)
            decoded += '&';
        from = amp + 1 + taken;
    }
    decoded.append(text.substr(from));
    return decoded;
}

} // namespace

std::string DecodeHtmlEntities(std::string_view text)
{
    return Decode(text, false);
}

std::string DecodeHtmlAttributeValue(std::string_view value)
{
    return Decode(value, true);
}
