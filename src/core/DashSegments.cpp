/*
 * Turns one representation of one period into the parts to fetch, in write order, and appends them
 * to a track that grows period after period. Each call first gathers the addressing elements that
 * apply, then one of four paths (template, timeline, list or whole file) works out addresses,
 * times and counts, and each path adds its parts through the same last step, which resolves,
 * bounds and keys them. A returned string is the reason for a failure and nothing means success.
 * The segment count, the last init section and the address bytes carry over between periods, so
 * periods must be appended in presentation order. Parts added before a failure stay in the track.
 */
#include "core/DashSegments.h"

#include "core/AsciiText.h"
#include "core/DashTemplate.h"
#include "core/StreamLimits.h"
#include "core/WebAddress.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// All addresses of a manifest's tracks together: hours of segments at a kilobyte each,
// not what a long base address times many segments would make.
constexpr std::size_t MaxAddressBytes = 32 * 1024 * 1024;
constexpr const char *BadAddress = "Bad address in manifest";
constexpr const char *BadTemplate = "Bad segment template";
constexpr const char *BadTimeline = "Bad segment timeline";
constexpr const char *BadRange = "Bad byte range";
constexpr const char *NoDuration = "Manifest gives no duration";
// Counts worked out in floating point: a remainder below this share of a segment is
// rounding, not one more segment.
constexpr double CountTolerance = 1e-6;
// A live template's segment index past this is a clock or manifest gone wrong: its
// times would no longer be exact.
constexpr double MaxSegmentIndex = 9007199254740992.0; // 2^53

// The order settles a tie: when one level holds several kinds, the earliest listed here is taken.
constexpr std::array<std::string_view, 3> Addressings = {"SegmentTemplate", "SegmentList", "SegmentBase"};

// "first-last", both included.
std::optional<HlsByteRange> ParseRange(std::string_view text)
{
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const std::optional<std::uint64_t> first = ParseUnsigned(TrimControls(text.substr(0, dash)));
    const std::optional<std::uint64_t> last = ParseUnsigned(TrimControls(text.substr(dash + 1)));
    // The last value is refused because the length below adds one: "0-" followed by the largest
    // number would wrap to a length of 0.
    if (!first || !last || *last < *first || *last == UINT64_MAX)
        return std::nullopt;
    // Stored as first byte and length: "100-199" becomes 100 and 100.
    return HlsByteRange{*first, *last - *first + 1};
}

// An S element's repeat count: -1 (up to the next time or the period's end) or more.
std::optional<std::int64_t> ParseRepeat(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "3x" is refused just as a number out of range or anything
    // below -1 is.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < -1)
        return std::nullopt;
    return value;
}

// How many segments of this length fill the span, bounded before anything is counted:
// nothing when more than limit.
std::optional<std::uint64_t> SegmentsIn(double span, double length, std::size_t limit)
{
    const double exact = span / length;
    // Written as a negated comparison so that a NaN is refused too, along with an infinite
    // quotient. The cast below then gets only values that fit.
    if (!(exact - CountTolerance <= static_cast<double>(limit)))
        return std::nullopt;
    // A partly filled segment counts as one: 10 s in segments of 4 s is 2.5, so 3. A quotient of
    // 3.0000000001 stays 3 thanks to the tolerance. An empty or negative span gives 0 and never
    // reaches the cast, which is undefined for negative values.
    return exact > CountTolerance ? static_cast<std::uint64_t>(std::ceil(exact - CountTolerance)) : 0;
}

// A segment's key: its start in milliseconds, bounded.
std::uint64_t SequenceOf(double seconds)
{
    // Clamped before rounding, so a negative start becomes 0 and the result fits: 2.5 s gives
    // 2500.
    return static_cast<std::uint64_t>(std::llround(std::clamp(seconds * 1000, 0.0, MaxSegmentIndex)));
}

} // namespace

// The representation's place and its addressing: the elements of one kind from the
// representation up to the period, the most specific first, each giving what the more
// specific ones leave out.
struct DashTrackWriter::Period
{
    // The most specific level with any addressing fixes the kind, and other kinds further up are
    // then ignored. If the representation has a SegmentTemplate with only media and its adaptation
    // set has one with timescale, both land in the chain, in that order. All three element
    // pointers must be set. The document and the place are kept by reference, so this object must
    // not outlive them.
    Period(const XmlDocument &manifest, const DashRepresentationPlace &where)
        : document(manifest), place(where), resolver(where.baseUrl)
    {
        const std::array<const XmlElement *, 3> levels = {place.representation, place.adaptationSet, place.period};
        for (const XmlElement *level : levels) {
            for (const std::string_view kind : Addressings)
                if (addressing.empty() && document.Child(*level, kind))
                    addressing = kind;
            if (!addressing.empty())
                if (const XmlElement *element = document.Child(*level, addressing))
                    chain.push_back(element);
        }
        representationId = document.Attribute(*place.representation, "id").value_or("");
        bandwidth = ParseUnsigned(document.Attribute(*place.representation, "bandwidth").value_or("")).value_or(0);
    }

    std::optional<std::string> Attribute(std::string_view name) const
    {
        // The nearest element that gives the attribute wins, each attribute on its own.
        for (const XmlElement *element : chain)
            if (std::optional<std::string> value = document.Attribute(*element, name))
                return value;
        return std::nullopt;
    }

    const XmlElement *Child(std::string_view name) const
    {
        // A child is taken whole from the nearest element that has one; its contents are not
        // merged with those of a less specific level.
        for (const XmlElement *element : chain)
            if (const XmlElement *child = document.Child(*element, name))
                return child;
        return nullptr;
    }

    // An unsigned attribute, or the fallback when none is given; nothing when malformed.
    std::optional<std::uint64_t> Unsigned(std::string_view name, std::uint64_t fallback) const
    {
        // Absent and malformed stay apart: the first gives the fallback, the second an empty
        // result, which callers must test before use.
        const std::optional<std::string> value = Attribute(name);
        return value ? ParseUnsigned(TrimControls(*value)) : fallback;
    }

    // Number and time are left empty, so an initialization template that asks for either fails to
    // expand instead of getting a made-up value.
    DashTemplateValues Values() const { return {representationId, bandwidth, std::nullopt, std::nullopt}; }

    const XmlDocument &document;
    const DashRepresentationPlace &place;
    WebAddressResolver resolver;
    std::string_view addressing; // empty: the whole file
    std::vector<const XmlElement *> chain;
    std::string representationId;
    std::uint64_t bandwidth = 0;
};

std::optional<std::string> DashTrackWriter::AppendPeriod(const DashRepresentationPlace &place)
{
    const Period period(m_document, place);
    if (period.addressing == "SegmentTemplate")
        return AppendTemplate(period);
    if (period.addressing == "SegmentList")
        return AppendList(period);
    // SegmentBase and no addressing at all both end here.
    return AppendWhole(period);
}

DashTrackWriter::Failure DashTrackWriter::AppendTemplate(const Period &period)
{
    const std::optional<std::string> media = period.Attribute("media");
    if (!media)
        return BadTemplate;
    // The init section goes in first because the parts are written one after another in this
    // order.
    if (Failure failure = AppendInit(period, period.Attribute("initialization")))
        return failure;
    if (const XmlElement *timeline = period.Child("SegmentTimeline"))
        return AppendTimeline(period, *timeline, *media);

    const std::optional<std::uint64_t> timescale = period.Unsigned("timescale", 1);
    const std::optional<std::uint64_t> duration = period.Unsigned("duration", 0);
    const std::optional<std::uint64_t> start = period.Unsigned("startNumber", 1);
    const std::optional<std::uint64_t> end = period.Unsigned("endNumber", 0); // 0: none given
    const std::optional<std::uint64_t> offset = period.Unsigned("presentationTimeOffset", 0);
    // A missing duration falls back to 0 and is refused here with a given 0: without a timeline
    // the length is the only way to count segments, and it is a divisor below, as the timescale
    // is.
    if (!timescale || !duration || !start || !end || !offset || *timescale == 0 || *duration == 0)
        return BadTemplate;
    const std::optional<double> total = period.place.periodDuration;
    // In seconds: a duration of 180000 at a timescale of 90000 is 2 s.
    const double length = static_cast<double>(*duration) / static_cast<double>(*timescale);
    std::uint64_t first = 0; // the index of the first segment taken
    std::optional<std::uint64_t> count;
    if (const std::optional<double> elapsed = period.place.liveElapsed) {
        // Those complete by now (and within the period), back to the time shift buffer's start.
        const double last = std::floor(std::max(std::min(*elapsed, total.value_or(*elapsed)), 0.0) / length + CountTolerance);
        // For 2 s segments, 61 s elapsed and a 20 s buffer, last is 30 and shift is ceil(20.5) =
        // 21, so indexes 21 to 29 are taken. Index 29 ends at 60 s and is complete; index 30 is
        // still being made.
        const double shift = period.place.timeShift ? std::ceil((*elapsed - *period.place.timeShift) / length - CountTolerance) : 0;
        // Must come before the casts to integers, which are undefined for values that do not fit.
        if (!(last < MaxSegmentIndex) || !(shift < MaxSegmentIndex))
            return BadTemplate;
        // When more are on offer than the track may still take, the newest are kept. The outer min
        // covers a period that ended longer ago than the buffer reaches: with last 30 and shift
        // 40, first becomes 30 and the count 0 instead of wrapping.
        first = static_cast<std::uint64_t>(std::min(std::max({shift, 0.0, last - static_cast<double>(Remaining())}), last));
        count = static_cast<std::uint64_t>(last) - first;
    } else {
        if (!total)
            return NoDuration;
        count = SegmentsIn(*total, length, Remaining());
        if (!count)
            return TooManySegments;
    }
    // One past the last index to take.
    std::uint64_t past = first + *count;
    // Keeps the number and time sums in the loop from wrapping. The test for past above 0 avoids a
    // division by zero when there is nothing to take.
    if (*start > UINT64_MAX - past || (past > 0 && *duration > (UINT64_MAX - *offset) / past))
        return BadTemplate;
    // The end number is included: start 1 and end 10 leave indexes 0 to 9. An end before the start
    // leaves none, and the loop also does nothing when this falls to or below first.
    if (*end != 0)
        past = std::min(past, *end >= *start ? *end - *start + 1 : 0);

    DashTemplateValues values = period.Values();
    for (std::uint64_t i = first; i < past; ++i) {
        values.number = *start + i;
        // Number and time count on the media's own scale, while the start passed on below counts
        // from the period. With start number 1, offset 1000 and duration 100, index 3 has number 4
        // and time 1300.
        values.time = *offset + i * *duration;
        const std::optional<std::string> address = ExpandDashTemplate(*media, values);
        if (!address)
            return BadTemplate;
        const double from = length * static_cast<double>(i);
        // The last segment is cut at the period's end: in a 10 s period of 4 s segments, the third
        // starts at 8 s and gets 2 s. With no known period duration each gets its full length.
        const double seconds = std::clamp(total.value_or(from + length) - from, 0.0, length);
        if (Failure failure = AddPart(period, *address, std::nullopt, seconds, false, from))
            return failure;
    }
    return std::nullopt;
}

DashTrackWriter::Failure DashTrackWriter::AppendTimeline(const Period &period, const XmlElement &timeline,
                                                         const std::string &media)
{
    const std::optional<std::uint64_t> timescale = period.Unsigned("timescale", 1);
    const std::optional<std::uint64_t> start = period.Unsigned("startNumber", 1);
    const std::optional<std::uint64_t> offset = period.Unsigned("presentationTimeOffset", 0);
    if (!timescale || !start || !offset || *timescale == 0)
        return BadTemplate;

    // Every run is counted before any is expanded, so no repeat count makes work in vain.
    struct Run
    {
        std::uint64_t time;
        std::uint64_t duration;
        std::uint64_t count;
    };
    std::vector<Run> runs;
    std::uint64_t total = 0;
    // Where the next run begins, in timescale units. An entry without a "t" carries on from the
    // end of the run before it.
    std::uint64_t time = 0;
    const std::vector<const XmlElement *> entries = m_document.Children(timeline, "S");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const XmlElement &entry = *entries[i];
        if (const std::optional<std::string> t = m_document.Attribute(entry, "t")) {
            const std::optional<std::uint64_t> given = ParseUnsigned(TrimControls(*t));
            if (!given)
                return BadTimeline;
            time = *given;
        }
        const std::optional<std::uint64_t> d = ParseUnsigned(TrimControls(m_document.Attribute(entry, "d").value_or("")));
        const std::optional<std::int64_t> r = ParseRepeat(TrimControls(m_document.Attribute(entry, "r").value_or("0")));
        if (!d || *d == 0 || !r)
            return BadTimeline;
        // Cannot wrap, since each count is held to this limit before it is added to the total.
        const std::size_t limit = Remaining() - total;
        std::uint64_t count = 0;
        if (*r == -1) {
            // Up to the next entry's time, or to the end of the period after the last.
            double end = 0;
            if (i + 1 < entries.size()) {
                const std::optional<std::uint64_t> next =
                    ParseUnsigned(TrimControls(m_document.Attribute(*entries[i + 1], "t").value_or("")));
                // An open repeat can only be measured against a neighbour that states its own
                // time, so a missing one fails the manifest.
                if (!next)
                    return BadTimeline;
                end = static_cast<double>(*next);
            } else if (period.place.liveElapsed) {
                // Up to now: whole segments only, those complete by then.
                const double now = static_cast<double>(*offset) + *period.place.liveElapsed * static_cast<double>(*timescale);
                end = static_cast<double>(time)
                      + std::floor(std::max(now - static_cast<double>(time), 0.0) / static_cast<double>(*d) + CountTolerance)
                            * static_cast<double>(*d);
            } else if (period.place.periodDuration) {
                end = static_cast<double>(*offset) + *period.place.periodDuration * static_cast<double>(*timescale);
            } else {
                return NoDuration;
            }
            // A remainder adds a segment here: from 0 to 9 in steps of 2 gives 5. The live end was
            // already cut down to whole segments, so it adds none. An end at or before the start
            // gives an empty run.
            const std::optional<std::uint64_t> filling = SegmentsIn(end - static_cast<double>(time), static_cast<double>(*d), limit);
            if (!filling)
                return TooManySegments;
            count = *filling;
        } else {
            // The attribute counts repeats after the first segment, so 4 means 5 segments.
            count = static_cast<std::uint64_t>(*r) + 1;
            if (count > limit)
                return TooManySegments;
        }
        // Makes sure the end of the run fits, which also covers the times worked out for each
        // segment in the second loop.
        if (count > 0 && *d > (UINT64_MAX - time) / count)
            return BadTimeline;
        runs.push_back({time, *d, count});
        total += count;
        time += *d * count;
    }
    // Leaves room to raise the number once for each segment without wrapping.
    if (*start > UINT64_MAX - total)
        return BadTemplate;

    DashTemplateValues values = period.Values();
    // Numbers run on through all the runs, even where the times jump between them.
    values.number = *start;
    for (const Run &run : runs) {
        const double seconds = static_cast<double>(run.duration) / static_cast<double>(*timescale);
        for (std::uint64_t k = 0; k < run.count; ++k) {
            values.time = run.time + k * run.duration;
            const std::optional<std::string> address = ExpandDashTemplate(media, values);
            if (!address)
                return BadTemplate;
            // Before the offset a segment starts with its period.
            const double from = static_cast<double>(*values.time - std::min(*values.time, *offset)) / static_cast<double>(*timescale);
            if (Failure failure = AddPart(period, *address, std::nullopt, seconds, false, from))
                return failure;
            ++*values.number;
        }
    }
    return std::nullopt;
}

DashTrackWriter::Failure DashTrackWriter::AppendList(const Period &period)
{
    std::vector<const XmlElement *> segments;
    for (const XmlElement *list : period.chain) {
        // The nearest list with any segments supplies all of them; lists of different levels are
        // not joined.
        segments = m_document.Children(*list, "SegmentURL");
        if (!segments.empty())
            break;
    }
    // Checked ahead of the init section, so a list that is too long adds nothing.
    if (segments.size() > Remaining())
        return TooManySegments;
    if (Failure failure = AppendInit(period, std::nullopt))
        return failure;

    const std::optional<std::uint64_t> timescale = period.Unsigned("timescale", 1);
    const std::optional<std::uint64_t> duration = period.Unsigned("duration", 0);
    if (!timescale || !duration || *timescale == 0)
        return BadTemplate;
    // Without a segment duration the period's is shared out: an estimate for the progress.
    double seconds = static_cast<double>(*duration) / static_cast<double>(*timescale);
    // A 60 s period with 12 segments gives 5 s each. The same value places their starts, so the
    // keys are estimates as well.
    if (*duration == 0 && period.place.periodDuration && !segments.empty())
        seconds = *period.place.periodDuration / static_cast<double>(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const XmlElement *segment = segments[i];
        std::optional<HlsByteRange> range;
        if (const std::optional<std::string> text = m_document.Attribute(*segment, "mediaRange")) {
            range = ParseRange(*text);
            if (!range)
                return BadRange;
        }
        // A segment without a media address lies in the representation's own file, where its range
        // tells it from the others.
        if (Failure failure = AddPart(period, m_document.Attribute(*segment, "media").value_or(""), range, seconds, false,
                                      seconds * static_cast<double>(i)))
            return failure;
    }
    return std::nullopt;
}

DashTrackWriter::Failure DashTrackWriter::AppendWhole(const Period &period)
{
    // The file becomes a single part that already contains its initialization, so no separate init
    // section is added; the ranges are only noted beside it.
    DashFileIndex file;
    if (const XmlElement *init = period.Child("Initialization"))
        if (const std::optional<std::string> text = m_document.Attribute(*init, "range")) {
            file.initialization = ParseRange(*text);
            if (!file.initialization)
                return BadRange;
        }
    if (const std::optional<std::string> text = period.Attribute("indexRange")) {
        file.index = ParseRange(*text);
        if (!file.index)
            return BadRange;
    }
    // Counts as one segment, with duration 0 when the period's is unknown.
    if (Failure failure = AddPart(period, {}, std::nullopt, period.place.periodDuration.value_or(0), false))
        return failure;
    // Right only after AddPart succeeded: it may skip a repeated init section, but a segment is
    // always appended, so the file is the last part.
    file.part = m_track.parts.size() - 1;
    if (file.initialization || file.index)
        m_track.fileIndexes.push_back(file);
    return std::nullopt;
}

// From the template's initialization attribute, or else from an Initialization element.
DashTrackWriter::Failure DashTrackWriter::AppendInit(const Period &period, std::optional<std::string> templateAddress)
{
    // The attribute wins over the element. Init sections have duration 0 and take the period's
    // start as their key.
    if (templateAddress) {
        const std::optional<std::string> address = ExpandDashTemplate(*templateAddress, period.Values());
        if (!address)
            return BadTemplate;
        return AddPart(period, *address, std::nullopt, 0, true);
    }
    const XmlElement *init = period.Child("Initialization");
    if (!init)
        return std::nullopt;
    std::optional<HlsByteRange> range;
    if (const std::optional<std::string> text = m_document.Attribute(*init, "range")) {
        range = ParseRange(*text);
        if (!range)
            return BadRange;
    }
    const std::string source = m_document.Attribute(*init, "sourceURL").value_or("");
    if (source.empty() && !range)
        return std::nullopt; // names nothing to fetch
    // With a range but no source, the bytes come from the representation's own file.
    return AddPart(period, source, range, 0, true);
}

// An empty reference is the representation's own address.
DashTrackWriter::Failure DashTrackWriter::AddPart(const Period &period, const std::string &reference,
                                                  std::optional<HlsByteRange> range, double duration, bool initSection,
                                                  double start)
{
    // Init sections are not counted toward the segment limit.
    if (!initSection && m_segments == MaxStreamSegments)
        return TooManySegments;
    std::optional<std::string> address =
        reference.empty() ? period.place.baseUrl : period.resolver.Resolve(reference);
    if (!address)
        return BadAddress;
    // Added before the check for a repeated init section, so a skipped one still uses up some of
    // the bound. The counter belongs to the caller.
    m_addressBytes += address->size();
    if (m_addressBytes > MaxAddressBytes)
        return "Manifest too large";
    // Compared with the latest init section only, even one from an earlier period. For periods
    // using A, A, B, A the parts hold A, B, A: the return to A must be written again because B
    // came between. The range counts too, since two sections may share a file.
    if (initSection && m_lastInit) {
        const HlsPart &last = m_track.parts[*m_lastInit];
        if (last.uri == *address && last.range == range)
            return std::nullopt;
    }
    HlsPart part;
    part.uri = std::move(*address);
    part.range = range;
    part.duration = duration;
    part.initSection = initSection;
    // The period's start makes the key count from the start of the presentation: 30 s plus 2.5 s
    // gives 32500.
    part.sequence = SequenceOf(period.place.periodStart + start);
    // The index has to be taken before the part is pushed. It is an index and not a pointer
    // because the vector may move its parts as it grows.
    if (initSection)
        m_lastInit = m_track.parts.size();
    else
        ++m_segments;
    m_track.parts.push_back(std::move(part));
    return std::nullopt;
}

std::size_t DashTrackWriter::Remaining() const
{
    // Never wraps, since AddPart refuses a segment once the limit is reached.
    return MaxStreamSegments - m_segments;
}
