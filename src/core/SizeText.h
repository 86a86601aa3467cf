#pragma once

#include <cstdint>
#include <string>

// A byte count as whole kilobytes (rounded up) with thousands separators, no unit.
std::string FormatKBytes(std::int64_t bytes);

// Decimal with a leading zero below 10.
std::string TwoDigits(std::int64_t value);
