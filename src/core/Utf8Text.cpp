/*
 * Checks, converts, filters and cuts text at the level of UTF-8 sequences. Validation and
 * filtering both step through the text by the length of the sequence at each position, where 0
 * marks a malformed one. Text that fails validation is converted byte by byte through the
 * Windows-1252 table.
 */
#include "core/Utf8Text.h"

#include <array>
#include <cstdint>

namespace {

// Windows-1252's 0x80..0x9F; its five unassigned bytes keep their C1 code points.
constexpr std::array<char32_t, 32> Cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Length of the well-formed sequence starting at text[i], 0 when there is none.
std::size_t SequenceLength(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // The range allowed for the second byte. Only that byte needs a narrower range for some leads;
    // later ones may be anything from 0x80 to 0xBF.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
    } else {
        return 0;
    }
    // Must come before the reads below, which would otherwise run past the end of a truncated
    // sequence.
    if (i + length > text.size())
        return 0;
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    return length;
}

// The code point of one well-formed sequence.
char32_t Decode(std::string_view sequence)
{
    // Indexed by sequence length, this masks off the lead byte's length marker. E2 82 AC starts as
    // 2, becomes 0x82 after the second byte and 0x20AC after the third. The sequence must already
    // have passed SequenceLength.
    constexpr std::array<std::uint8_t, 5> leadBits = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t code = static_cast<std::uint8_t>(sequence[0]) & leadBits[sequence.size()];
    for (std::size_t k = 1; k < sequence.size(); ++k)
        code = (code << 6) | (static_cast<std::uint8_t>(sequence[k]) & 0x3F);
    return code;
}

bool IsFormattingCharacter(char32_t code)
{
    return code == 0x061C || (code >= 0x200B && code <= 0x200F) || (code >= 0x202A && code <= 0x202E)
        || (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
}

} // namespace

// The lead byte carries the length marker and the top bits, each later byte six more: 0xE9 gives
// C3 A9.
void AppendUtf8(std::string &out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

char32_t Windows1252Character(std::uint8_t byte)
{
    // Outside 0x80..0x9F a Windows-1252 byte equals its code point.
    return byte >= 0x80 && byte <= 0x9F ? Cp1252High[byte - 0x80] : char32_t(byte);
}

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = SequenceLength(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string AsUtf8(std::string_view text)
{
    // The choice is made for the whole text: one malformed byte makes every byte read as
    // Windows-1252, so a valid C3 A9 elsewhere in it becomes two characters.
    if (IsValidUtf8(text))
        return std::string(text);
    std::string out;
    // An estimate, not a limit: byte 0x80 becomes three bytes, and the string grows if needed.
    out.reserve(text.size() * 2);
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        AppendUtf8(out, Windows1252Character(byte));
    }
    return out;
}

std::string WithoutFormattingCharacters(std::string_view text)
{
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = SequenceLength(text, i);
        if (length == 0) { // not UTF-8 after all: the byte stays
            kept += text[i++];
            continue;
        }
        const std::string_view sequence = text.substr(i, length);
        if (!IsFormattingCharacter(Decode(sequence)))
            kept.append(sequence);
        i += length;
    }
    return kept;
}

std::string_view CutUtf8(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // text[end] is the first byte left out, and it exists because the text is longer than
    // maxBytes. Cutting 61 C3 A9 at 2 finds the continuation byte A9, steps back to C3 and keeps
    // only 61.
    std::size_t end = maxBytes;
    // Step back over continuation bytes to the start of the character that does not fit.
    while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}
