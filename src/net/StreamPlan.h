#pragma once

#include "core/HlsPlaylist.h"
#include "core/RangePlan.h"
#include "core/SubtitleTrack.h"
#include "core/TimeSection.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class RetryingFetch;

// What a stream's playlist or manifest leads to: one track (picture with its sound, or
// only one of them) saved as it comes, or a picture and a sound track joined afterwards.
struct StreamPlan
{
    std::vector<std::vector<HlsPart>> tracks; // the picture first; one or two
    // The subtitle tracks chosen, each with its WebVTT segments; a track whose playlist
    // could not be read is a note instead.
    struct Subtitle
    {
        SubtitleTrack track;
        std::vector<HlsPart> parts;
        // HLS WebVTT times keep the picture's clock (X-TIMESTAMP-MAP, else MPEG-TS time
        // zero); a DASH file's count from the presentation's start.
        bool onPictureClock = true;
    };
    std::vector<Subtitle> subtitles;
    std::vector<std::string> subtitleNotes;
    std::string extension;                    // of the saved file; a joined one's may still change
    std::string note;                         // what the user should know of the choice made; empty
                                              // when nothing
    // Only the sound is kept: the one track is the sound, or a picture whose sound is
    // taken out when the file is written.
    bool soundOnly = false;
    // Only this part is kept, in seconds from the start of the first part left in the
    // tracks; that part starts sectionBase seconds into the video.
    std::optional<TimeSection> section;
    double sectionBase = 0;
    // A section of a plain file fetched by byte ranges: the file's head, already here and
    // written as the first part, then the ranges of the others; the track's file holds
    // these ranges of the original (fetchedRanges, the head first) one after another.
    std::string head;
    std::vector<ByteRange> fetchedRanges;
    std::uint64_t fileSize = 0;
    // The version of a plain file fetched in parts, which a later run must find again to go on.
    std::string validator;

    // A live stream's media playlists (or its DASH manifest, once for each track), by
    // track, each with its first reading and how a reload's text is read as the next: their
    // segments come as they are reloaded, the tracks start empty. None for a stream that
    // has ended.
    using Reader = std::function<HlsPlaylist(const std::string &text, const RetryingFetch &fetch)>;
    struct LiveTrack
    {
        std::string url;
        HlsPlaylist first;
        Reader read;
    };
    std::vector<LiveTrack> live;

    // Whether the tracks become the file through a join (not saved as they come).
    bool Joined() const { return tracks.size() > 1 || soundOnly || section; }
};
