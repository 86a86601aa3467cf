#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A rate in bytes per second as the user writes it: digits, then K (1024) or M (1024 *
// 1024) in either case, or nothing; "0" means no limit. Nothing for any other text, or
// for a rate past 1 TiB per second.
std::optional<std::int64_t> ParseRate(std::string_view text);
// The rate as ParseRate reads it back: "4M", "512K" or plain bytes.
std::string RateText(std::int64_t bytesPerSecond);
