#include "core/LiveSegments.h"

#include <algorithm>
#include <cmath>

namespace {

bool SameInit(const HlsPart &a, const HlsPart &b)
{
    return a.uri == b.uri && a.range == b.range;
}

} // namespace

std::vector<HlsPart> LiveSegments::Begin(const HlsPlaylist &playlist, bool fromNow)
{
    m_next.reset();
    if (fromNow) {
        // Back from the end until three target durations are covered.
        const double edge = EdgeTargetDurations * std::max(playlist.targetDuration, 0.0);
        double covered = 0;
        for (auto part = playlist.parts.rbegin(); part != playlist.parts.rend(); ++part) {
            if (part->initSection)
                continue;
            m_next = part->sequence;
            covered += part->duration;
            if (covered >= edge)
                break;
        }
    }
    return Take(playlist);
}

std::vector<HlsPart> LiveSegments::Take(const HlsPlaylist &playlist)
{
    m_targetDuration = playlist.targetDuration;
    m_ended = !playlist.live;
    std::vector<HlsPart> taken;
    const HlsPart *init = nullptr;
    for (const HlsPart &part : playlist.parts) {
        if (part.initSection) {
            init = &part;
            continue;
        }
        if (m_next && part.sequence < *m_next)
            continue;
        if (m_next && part.sequence > *m_next) {
            // What the playlist dropped before we saw it, at the length its segments have had.
            const double mean = m_taken > 0 ? m_takenSeconds / static_cast<double>(m_taken) : TargetSeconds();
            ++m_gaps;
            m_missingSeconds += static_cast<double>(part.sequence - *m_next) * mean;
        }
        if (init && (!m_init || !SameInit(*init, *m_init))) {
            m_init = *init;
            taken.push_back(*init);
        }
        taken.push_back(part);
        m_next = part.sequence + 1;
        m_takenSeconds += part.duration;
        ++m_taken;
    }
    m_news = std::any_of(taken.begin(), taken.end(), [](const HlsPart &part) { return !part.initSection; });
    return taken;
}

void LiveSegments::Missed(double seconds)
{
    ++m_gaps;
    m_missingSeconds += seconds;
}

// A target duration of nothing would reload without pause: a second at least.
double LiveSegments::TargetSeconds() const
{
    return std::max(m_targetDuration, 1.0);
}

int LiveSegments::ReloadDelayMs() const
{
    return static_cast<int>(std::lround(TargetSeconds() * (m_news ? 1000 : 500)));
}

bool LiveSegments::GoneTooLong(std::int64_t goneMs) const
{
    return static_cast<double>(goneMs) > GoneTargetDurations * TargetSeconds() * 1000;
}

std::string LiveSegments::GapNote() const
{
    if (m_gaps == 0)
        return {};
    return std::to_string(m_gaps) + (m_gaps == 1 ? " gap, " : " gaps, ") + std::to_string(std::lround(m_missingSeconds))
           + " s missing";
}
