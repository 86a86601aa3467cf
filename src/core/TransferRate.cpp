/*
 * Converts transfer rates between text and bytes per second, in whole numbers only.
 */
#include "core/TransferRate.h"

namespace {

constexpr std::int64_t MostBytesPerSecond = std::int64_t{1} << 40;

} // namespace

std::optional<std::int64_t> ParseRate(std::string_view text)
{
    std::int64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
        case 'k':
        case 'K':
            unit = 1024;
            break;
        case 'm':
        case 'M':
            unit = 1024 * 1024;
            break;
        default:
            break;
        }
        if (unit != 1)
            text.remove_suffix(1);
    }
    // A lone "K" also ends here, once its letter is removed.
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Dividing the limit keeps value * unit from overflowing: with M, 1048576 passes and
        // 1048577 does not. Testing after each digit keeps value * 10 in range too.
        if (value > MostBytesPerSecond / unit)
            return std::nullopt;
    }
    return value * unit;
}

std::string RateText(std::int64_t bytesPerSecond)
{
    constexpr std::int64_t Kilo = 1024;
    // Zero divides evenly by both units, so the positive test keeps it "0"; 1572864 falls through
    // to "1536K".
    if (bytesPerSecond > 0 && bytesPerSecond % (Kilo * Kilo) == 0)
        return std::to_string(bytesPerSecond / (Kilo * Kilo)) + "M";
    if (bytesPerSecond > 0 && bytesPerSecond % Kilo == 0)
        return std::to_string(bytesPerSecond / Kilo) + "K";
    return std::to_string(bytesPerSecond);
}
