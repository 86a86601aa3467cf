/*
 * Prepares page text and dates for a file's tags. TagText first converts to UTF-8 and strips
 * formatting characters, then collapses blanks, and cuts last, so the byte limit counts only what
 * is kept. TagDate takes the ten characters after leading blanks or refuses them altogether.
 */
#include "core/TagText.h"

#include "core/Utf8Text.h"

#include <algorithm>
#include <cstdint>

namespace {

bool IsDigits(std::string_view text)
{
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return !text.empty();
}

} // namespace

std::string TagText(std::string_view text, std::size_t maxBytes)
{
    const std::string visible = WithoutFormattingCharacters(AsUtf8(text));
    std::string cleaned;
    cleaned.reserve(std::min(visible.size(), maxBytes));
    bool blank = true; // drops leading blanks
    for (std::size_t i = 0; i < visible.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(visible[i]);
        // C1 controls (U+0080..U+009F) are 0xC2 0x80..0x9F in UTF-8.
        const bool c1 = byte == 0xC2 && i + 1 < visible.size() && static_cast<std::uint8_t>(visible[i + 1]) <= 0x9F
            && static_cast<std::uint8_t>(visible[i + 1]) >= 0x80;
        const bool control = byte < 0x20 || byte == 0x7F || c1;
        // The second byte of a C1 pair goes with the first; copied alone it would be broken UTF-8.
        if (c1)
            ++i;
        if (control || byte == ' ') {
            if (!blank)
                cleaned += ' ';
            blank = true;
            continue;
        }
        cleaned += visible[i];
        blank = false;
    }
    std::string cut(CutUtf8(cleaned, maxBytes));
    // The text's end or the cut can leave a blank last; runs are already collapsed, so one removal
    // is enough.
    if (!cut.empty() && cut.back() == ' ')
        cut.pop_back();
    return cut;
}

std::string TagDate(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || text.size() - start < 10)
        return {};
    const std::string_view date = text.substr(start, 10);
    if (!IsDigits(date.substr(0, 4)) || date[4] != '-' || !IsDigits(date.substr(5, 2)) || date[7] != '-'
        || !IsDigits(date.substr(8, 2)))
        return {};
    const int month = (date[5] - '0') * 10 + (date[6] - '0');
    const int day = (date[8] - '0') * 10 + (date[9] - '0');
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return {};
    // Whatever follows the date must open a time: "2024-05-01T10:00" passes, "2024-05-012" does
    // not.
    if (text.size() > start + 10 && text[start + 10] != 'T' && text[start + 10] != ' ')
        return {};
    return std::string(date);
}
