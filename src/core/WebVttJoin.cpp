/*
 * Builds one WebVTT text out of several: each part is split into lines, its header is searched for
 * a time map, and the blocks between blank lines are read as cues, shifted and appended to one
 * growing output. A single Joiner carries that output, the cue count and the cues of the previous
 * part from one Take to the next, so the parts must be fed in order. The first failure ends the
 * join, and its reason is returned in place of the text. Lines are views into the caller's
 * strings; a cue copies what it keeps.
 */
#include "core/WebVttJoin.h"

#include "core/AsciiText.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <tuple>
#include <vector>

namespace {

constexpr std::string_view Bom = "\xEF\xBB\xBF";
constexpr std::string_view Arrow = "-->";
// Hours past this are no time a video reaches; they would only overflow.
constexpr std::int64_t MaxHours = 100000;

struct Cue
{
    std::int64_t start = 0; // milliseconds
    std::int64_t end = 0;
    std::string settings;
    std::string payload;

    // Settings are left out, so cues that differ only in them count as the same, and the one taken
    // first keeps its settings.
    auto Key() const { return std::tie(start, end, payload); }
    bool operator<(const Cue &other) const { return Key() < other.Key(); }
};

// The text's lines, line breaks of any of the three kinds.
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // With <=, a text that ends in a line break yields a last empty line, and an empty text yields
    // one empty line.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        lines.push_back(text.substr(start, end - start));
        if (end == text.size())
            break;
        // In "a\r\nb" the first line ends at 1 and the next starts at 3; read as two breaks, the
        // pair would give an empty line and end a cue block early.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

// Digits at pos, at most maxDigits of them; nothing when there are none.
std::optional<std::int64_t> Number(std::string_view text, std::size_t &pos, std::size_t maxDigits)
{
    std::int64_t value = 0;
    const std::size_t begin = pos;
    // The digit limit also keeps the value from overflowing, as callers ask for 15 at most;
    // further digits stay at pos for the caller to trip over.
    while (pos < text.size() && pos - begin < maxDigits && text[pos] >= '0' && text[pos] <= '9')
        value = value * 10 + (text[pos++] - '0');
    if (pos == begin)
        return std::nullopt;
    return value;
}

// A time at pos; pos moves past it.
std::optional<std::int64_t> TimeAt(std::string_view text, std::size_t &pos)
{
    std::array<std::int64_t, 3> fields{};
    std::size_t count = 0;
    while (true) {
        const std::optional<std::int64_t> field = Number(text, pos, 6);
        // A fourth field fails here, before it could be written past the array.
        if (!field || count == fields.size())
            return std::nullopt;
        fields[count++] = *field;
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            continue;
        }
        break;
    }
    // Hours may be missing but minutes may not: "03.004" is no time.
    if (count < 2 || pos >= text.size() || text[pos] != '.')
        return std::nullopt;
    ++pos;
    const std::size_t fraction = pos;
    const std::optional<std::int64_t> millis = Number(text, pos, 3);
    // Exactly three digits, since a shorter fraction would be misread: the 5 of "1.5" would count
    // as 5 ms.
    if (!millis || pos - fraction != 3)
        return std::nullopt;
    const std::int64_t hours = count == 3 ? fields[0] : 0;
    const std::int64_t minutes = fields[count - 2];
    const std::int64_t seconds = fields[count - 1];
    if (hours > MaxHours || minutes > 59 || seconds > 59)
        return std::nullopt;
    // "01:02:03.004" gives ((1 * 60 + 2) * 60 + 3) * 1000 + 4 = 3723004.
    return ((hours * 60 + minutes) * 60 + seconds) * 1000 + *millis;
}

// X-TIMESTAMP-MAP=MPEGTS:<ticks>,LOCAL:<time>: how far the segment's times lie from the
// picture's, in milliseconds; nothing when the line is no such map.
std::optional<std::int64_t> TimestampMap(std::string_view line)
{
    constexpr std::string_view Name = "X-TIMESTAMP-MAP=";
    if (!line.starts_with(Name))
        return std::nullopt;
    line.remove_prefix(Name.size());
    std::optional<std::int64_t> ticks;
    std::optional<std::int64_t> local;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t comma = std::min(line.find(',', start), line.size());
        const std::string_view entry = TrimControls(line.substr(start, comma - start));
        std::size_t pos = 0;
        if (entry.starts_with("MPEGTS:")) {
            pos = 7;
            ticks = Number(entry, pos, 15); // 33 bits fit in 10 digits
        } else if (entry.starts_with("LOCAL:")) {
            pos = 6;
            local = TimeAt(entry, pos);
        }
        start = comma + 1;
    }
    if (!ticks || !local)
        return std::nullopt;
    // 90 ticks make a millisecond: MPEGTS:900000 with LOCAL:00:00:04.000 gives 10000 - 4000 =
    // 6000, so a cue at 5 s moves to 11 s. The result may be negative.
    return *ticks / 90 - *local;
}

// Needs a time of zero or more, which Add sees to; a negative one would put minus signs into the
// fields. Hours take two digits or more: 3723004 becomes "01:02:03.004".
std::string TimeText(std::int64_t millis)
{
    std::array<char, 48> text{};
    std::snprintf(text.data(), text.size(), "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(millis / 3600000),
                  static_cast<long long>(millis / 60000 % 60), static_cast<long long>(millis / 1000 % 60),
                  static_cast<long long>(millis % 1000));
    return text.data();
}

// A cue block's timing line and payload; nothing when the block is no cue.
std::optional<Cue> ReadCue(std::span<const std::string_view> block)
{
    std::size_t timing = 0;
    // The timing may stand on the second line, below a cue identifier; a block with an arrow in
    // neither line, such as a plain note, is no cue.
    if (block[0].find(Arrow) == std::string_view::npos) {
        if (block.size() < 2 || block[1].find(Arrow) == std::string_view::npos)
            return std::nullopt;
        timing = 1;
    }
    const std::string_view line = block[timing];
    std::size_t pos = line.find_first_not_of(" \t");
    Cue cue;
    const std::optional<std::int64_t> start = pos == std::string_view::npos ? std::nullopt : TimeAt(line, pos);
    if (!start)
        return std::nullopt;
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string_view::npos || line.compare(pos, Arrow.size(), Arrow) != 0)
        return std::nullopt;
    pos = line.find_first_not_of(" \t", pos + Arrow.size());
    const std::optional<std::int64_t> end = pos == std::string_view::npos ? std::nullopt : TimeAt(line, pos);
    if (!end || *end < *start)
        return std::nullopt;
    cue.start = *start;
    cue.end = *end;
    const std::size_t settings = line.find_first_not_of(" \t", pos);
    // Settings count only when a blank parts them from the end time; text glued to the time is
    // dropped.
    if (settings != std::string_view::npos && pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        cue.settings = std::string(line.substr(settings));
    for (std::size_t i = timing + 1; i < block.size(); ++i) {
        if (block[i].find(Arrow) != std::string_view::npos)
            continue; // a payload never holds one: it would read as the next cue's timing
        cue.payload.append(block[i]).append("\n");
    }
    return cue;
}

class Joiner final
{
public:
    bool Take(std::string_view part)
    {
        if (part.starts_with(Bom))
            part.remove_prefix(Bom.size());
        // The signature must stand alone or be followed by a blank or line break, so "WEBVTTX" is
        // refused, as is an empty part.
        if (!part.starts_with("WEBVTT") || (part.size() > 6 && part[6] != ' ' && part[6] != '\t' && part[6] != '\r' && part[6] != '\n'))
            return Fail("Not a WebVTT file");
        const std::vector<std::string_view> lines = Lines(part);
        // Stays zero without a map, which leaves the part's times as they are.
        std::int64_t shift = 0;
        std::size_t i = 0;
        for (; i < lines.size() && !lines[i].empty(); ++i) // the header block
            if (const std::optional<std::int64_t> map = TimestampMap(TrimControls(lines[i])))
                shift = *map;
        std::set<Cue> taken;
        while (i < lines.size()) {
            while (i < lines.size() && lines[i].empty())
                ++i;
            const std::size_t begin = i;
            while (i < lines.size() && !lines[i].empty())
                ++i;
            // Only blank lines were left. ReadCue looks at the block's first line unchecked, so it
            // must never get an empty block.
            if (begin == i)
                break;
            std::optional<Cue> cue = ReadCue(std::span(lines).subspan(begin, i - begin));
            if (cue && !Add(std::move(*cue), shift, taken))
                return false;
        }
        m_before = std::move(taken);
        return true;
    }

    // Moves the text out, so it is to be called once, after the last part.
    WebVttJoined Finish()
    {
        WebVttJoined joined;
        joined.cues = m_cues;
        joined.text = std::move(m_text);
        return joined;
    }

    WebVttJoined Failure() const { return {{}, m_failure, 0}; }

private:
    bool Add(Cue cue, std::int64_t shift, std::set<Cue> &taken)
    {
        // Shifting comes before the duplicate check, so cues from parts with different maps are
        // compared on one time line. With a shift of -3000, a cue from 1000 to 5000 becomes 0 to
        // 2000.
        cue.start = std::max<std::int64_t>(cue.start + shift, 0);
        cue.end += shift;
        if (cue.end <= 0)
            return true;
        if (m_before.contains(cue) || !taken.insert(cue).second)
            return true; // a cue that runs on into the next segment comes again there
        // Counted after the duplicate check, so repeats do not use up the limit.
        if (++m_cues > MaxSubtitleCues)
            return Fail("More than " + std::to_string(MaxSubtitleCues) + " cues");
        m_text += TimeText(cue.start) + " --> " + TimeText(cue.end);
        if (!cue.settings.empty())
            m_text += " " + cue.settings;
        // The payload already ends each line with a break; the one added here makes the blank line
        // that closes the cue.
        m_text += "\n" + cue.payload + "\n";
        if (m_text.size() > MaxSubtitleBytes)
            return Fail("Larger than " + std::to_string(MaxSubtitleBytes / (1024 * 1024)) + " MiB");
        return true;
    }

    // Returns false so that Take and Add can record the reason and stop in one statement.
    bool Fail(std::string reason)
    {
        m_failure = std::move(reason);
        return false;
    }

    std::string m_text = "WEBVTT\n\n";
    std::size_t m_cues = 0;
    std::set<Cue> m_before; // the cues of the part before
    std::string m_failure;
};

} // namespace

WebVttJoined JoinWebVtt(std::span<const std::string> parts)
{
    // Without parts the result is a bare header with no cues, not a failure.
    Joiner joiner;
    for (const std::string &part : parts)
        if (!joiner.Take(part))
            return joiner.Failure();
    return joiner.Finish();
}

std::optional<std::int64_t> ParseWebVttTime(std::string_view text)
{
    std::size_t pos = 0;
    const std::optional<std::int64_t> time = TimeAt(text, pos);
    // The whole text must be used up, so a trailing blank makes it no time.
    if (pos != text.size())
        return std::nullopt;
    return time;
}
