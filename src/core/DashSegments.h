#pragma once

#include "core/DashManifest.h"
#include "core/XmlDocument.h"

#include <cstddef>
#include <optional>
#include <string>

// One chosen representation within one period of a manifest.
struct DashRepresentationPlace
{
    const XmlElement *period = nullptr;
    const XmlElement *adaptationSet = nullptr;
    const XmlElement *representation = nullptr;
    std::string baseUrl;                  // its BaseURL, resolved through every level
    std::optional<double> periodDuration; // seconds, when the manifest tells
    double periodStart = 0;               // seconds from the presentation's start
    // A live presentation's: seconds since the period began by the server's clock, and how
    // far back from then segments are still offered.
    std::optional<double> liveElapsed;
    std::optional<double> timeShift;
};

// Writes the parts of a track, period after period, from whichever addressing the
// representation uses (SegmentTemplate with or without a SegmentTimeline, SegmentList,
// SegmentBase or none: the whole file), inheriting from the period and adaptation set.
// Counts are checked before anything is expanded, so no repeat count or duration can
// make it loop or allocate past the bounds.
class DashTrackWriter final
{
public:
    // addressBytes is shared by the tracks of one manifest: their addresses together are bounded.
    DashTrackWriter(const XmlDocument &document, std::size_t &addressBytes) : m_document(document), m_addressBytes(addressBytes) {}

    // The init section (unless it repeats the last one) and the segments of one period;
    // the reason when they cannot be had.
    std::optional<std::string> AppendPeriod(const DashRepresentationPlace &place);

    DashTrack &Track() { return m_track; }

private:
    struct Period;
    using Failure = std::optional<std::string>;

    Failure AppendTemplate(const Period &period);
    Failure AppendTimeline(const Period &period, const XmlElement &timeline, const std::string &media);
    Failure AppendList(const Period &period);
    Failure AppendWhole(const Period &period);
    Failure AppendInit(const Period &period, std::optional<std::string> templateAddress);
    // start: the segment's, in seconds from the period's start.
    Failure AddPart(const Period &period, const std::string &reference, std::optional<HlsByteRange> range, double duration,
                    bool initSection, double start = 0);
    std::size_t Remaining() const;

    const XmlDocument &m_document;
    std::size_t &m_addressBytes;
    DashTrack m_track;
    std::size_t m_segments = 0;
    std::optional<std::size_t> m_lastInit; // among the track's parts
};
