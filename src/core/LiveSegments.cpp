#include "core/LiveSegments.h"

#include <algorithm>
#include <cmath>

namespace {

bool SameInit(const HlsPart &a, const HlsPart &b)
{
    return a.uri == b.uri && a.range == b.range;
}

// A segment's length in milliseconds, bounded as the keys are.
std::uint64_t TimeSpan(double seconds)
{
    return static_cast<std::uint64_t>(std::llround(std::clamp(seconds * 1000, 1.0, 9007199254740992.0)));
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
        // A key that is a time lands near the end of the segment before: half a segment
        // either way is the same place.
        const std::uint64_t span = playlist.sequenceIsTime ? TimeSpan(part.duration) : 1;
        if (m_next && part.sequence + span / 2 < *m_next)
            continue;
        if (m_next && part.sequence > *m_next + span / 2) {
            // What the playlist dropped before we saw it, at the length its segments have had.
            const double mean = m_taken > 0 ? m_takenSeconds / static_cast<double>(m_taken) : TargetSeconds();
            const auto skipped = static_cast<double>(part.sequence - *m_next);
            ++m_gaps;
            m_missingSeconds += playlist.sequenceIsTime ? skipped / 1000 : skipped * mean;
        }
        if (init && (!m_init || !SameInit(*init, *m_init))) {
            m_init = *init;
            taken.push_back(*init);
        }
        taken.push_back(part);
        m_next = part.sequence + span;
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
