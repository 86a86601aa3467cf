#pragma once

#include <string>

// A subtitle track a page or a stream offers.
struct SubtitleTrack
{
    // WebVTT text is saved; TTML is only named, for the note that leaves it out.
    enum class Format { WebVtt, Ttml };

    std::string uri;      // the track's file, or the media playlist of its segments
    std::string language; // RFC 5646 tag as the source gives it; may be empty
    std::string name;     // its label; may be empty
    bool isDefault = false;
    Format format = Format::WebVtt;

    bool operator==(const SubtitleTrack &) const = default;
};
