#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Bounds on one subtitle track from the network: past them it is left out, with a note.
constexpr std::size_t MaxSubtitleCues = 10000;
constexpr std::size_t MaxSubtitleBytes = 20 * 1024 * 1024;

struct WebVttJoined
{
    std::string text;    // one WebVTT file; empty when failed
    std::string failure; // why the track is left out; empty when it is not
    std::size_t cues = 0;
};

// The WebVTT files of one track (a whole file, or the segments of a playlist in order)
// as one file. A segment's X-TIMESTAMP-MAP (MPEGTS:ticks,LOCAL:time) moves its cues onto
// the 90 kHz time line of the stream's picture, so they line up with it once the picture
// is shifted to start at zero; a file without one keeps its times. A cue repeated from
// the segment before (same times, same text) is kept once; NOTE, STYLE and REGION blocks
// are left out. Times before zero are cut at zero; cues that end there go. Fails past
// MaxSubtitleCues cues or MaxSubtitleBytes of text, or when a part is no WebVTT.
WebVttJoined JoinWebVtt(std::span<const std::string> parts);

// A WebVTT time ("01:02:03.004", "02:03.004") in milliseconds; nothing when it is none.
std::optional<std::int64_t> ParseWebVttTime(std::string_view text);
