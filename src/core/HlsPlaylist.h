#pragma once

#include "core/SubtitleTrack.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// HTTP Live Streaming playlists (RFC 8216): the master playlist that lists the variants
// of a stream, and the media playlist that lists the segments of one variant. Parsing is
// a single pass over the text; malformed lines are skipped, never trusted.

struct HlsByteRange
{
    std::uint64_t offset = 0;
    std::uint64_t length = 0;

    bool operator==(const HlsByteRange &) const = default;
};

// AES-128 in CBC mode with PKCS#7 padding, the whole part being one message.
struct HlsEncryption
{
    std::string keyUri;
    std::array<unsigned char, 16> iv{};
};

// One resource to fetch and append to the saved file, in playlist order.
struct HlsPart
{
    std::string uri;
    std::optional<HlsByteRange> range;
    std::optional<HlsEncryption> encryption;
    double duration = 0; // seconds; 0 for an init section
    bool initSection = false;
    // Its media sequence number; an init section has that of the segment it starts.
    std::uint64_t sequence = 0;
};

struct HlsVariant
{
    std::string uri;
    std::uint64_t bandwidth = 0;
    int height = 0;         // 0 without RESOLUTION
    std::string audioGroup; // the GROUP-ID of its sound renditions; empty without AUDIO
    std::string subtitleGroup; // the GROUP-ID of its subtitle renditions; empty without SUBTITLES
};

// A sound or subtitle rendition of a master playlist (#EXT-X-MEDIA:TYPE=AUDIO or
// SUBTITLES).
struct HlsRendition
{
    std::string groupId;
    std::string language;
    std::string name;
    std::string uri; // its media playlist; empty when the sound is inside the variant
    bool isDefault = false;
    bool autoselect = false;
};

struct HlsPlaylist
{
    enum class Kind { Invalid, Master, Media };

    Kind kind = Kind::Invalid;
    std::string failure;              // why it cannot be saved (Invalid only)
    std::vector<HlsVariant> variants; // Master
    std::vector<HlsRendition> renditions; // Master: sound renditions, in playlist order
    std::vector<HlsRendition> subtitles;  // Master: subtitle renditions (each with a uri), in order
    std::vector<HlsPart> parts;       // Media: init sections and segments in write order
    bool fragmentedMp4 = false;       // Media: fMP4 with an init section, otherwise MPEG-TS
    bool live = false;                // Media: without #EXT-X-ENDLIST, so segments are still to come
    double targetDuration = 0;        // Media: #EXT-X-TARGETDURATION, seconds
    // Media: the parts' sequence numbers are their starts in milliseconds (a live DASH
    // track's), not counts of segments.
    bool sequenceIsTime = false;

    // The saved file's extension: ".mp4" or ".ts".
    const char *Extension() const { return fragmentedMp4 ? ".mp4" : ".ts"; }
};

// Addresses inside the playlist resolve against playlistUrl, the address it was
// finally fetched from; only http(s) addresses are taken. #EXT-X-DEFINE variables
// (NAME/VALUE, and QUERYPARAM from playlistUrl's query) are substituted in URI lines and
// quoted attribute values; a reference to an undefined one refuses the playlist.
HlsPlaylist ParseHlsPlaylist(std::string_view text, std::string_view playlistUrl);

// The variant a quality level picks (ChooseQuality): by height when the variants give a
// RESOLUTION, by BANDWIDTH rank otherwise. Nothing when there are no variants.
std::optional<HlsVariant> ChooseHlsVariant(const std::vector<HlsVariant> &variants, int quality);

// The sound rendition of a variant's AUDIO group for a user whose locale language is
// localeLanguage ("de", "de-AT"): by ChooseAudio, DEFAULT=YES marking the preferred one.
// Nothing when the group has none. A rendition without a uri plays the variant's own
// sound: there is nothing more to fetch.
std::optional<HlsRendition> ChooseHlsRendition(const std::vector<HlsRendition> &renditions, std::string_view groupId,
                                               std::string_view localeLanguage);

// The subtitle renditions of a variant's SUBTITLES group, in playlist order, each as a
// track whose uri is its media playlist of WebVTT segments.
std::vector<SubtitleTrack> HlsSubtitleTracks(const std::vector<HlsRendition> &subtitles, std::string_view groupId);

// Whether the address is an http(s) one whose path ends in ".m3u8", ignoring case.
bool IsHlsAddress(std::string_view url);
// Whether a Content-Type value names an HLS playlist.
bool IsHlsContentType(std::string_view contentType);
