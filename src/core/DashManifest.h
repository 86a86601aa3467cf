#pragma once

#include "core/DownloadOptions.h"
#include "core/HlsPlaylist.h"
#include "core/SubtitleTrack.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// MPEG-DASH manifests (.mpd): the picture and the sound of a static presentation, each as
// the list of parts to fetch and write one after another. The parts are those of an HLS
// media playlist (never encrypted here), so one download path fetches both kinds.

// Where a file given whole (SegmentBase) keeps its initialization and its segment index
// (the sidx box), for a fetch that splits it.
struct DashFileIndex
{
    std::size_t part = 0; // the whole file among DashTrack::parts
    std::optional<HlsByteRange> initialization;
    std::optional<HlsByteRange> index;
};

// The chosen representation, period after period.
struct DashTrack
{
    std::string representationId;
    std::string mimeType; // "video/mp4", "audio/webm", ...
    std::string codecs;   // "avc1.64001f", "mp4a.40.2", ...
    std::uint64_t bandwidth = 0;
    int height = 0;             // 0 for sound, or when not given
    std::vector<HlsPart> parts; // init sections and segments in write order
    std::vector<DashFileIndex> fileIndexes;
};

struct DashManifest
{
    std::string failure; // why it cannot be saved; empty when it can
    std::optional<DashTrack> video;
    std::optional<DashTrack> audio; // nothing when the picture carries the sound, or there is none
    double duration = 0;            // seconds of what the tracks hold; 0 when unknown
    bool firstPeriodOnly = false;   // later periods did not line up with the first and are left out
    // The first period's subtitles given as whole files (WebVTT, or TTML to be named only);
    // their times count from the start of the presentation.
    std::vector<SubtitleTrack> subtitles;
    // A live presentation (type "dynamic") that is still updated: its tracks hold the
    // segments available at the time it was read at, each keyed (HlsPart::sequence) by its
    // start in milliseconds of the presentation, and it is read again after reloadSeconds.
    bool live = false;
    double reloadSeconds = 0;
};

// Addresses resolve against manifestUrl, the address the manifest was finally fetched
// from; only http(s) ones are taken. The picture is chosen by quality as HLS variants
// are (ChooseQuality), the sound by the locale's language (ChooseAudio, a "main" role
// preferred), the richest representation of that sound. now: the time by the server's
// clock (seconds since 1970), which tells what a dynamic manifest offers: the segments
// complete by then and not older than its time shift buffer; without it one is refused.
DashManifest ParseDashManifest(std::string_view text, std::string_view manifestUrl, TVideoQuality quality,
                               std::string_view localeLanguage, std::optional<double> now = std::nullopt);

// One track of a live manifest as a live media playlist's reading: the sound's when sound,
// else the picture's; reloaded after the update period, but at least once a segment's
// length, since a template's segments come with the clock rather than with the text.
// Invalid when the manifest was refused or lacks the track.
HlsPlaylist DashLiveReading(const DashManifest &manifest, bool sound);

// Whether the address is an http(s) one whose path ends in ".mpd", ignoring case.
bool IsDashAddress(std::string_view url);
// Whether a Content-Type value names a DASH manifest.
bool IsDashContentType(std::string_view contentType);
