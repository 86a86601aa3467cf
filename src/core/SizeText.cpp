/*
 * Turns byte counts and small numbers into display text, clamping negative sizes to zero first.
 */
#include "core/SizeText.h"

#include <algorithm>
#include <cstdio>

namespace {

// A comma before every group of three digits counted from the right.
std::string GroupThousands(const std::string &digits)
{
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // For "1234567" the digits left are a multiple of three at i = 1 and i = 4, giving
        // "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

} // namespace

std::string FormatKBytes(std::int64_t bytes)
{
    // Rounding up by the remainder, not by adding 1023 first, cannot overflow near the 64-bit
    // maximum; 1025 bytes give 2.
    const std::int64_t kilobytes = bytes <= 0 ? 0 : bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0);
    return GroupThousands(std::to_string(kilobytes));
}

std::string MBytesText(std::int64_t bytes)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1Lf MB",
                  static_cast<long double>(std::max<std::int64_t>(bytes, 0)) / (1024.0L * 1024.0L));
    return text;
}

std::string TwoDigits(std::int64_t value)
{
    return value >= 10 ? std::to_string(value) : "0" + std::to_string(value);
}
