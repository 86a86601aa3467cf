#include "core/QualityChoice.h"

#include <algorithm>
#include <cmath>
#include <vector>

std::optional<std::size_t> ChooseQuality(std::span<const QualityCandidate> candidates, int quality)
{
    std::vector<std::size_t> ranked;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i].height > 0)
            ranked.push_back(i);
    const bool byHeight = !ranked.empty();
    if (!byHeight)
        for (std::size_t i = 0; i < candidates.size(); ++i)
            ranked.push_back(i);
    if (ranked.empty())
        return std::nullopt;
    std::stable_sort(ranked.begin(), ranked.end(), [&](std::size_t a, std::size_t b) {
        const QualityCandidate &first = candidates[a];
        const QualityCandidate &second = candidates[b];
        return first.height != second.height ? first.height < second.height : first.bandwidth < second.bandwidth;
    });

    quality = std::clamp(quality, 0, 4);
    if (!byHeight) {
        // Without heights the levels spread evenly over the bandwidth ranks.
        const auto rank = static_cast<std::size_t>(std::lround(quality * (static_cast<double>(ranked.size()) - 1) / 4));
        return ranked[rank];
    }
    if (quality == 0)
        return ranked.front();
    if (quality == 4)
        return ranked.back();
    static constexpr int MaxHeight[] = {0, 480, 720, 1080};
    const auto within = std::find_if(ranked.rbegin(), ranked.rend(),
                                     [&](std::size_t i) { return candidates[i].height <= MaxHeight[quality]; });
    return within == ranked.rend() ? ranked.front() : *within;
}
