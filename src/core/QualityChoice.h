#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// One picture quality a stream offers: its height in lines (0 when not given) and its
// bit rate.
struct QualityCandidate
{
    int height = 0;
    std::uint64_t bandwidth = 0;
};

// The index of the candidate a quality level picks: by height when any candidate gives
// one, 0 the lowest, 1 the highest up to 480 lines, 2 up to 720, 3 up to 1080, 4 the
// highest; by bandwidth rank otherwise. Nothing when there are no candidates.
std::optional<std::size_t> ChooseQuality(std::span<const QualityCandidate> candidates, int quality);
