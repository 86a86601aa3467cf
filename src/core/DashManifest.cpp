#include "core/DashManifest.h"

#include "core/AsciiText.h"
#include "core/AudioChoice.h"
#include "core/DashSegments.h"
#include "core/FeedDate.h"
#include "core/IsoDuration.h"
#include "core/QualityChoice.h"
#include "core/WebAddress.h"
#include "core/XmlDocument.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

namespace {

constexpr std::size_t MaxManifestBytes = 16 * 1024 * 1024;
constexpr const char *TooLarge = "Manifest too large";
constexpr const char *BadAddress = "Bad address in manifest";
constexpr std::string_view TrickMode = "http://dashif.org/guidelines/trickmode";
// Subtitle sets past this many are left out: no presentation has a reason for more.
constexpr std::size_t MaxSubtitleSets = 64;

enum class Content { Other, Video, Audio };

Content ContentOf(std::string_view type)
{
    if (StartsWithNoCase(type, "video"))
        return Content::Video;
    if (StartsWithNoCase(type, "audio"))
        return Content::Audio;
    return Content::Other;
}

// "avc1" of "avc1.64001f": representations of one family line up across periods.
std::string CodecFamily(std::string_view codecs)
{
    return AsciiLower(TrimControls(codecs.substr(0, codecs.find_first_of(".,"))));
}

DashManifest Refused(std::string reason)
{
    DashManifest manifest;
    manifest.failure = std::move(reason);
    return manifest;
}

// One representation a period offers, with what it inherits from its adaptation set.
struct Offer
{
    const XmlElement *adaptationSet = nullptr;
    const XmlElement *representation = nullptr;
    Content content = Content::Other;
    std::string id;
    std::string mimeType;
    std::string codecs;
    std::string language;
    std::uint64_t bandwidth = 0;
    int height = 0;
    bool mainRole = false;
};

struct PeriodTiming
{
    const XmlElement *element = nullptr;
    std::optional<double> duration;
    double start = 0; // seconds from the presentation's start, as far as the manifest tells
};

// What a dynamic manifest's segments are reckoned from.
struct LiveClock
{
    double availabilityStart = 0; // seconds since 1970
    double now = 0;
    std::optional<double> timeShift;
};

// The chosen picture and sound of one period, as indexes into its offers.
struct PeriodChoice
{
    std::vector<Offer> offers;
    std::optional<std::size_t> video;
    std::optional<std::size_t> audio;
};

class ManifestReader final
{
public:
    ManifestReader(const XmlDocument &document, std::string_view manifestUrl, int quality, std::string_view language,
                   std::optional<double> now)
        : m_document(document), m_url(manifestUrl), m_quality(quality), m_language(language), m_now(now)
    {
    }

    DashManifest Read();

private:
    std::vector<PeriodTiming> Timings(const XmlElement &root) const;
    std::vector<Offer> Offers(const XmlElement &period) const;
    Content ContentOfSet(const XmlElement &adaptationSet) const;
    PeriodChoice Choose(const XmlElement &period) const;
    std::vector<PeriodChoice> ChoosePeriods(const std::vector<PeriodTiming> &periods) const;
    static std::optional<std::size_t> Matching(const std::vector<Offer> &offers, const Offer &first);
    bool Protected(const Offer &offer) const;
    std::optional<std::string> BaseOf(const XmlElement &element, std::string base) const;
    std::vector<SubtitleTrack> TextTracks(const XmlElement &period) const;
    std::optional<std::string> Write(DashTrackWriter &writer, const PeriodTiming &period, const Offer &offer) const;
    std::string Text(const XmlElement &element, std::string_view name) const;

    const XmlDocument &m_document;
    std::string_view m_url;
    int m_quality;
    std::string_view m_language;
    std::optional<double> m_now;
    std::optional<LiveClock> m_live; // a dynamic manifest's
    std::string m_base;              // the manifest's own BaseURL resolved
};

std::string ManifestReader::Text(const XmlElement &element, std::string_view name) const
{
    return std::string(TrimControls(m_document.Attribute(element, name).value_or("")));
}

// A period lasts as it says, else up to the next one's start, else to the end of the
// presentation.
std::vector<PeriodTiming> ManifestReader::Timings(const XmlElement &root) const
{
    const std::optional<double> total = ParseIsoDuration(Text(root, "mediaPresentationDuration"));
    const std::vector<const XmlElement *> periods = m_document.Children(root, "Period");
    std::vector<std::optional<double>> starts;
    for (std::size_t i = 0; i < periods.size(); ++i) {
        std::optional<double> start = ParseIsoDuration(Text(*periods[i], "start"));
        if (!start && i == 0)
            start = 0.0;
        starts.push_back(start);
    }
    std::vector<PeriodTiming> timings;
    for (std::size_t i = 0; i < periods.size(); ++i) {
        std::optional<double> duration = ParseIsoDuration(Text(*periods[i], "duration"));
        const std::optional<double> end = i + 1 < periods.size() ? starts[i + 1] : total;
        if (!duration && starts[i] && end && *end >= *starts[i])
            duration = *end - *starts[i];
        if (i + 1 < periods.size() && !starts[i + 1] && starts[i] && duration)
            starts[i + 1] = *starts[i] + *duration;
        timings.push_back({periods[i], duration, starts[i].value_or(0)});
    }
    return timings;
}

Content ManifestReader::ContentOfSet(const XmlElement &adaptationSet) const
{
    for (const std::string_view name : {"contentType", "mimeType"})
        if (const std::optional<std::string> type = m_document.Attribute(adaptationSet, name))
            return ContentOf(*type);
    for (const XmlElement *representation : m_document.Children(adaptationSet, "Representation"))
        if (const std::optional<std::string> type = m_document.Attribute(*representation, "mimeType"))
            return ContentOf(*type);
    if (const XmlElement *component = m_document.Child(adaptationSet, "ContentComponent"))
        return ContentOf(Text(*component, "contentType"));
    return Content::Other;
}

std::vector<Offer> ManifestReader::Offers(const XmlElement &period) const
{
    std::vector<Offer> offers;
    for (const XmlElement *adaptationSet : m_document.Children(period, "AdaptationSet")) {
        const Content content = ContentOfSet(*adaptationSet);
        const std::vector<const XmlElement *> properties = m_document.Children(*adaptationSet, "EssentialProperty");
        // Trick-mode sets hold key frames only.
        const bool trickMode = std::any_of(properties.begin(), properties.end(), [&](const XmlElement *property) {
            return Text(*property, "schemeIdUri") == TrickMode;
        });
        if (content == Content::Other || trickMode)
            continue;
        const std::vector<const XmlElement *> roles = m_document.Children(*adaptationSet, "Role");
        const bool mainRole = std::any_of(roles.begin(), roles.end(),
                                          [&](const XmlElement *role) { return Text(*role, "value") == "main"; });
        for (const XmlElement *representation : m_document.Children(*adaptationSet, "Representation")) {
            Offer offer;
            offer.adaptationSet = adaptationSet;
            offer.representation = representation;
            offer.content = content;
            offer.id = Text(*representation, "id");
            offer.mainRole = mainRole;
            offer.bandwidth = ParseUnsigned(Text(*representation, "bandwidth")).value_or(0);
            // What the representation leaves out it takes from its set.
            const auto inherited = [&](std::string_view name) {
                std::string value = Text(*representation, name);
                return value.empty() ? Text(*adaptationSet, name) : value;
            };
            offer.mimeType = inherited("mimeType");
            offer.codecs = inherited("codecs");
            offer.language = inherited("lang");
            const std::optional<std::uint64_t> height = ParseUnsigned(inherited("height"));
            offer.height = height && *height <= 100000 ? static_cast<int>(*height) : 0;
            offers.push_back(std::move(offer));
        }
    }
    return offers;
}

PeriodChoice ManifestReader::Choose(const XmlElement &period) const
{
    PeriodChoice choice;
    choice.offers = Offers(period);
    const std::vector<Offer> &offers = choice.offers;

    std::vector<std::size_t> pictures;
    std::vector<QualityCandidate> qualities;
    for (std::size_t i = 0; i < offers.size(); ++i)
        if (offers[i].content == Content::Video) {
            pictures.push_back(i);
            qualities.push_back({offers[i].height, offers[i].bandwidth});
        }
    if (const std::optional<std::size_t> chosen = ChooseQuality(qualities, m_quality))
        choice.video = pictures[*chosen];

    // The sound's adaptation set by language, then its richest representation.
    // Each set once, found in constant time: a manifest may hold very many of them.
    std::vector<const XmlElement *> soundSets;
    std::unordered_set<const XmlElement *> seen;
    std::vector<AudioCandidate> candidates;
    for (const Offer &offer : offers)
        if (offer.content == Content::Audio && seen.insert(offer.adaptationSet).second) {
            soundSets.push_back(offer.adaptationSet);
            candidates.push_back({offer.language, offer.mainRole, false});
        }
    if (const std::optional<std::size_t> chosen = ChooseAudio(candidates, m_language))
        for (std::size_t i = 0; i < offers.size(); ++i)
            if (offers[i].adaptationSet == soundSets[*chosen]
                && (!choice.audio || offers[i].bandwidth > offers[*choice.audio].bandwidth))
                choice.audio = i;
    return choice;
}

// The first period's choice, and the later periods' for as long as they go on with it.
std::vector<PeriodChoice> ManifestReader::ChoosePeriods(const std::vector<PeriodTiming> &periods) const
{
    std::vector<PeriodChoice> choices;
    for (const PeriodTiming &period : periods) {
        if (choices.empty()) {
            choices.push_back(Choose(*period.element));
            continue;
        }
        PeriodChoice later;
        later.offers = Offers(*period.element);
        const PeriodChoice &first = choices.front();
        if (first.video)
            later.video = Matching(later.offers, first.offers[*first.video]);
        if (first.audio)
            later.audio = Matching(later.offers, first.offers[*first.audio]);
        if (later.video.has_value() != first.video.has_value() || later.audio.has_value() != first.audio.has_value())
            break;
        choices.push_back(std::move(later));
    }
    return choices;
}

// The offer of a later period that continues the first period's choice: the same
// representation id, else the same kind of picture or sound at the richest.
std::optional<std::size_t> ManifestReader::Matching(const std::vector<Offer> &offers, const Offer &first)
{
    std::optional<std::size_t> match;
    for (std::size_t i = 0; i < offers.size(); ++i) {
        const Offer &offer = offers[i];
        if (offer.content != first.content)
            continue;
        if (!first.id.empty() && offer.id == first.id)
            return i;
        const bool alike = CodecFamily(offer.codecs) == CodecFamily(first.codecs)
            && (first.content == Content::Video ? offer.height == first.height
                                                : offer.language == first.language || SameLanguage(offer.language, first.language));
        if (alike && (!match || offer.bandwidth > offers[*match].bandwidth))
            match = i;
    }
    return match;
}

bool ManifestReader::Protected(const Offer &offer) const
{
    return m_document.Child(*offer.adaptationSet, "ContentProtection") || m_document.Child(*offer.representation, "ContentProtection");
}

// The element's first BaseURL resolved against the base of the level above.
std::optional<std::string> ManifestReader::BaseOf(const XmlElement &element, std::string base) const
{
    const XmlElement *baseUrl = m_document.Child(element, "BaseURL");
    if (!baseUrl)
        return base;
    const std::string text = m_document.Text(*baseUrl);
    if (TrimControls(text).empty())
        return base;
    return ResolveWebAddress(base, text);
}

// A text set's first representation, when the set or it names a whole file (BaseURL, no
// segments) of WebVTT or TTML.
std::vector<SubtitleTrack> ManifestReader::TextTracks(const XmlElement &period) const
{
    std::vector<SubtitleTrack> tracks;
    const std::optional<std::string> periodBase = BaseOf(period, m_base);
    if (!periodBase)
        return tracks;
    for (const XmlElement *set : m_document.Children(period, "AdaptationSet")) {
        const XmlElement *representation = m_document.Child(*set, "Representation");
        if (tracks.size() >= MaxSubtitleSets || !representation)
            continue;
        const auto inherited = [&](std::string_view name) {
            std::string value = Text(*representation, name);
            return value.empty() ? Text(*set, name) : value;
        };
        const std::string mimeType = AsciiLower(inherited("mimeType"));
        const bool ttml = mimeType == "application/ttml+xml" || StartsWithNoCase(inherited("codecs"), "stpp");
        if (mimeType != "text/vtt" && !ttml)
            continue;
        bool segmented = false;
        for (const XmlElement *element : {set, representation})
            segmented = segmented || m_document.Child(*element, "SegmentTemplate") || m_document.Child(*element, "SegmentList");
        if (segmented || (!m_document.Child(*set, "BaseURL") && !m_document.Child(*representation, "BaseURL")))
            continue;
        const std::optional<std::string> setBase = BaseOf(*set, *periodBase);
        std::optional<std::string> uri = setBase ? BaseOf(*representation, *setBase) : std::nullopt;
        if (!uri || !IsWebAddress(*uri) || *uri == m_url)
            continue;
        SubtitleTrack track;
        track.uri = std::move(*uri);
        track.language = inherited("lang");
        if (const XmlElement *label = m_document.Child(*set, "Label"))
            track.name = std::string(TrimControls(m_document.Text(*label)));
        const std::vector<const XmlElement *> roles = m_document.Children(*set, "Role");
        track.isDefault = std::any_of(roles.begin(), roles.end(),
                                      [&](const XmlElement *role) { return Text(*role, "value") == "main"; });
        track.format = ttml ? SubtitleTrack::Format::Ttml : SubtitleTrack::Format::WebVtt;
        tracks.push_back(std::move(track));
    }
    return tracks;
}

std::optional<std::string> ManifestReader::Write(DashTrackWriter &writer, const PeriodTiming &period, const Offer &offer) const
{
    std::optional<std::string> base = BaseOf(*period.element, m_base);
    if (base)
        base = BaseOf(*offer.adaptationSet, std::move(*base));
    if (base)
        base = BaseOf(*offer.representation, std::move(*base));
    if (!base)
        return BadAddress;
    std::optional<double> elapsed;
    if (m_live)
        elapsed = m_live->now - (m_live->availabilityStart + period.start);
    const DashRepresentationPlace place{period.element, offer.adaptationSet, offer.representation, std::move(*base),
                                        period.duration, period.start, elapsed, m_live ? m_live->timeShift : std::nullopt};
    return writer.AppendPeriod(place);
}

DashManifest ManifestReader::Read()
{
    const XmlElement *root = m_document.Root();
    if (!root || root->name != "MPD")
        return Refused("Not a DASH manifest");
    std::optional<double> reload;
    if (Text(*root, "type") == "dynamic") {
        const std::optional<std::int64_t> availabilityStart = DateSeconds(Text(*root, "availabilityStartTime"));
        if (!m_now || !std::isfinite(*m_now))
            return Refused("Live DASH streams are not supported");
        if (!availabilityStart)
            return Refused("A live manifest without a start time");
        m_live = LiveClock{static_cast<double>(*availabilityStart), *m_now,
                           ParseIsoDuration(Text(*root, "timeShiftBufferDepth"))};
        // Without an update period the manifest is final: what it offers now is all there is.
        reload = ParseIsoDuration(Text(*root, "minimumUpdatePeriod"));
    }
    std::optional<std::string> base = BaseOf(*root, std::string(m_url));
    if (!base || !IsWebAddress(*base))
        return Refused(BadAddress);
    m_base = std::move(*base);

    const std::vector<PeriodTiming> periods = Timings(*root);
    std::vector<PeriodChoice> choices = ChoosePeriods(periods);
    if (choices.empty() || (!choices.front().video && !choices.front().audio))
        return Refused("No stream in manifest");

    DashManifest manifest;
    manifest.firstPeriodOnly = choices.size() < periods.size();
    if (manifest.firstPeriodOnly)
        choices.resize(1);
    for (const PeriodChoice &choice : choices)
        for (const std::optional<std::size_t> &chosen : {choice.video, choice.audio})
            if (chosen && Protected(choice.offers[*chosen]))
                return Refused("This stream is protected (DRM)");

    std::size_t addressBytes = 0;
    DashTrackWriter video(m_document, addressBytes);
    DashTrackWriter audio(m_document, addressBytes);
    bool durationsKnown = true;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const PeriodChoice &choice = choices[i];
        for (auto [chosen, writer] : {std::pair(choice.video, &video), std::pair(choice.audio, &audio)})
            if (chosen)
                if (std::optional<std::string> failure = Write(*writer, periods[i], choice.offers[*chosen]))
                    return Refused(std::move(*failure));
        durationsKnown = durationsKnown && periods[i].duration;
        manifest.duration += periods[i].duration.value_or(0);
    }

    const PeriodChoice &first = choices.front();
    const auto finished = [&first](const std::optional<std::size_t> &chosen, DashTrackWriter &writer) {
        std::optional<DashTrack> track;
        if (!chosen)
            return track;
        const Offer &offer = first.offers[*chosen];
        track = std::move(writer.Track());
        track->representationId = offer.id;
        track->mimeType = offer.mimeType;
        track->codecs = offer.codecs;
        track->bandwidth = offer.bandwidth;
        track->height = offer.content == Content::Video ? offer.height : 0;
        return track;
    };
    manifest.video = finished(first.video, video);
    manifest.audio = finished(first.audio, audio);
    manifest.live = reload.has_value();
    manifest.reloadSeconds = reload.value_or(0);
    if (!m_live)
        manifest.subtitles = TextTracks(*periods.front().element);
    for (const std::optional<DashTrack> *track : {&manifest.video, &manifest.audio}) {
        if (!*track)
            continue;
        const std::vector<HlsPart> &parts = (*track)->parts;
        // A live one may have none yet.
        if (!manifest.live && std::all_of(parts.begin(), parts.end(), [](const HlsPart &part) { return part.initSection; }))
            return Refused("No segments in manifest");
        // A representation with no address of its own would save the manifest as media.
        if (std::any_of(parts.begin(), parts.end(), [this](const HlsPart &part) { return part.uri == m_url; }))
            return Refused("The manifest names no address for its media");
    }
    if (!durationsKnown) {
        // Then what the segments say.
        manifest.duration = 0;
        for (const HlsPart &part : (manifest.video ? manifest.video : manifest.audio)->parts)
            manifest.duration += part.duration;
    }
    return manifest;
}

} // namespace

DashManifest ParseDashManifest(std::string_view text, std::string_view manifestUrl, TVideoQuality quality,
                               std::string_view localeLanguage, std::optional<double> now)
{
    if (text.size() > MaxManifestBytes)
        return Refused(TooLarge);
    const XmlDocument document(text);
    switch (document.Fault()) {
    case XmlFault::None:
        break;
    case XmlFault::Malformed:
        return Refused("Bad DASH manifest");
    case XmlFault::TooLarge:
        return Refused(TooLarge);
    }
    return ManifestReader(document, manifestUrl, quality, localeLanguage, now).Read();
}

HlsPlaylist DashLiveReading(const DashManifest &manifest, bool sound)
{
    HlsPlaylist reading;
    const std::optional<DashTrack> &track = sound ? manifest.audio : manifest.video;
    if (!manifest.failure.empty() || !track) {
        reading.failure = manifest.failure.empty() ? "No stream in manifest" : manifest.failure;
        return reading;
    }
    reading.kind = HlsPlaylist::Kind::Media;
    reading.parts = track->parts;
    reading.fragmentedMp4 = true;
    reading.live = manifest.live;
    reading.sequenceIsTime = true;
    double longest = 0;
    for (const HlsPart &part : reading.parts)
        longest = std::max(longest, part.duration);
    reading.targetDuration = longest > 0 ? std::min(manifest.reloadSeconds, longest) : manifest.reloadSeconds;
    return reading;
}

bool IsDashAddress(std::string_view url)
{
    return EndsWithNoCase(WebAddressPath(TrimControls(url)), ".mpd");
}

bool IsDashContentType(std::string_view contentType)
{
    return EqualsNoCase(TrimControls(contentType.substr(0, contentType.find(';'))), "application/dash+xml");
}
