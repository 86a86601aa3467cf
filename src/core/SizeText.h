#pragma once

#include <cstdint>
#include <string>

// A byte count as whole kilobytes (rounded up) with thousands separators, no unit.
// Exact for every non-negative 64-bit count; a negative count shows as "0".
std::string FormatKBytes(std::int64_t bytes);

// Megabytes with one decimal and the unit: "12.4 MB". A negative count shows as "0.0 MB".
std::string MBytesText(std::int64_t bytes);

// Decimal ("%d") for 10 and more, with a leading "0" below 10; no upper bound.
std::string TwoDigits(std::int64_t value);
