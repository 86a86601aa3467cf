#pragma once

#include <optional>
#include <string_view>

// An ISO 8601 duration as XML Schema writes it ("PT1H2M3.5S", "P1DT12H"), in seconds.
// Years and months have no fixed length and are taken only when zero; negative
// durations are refused.
std::optional<double> ParseIsoDuration(std::string_view text);
