#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A date as feeds and pages write it, as one UTC form that sorts as text
// ("2024-05-01T08:30:00Z"): RFC 822 as RSS writes it ("Wed, 01 May 2024 10:30:00 +0200",
// zones by name or offset, two-digit years) and ISO 8601 / RFC 3339 as Atom and schema.org
// write it ("2024-05-01T10:30:00+02:00", "2024-05-01", fractions of seconds dropped, no
// zone read as UTC). Empty when the text is neither or names no real day or time.
std::string UtcDate(std::string_view text);
// The same date in seconds since 1970 (UTC), as an HTTP Date header or a DASH manifest's
// times need it; nothing when it names no real day or time.
std::optional<std::int64_t> DateSeconds(std::string_view text);
