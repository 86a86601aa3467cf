#pragma once

#include "core/HlsPlaylist.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The segments of a live media playlist over its reloads (RFC 8216 6.3.4): each one taken
// once, in media sequence order. Segments that left the playlist before a reload saw them
// are a gap: counted, with the time they would have lasted. A live DASH track's segments
// are keyed by their start times instead of numbers, and read the same way.
class LiveSegments final
{
public:
    // A start at the live edge lies this many target durations before the playlist's end.
    static constexpr double EdgeTargetDurations = 3;
    // A playlist gone (failing) for this many target durations means the stream has ended.
    static constexpr double GoneTargetDurations = 3;

    // The first reading: its segments from the first one offered, or, fromNow, from the live
    // edge; each with the init section it needs.
    std::vector<HlsPart> Begin(const HlsPlaylist &playlist, bool fromNow);
    // A reload: the segments not taken yet, in order, each after the init section it needs
    // when that differs from the last one taken.
    std::vector<HlsPart> Take(const HlsPlaylist &playlist);

    // A segment taken could not be had after all: a gap as well.
    void Missed(double seconds);

    // Whether the last reading carried the playlist's end.
    bool Ended() const { return m_ended; }
    // Until the next reload: a target duration after news, half of it after none.
    int ReloadDelayMs() const;
    // Whether a playlist that has failed for goneMs has been gone too long to come back.
    bool GoneTooLong(std::int64_t goneMs) const;

    int Gaps() const { return m_gaps; }
    double MissingSeconds() const { return m_missingSeconds; }
    // "2 gaps, 14 s missing"; empty without a gap.
    std::string GapNote() const;

private:
    double TargetSeconds() const;

    std::optional<std::uint64_t> m_next; // the sequence number (or start) of the next segment to take
    std::optional<HlsPart> m_init;       // the init section of the segments taken last
    double m_targetDuration = 0;
    bool m_news = false;
    bool m_ended = false;
    int m_gaps = 0;
    double m_missingSeconds = 0;
    double m_takenSeconds = 0;
    std::uint64_t m_taken = 0;
};
