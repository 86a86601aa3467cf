/*
 * Turns the text of a streaming playlist into an HlsPlaylist, and picks variants, sound and
 * subtitles from the result. ParseHlsPlaylist checks the header, then feeds one line at a time to
 * a PlaylistReader, where tag lines leave state behind and the next address line uses it up as a
 * variant or a segment. Faults come in two strengths: Fail notes one that matters only if the text
 * proves to be a media playlist, while Refuse ends the reading. Finish must come last, because it
 * weighs those faults, decides which kind of playlist was read and moves the collected data out.
 * The choosing functions keep no state and work on the finished lists.
 */
#include "core/HlsPlaylist.h"

#include "core/AsciiText.h"
#include "core/AudioChoice.h"
#include "core/QualityChoice.h"
#include "core/StreamLimits.h"
#include "core/WebAddress.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <utility>

namespace {

// One pair of an attribute list. The name is a view into the parsed line, so an entry must not
// outlive that line; the value is a copy because Substitute rewrites it in place.
struct AttributeEntry
{
    std::string_view name;
    std::string value;
    // Tells ReadAttributes whether variables may stand in the value, since the quotes themselves
    // are gone by then.
    bool quoted = false;
};
using Attributes = std::vector<AttributeEntry>;

constexpr std::string_view Bom = "\xEF\xBB\xBF";
constexpr const char *BadAddress = "Bad address in playlist";
// Definitions are not expanded themselves, so only many references make text grow.
constexpr std::size_t MaxVariables = 1000;
// Counts the inserted values of the whole playlist together, not of one line, so many short
// references are bounded too.
constexpr std::size_t MaxSubstitutedBytes = 16 * 1024 * 1024;
// Subtitle renditions past this many are left out: no stream has a reason for more.
constexpr std::size_t MaxSubtitleRenditions = 64;
// Sequence numbers stay far from wrapping, so a live stream's bookkeeping may add to them.
constexpr std::uint64_t MaxMediaSequence = std::uint64_t{1} << 53;

// NAME=VALUE pairs of an attribute list, in one pass. A quoted value keeps everything
// up to its closing quote, commas included, and loses the quotes.
Attributes ParseAttributes(std::string_view list)
{
    Attributes attributes;
    std::size_t i = 0;
    while (i < list.size()) {
        // Whichever of the two comes first decides: "=" starts a value, while a comma ends a name
        // that has none. Text with neither up to the end is dropped.
        const std::size_t nameEnd = list.find_first_of("=,", i);
        if (nameEnd == std::string_view::npos)
            break;
        const std::string_view name = TrimControls(list.substr(i, nameEnd - i));
        i = nameEnd + 1;
        if (list[nameEnd] == ',')
            continue; // a name without a value
        // Blanks after "=" are passed over first, so that a quote behind them is still seen as an
        // opening quote.
        while (i < list.size() && static_cast<unsigned char>(list[i]) <= ' ')
            ++i;
        std::string_view value;
        const bool quoted = i < list.size() && list[i] == '"';
        if (quoted) {
            const std::size_t close = list.find('"', i + 1);
            value = list.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1);
            // Anything between the closing quote and the next comma is ignored. An unclosed quote
            // takes the rest of the list. In both branches the index stops on the comma itself,
            // which the next round reads as an empty name without a value and so steps over.
            i = close == std::string_view::npos ? list.size() : close + 1;
            i = std::min(list.find(',', i), list.size());
        } else {
            const std::size_t end = std::min(list.find(',', i), list.size());
            value = TrimControls(list.substr(i, end - i));
            i = end;
        }
        attributes.push_back({name, std::string(value), quoted});
    }
    return attributes;
}

// The first entry wins when a name occurs twice. The returned view points into the entry, so the
// attributes must outlive it.
std::optional<std::string_view> Attribute(const Attributes &attributes, std::string_view name)
{
    for (const AttributeEntry &entry : attributes)
        if (entry.name == name)
            return entry.value;
    return std::nullopt;
}

// A decimal-integer, though some servers write a fraction ("7680000.6"): its whole part.
std::optional<std::uint64_t> ParseBandwidth(std::string_view text)
{
    // "7680000.6" has its point at 7 and only digits after it, so "7680000" is parsed. "12." and
    // "1.2.3" miss the condition and go to ParseUnsigned whole.
    const std::size_t point = text.find('.');
    if (point != std::string_view::npos && point + 1 < text.size()
        && text.find_first_not_of("0123456789", point + 1) == std::string_view::npos)
        return ParseUnsigned(text.substr(0, point));
    return ParseUnsigned(text);
}

constexpr std::string_view VariableNameCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";

// Substitute scans references with the same character set, so a name outside it could never be
// referred to.
bool IsVariableName(std::string_view name)
{
    return !name.empty() && name.find_first_not_of(VariableNameCharacters) == std::string_view::npos;
}

// The value of the first query parameter of that name in the address, as written there.
std::optional<std::string> QueryParameter(std::string_view url, std::string_view name)
{
    // With the query "a=1&b=2" and the name "b", the first pair ends at 3, the second starts at 4
    // and gives "2". A parameter without "=" gives an empty value, which differs from nothing, the
    // answer for a missing one.
    const std::string query = WebAddressQuery(url);
    std::size_t start = 0;
    while (start <= query.size()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view pair = std::string_view(query).substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name)
            return std::string(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
        // At the last pair the end is the query's size, so this steps one past it and ends the
        // loop.
        start = end + 1;
    }
    return std::nullopt;
}

// "<length>[@<offset>]"; the offset is nothing when it is left out.
bool ParseByteRange(std::string_view text, std::uint64_t &length, std::optional<std::uint64_t> &offset)
{
    // "1000@500" gives length 1000 and offset 500; "1000" gives the length alone. A length of zero
    // is refused. The length may already be overwritten when a bad offset makes this return false,
    // so callers use neither output then.
    const std::size_t at = text.find('@');
    const std::optional<std::uint64_t> parsedLength = ParseUnsigned(text.substr(0, at));
    if (!parsedLength || *parsedLength == 0)
        return false;
    length = *parsedLength;
    offset.reset();
    if (at != std::string_view::npos) {
        offset = ParseUnsigned(text.substr(at + 1));
        if (!offset)
            return false;
    }
    return true;
}

// Whether offset plus length stays within 64 bits. It subtracts because the sum itself would wrap;
// Segment relies on this when it computes where a range ends.
bool Fits(const HlsByteRange &range)
{
    return range.offset <= UINT64_MAX - range.length;
}

// The value of one hex digit in either case, or -1 for any other character.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "0x" and up to 32 hex digits, right-aligned into 16 bytes.
std::optional<std::array<unsigned char, 16>> ParseIv(std::string_view text)
{
    // At least one digit must follow the prefix, and at most 32 may: 34 characters in all. That
    // upper bound keeps the nibble count below 32 and so the index into the 16 bytes from going
    // below 0.
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') || text.size() > 34)
        return std::nullopt;
    std::array<unsigned char, 16> iv{};
    std::size_t nibble = 0;
    // Runs from the last digit back to the one after the prefix, the even nibbles being the low
    // halves. For "0x1F", F puts 0x0F into byte 15 and then 1 adds 0x10, giving 0x1F; the bytes
    // before it stay zero.
    for (std::size_t i = text.size(); i-- > 2; ++nibble) {
        const int digit = HexDigit(text[i]);
        if (digit < 0)
            return std::nullopt;
        iv[15 - nibble / 2] |= static_cast<unsigned char>(nibble % 2 ? digit << 4 : digit);
    }
    return iv;
}

// The IV of a segment whose key tag gives none: its sequence number, big-endian, in the last 8 of
// the 16 bytes. For 258, byte 14 is 1 and byte 15 is 2.
std::array<unsigned char, 16> IvFromSequence(std::uint64_t sequence)
{
    std::array<unsigned char, 16> iv{};
    for (int i = 15; i >= 8; --i, sequence >>= 8)
        iv[static_cast<std::size_t>(i)] = static_cast<unsigned char>(sequence & 0xFF);
    return iv;
}

// Network text shown in a message: visible ASCII only, and not too much of it.
std::string Printable(std::string_view text)
{
    // The cut to 64 bytes comes before the filter, so the result may be shorter still. Spaces are
    // dropped as well: "AES 128" shows as "AES128".
    std::string shown;
    for (const char c : text.substr(0, 64))
        if (c > ' ' && c < 0x7F)
            shown += c;
    return shown;
}

// "1920x1080" gives 1080. A missing "x", an unreadable number or one above 100000 gives 0, the
// same as no resolution at all; the bound also makes the cast to int lossless.
int HeightOf(std::string_view resolution)
{
    const std::size_t x = resolution.find_first_of("xX");
    if (x == std::string_view::npos)
        return 0;
    const std::optional<std::uint64_t> height = ParseUnsigned(resolution.substr(x + 1));
    return height && *height <= 100000 ? static_cast<int>(*height) : 0;
}

// The state carried from tag lines to the URI lines they describe.
class PlaylistReader final
{
public:
    // Keeps the address as a view, so the caller's text must live as long as the reader.
    explicit PlaylistReader(std::string_view url) : m_url(url), m_resolver(url) {}

    void Line(std::string_view line);
    // Whether the playlist is refused whatever follows, so reading can stop.
    bool Refused() const { return !m_refusal.empty(); }
    // Moves the collected data out, so it may be called once, after the last line.
    HlsPlaylist Finish();

private:
    // What a key tag said. Without an IV each part gets its own from its sequence number, which is
    // why the choice waits until Encryption.
    struct KeyState
    {
        std::string uri;
        std::optional<std::array<unsigned char, 16>> iv;
    };
    // An init section as its tag described it, with the key in force at that moment.
    struct MapState
    {
        std::string uri;
        std::optional<HlsByteRange> range;
        std::optional<KeyState> key;
        // The same init section, whatever key applies to it now.
        bool operator==(const MapState &other) const { return uri == other.uri && range == other.range; }
    };

    void Tag(std::string_view name, std::string_view value);
    Attributes ReadAttributes(std::string_view list);
    bool Substitute(std::string &text);
    void Define(std::string_view value);
    void Variant(std::string_view value);
    void Media(std::string_view value);
    void Key(std::string_view value);
    void Map(std::string_view value);
    void SegmentRange(std::string_view value);
    void Uri(std::string_view uri);
    void Segment(std::string_view uri);
    static std::optional<HlsEncryption> Encryption(const std::optional<KeyState> &key, std::uint64_t sequence);
    // Notes a media playlist's fault and lets reading go on, since later lines may still show a
    // master playlist, for which the fault does not count.
    void Fail(std::string reason);
    // Notes a fault that holds for either kind of playlist; Refused then turns true and the line
    // loop stops.
    void Refuse(std::string reason);

    std::string_view m_url;
    WebAddressResolver m_resolver;
    HlsPlaylist m_playlist;
    std::string m_failure; // a media playlist's fault
    std::string m_refusal; // a fault of any playlist
    std::map<std::string, std::string, std::less<>> m_variables;
    std::size_t m_substituted = 0;
    // Set by the first master tag and never cleared: from then on address lines without a pending
    // variant are ignored, and Finish no longer considers a media playlist.
    bool m_masterTags = false;
    bool m_endList = false;
    double m_targetDuration = 0;

    // Filled by a stream tag and taken by the next address line.
    std::optional<HlsVariant> m_pendingVariant;

    std::uint64_t m_sequence = 0;
    // Segments met so far, which together with the first sequence number gives each one its own
    // number.
    std::uint64_t m_segments = 0;
    std::optional<KeyState> m_key;
    std::optional<MapState> m_map;
    // The init section last put into the parts, kept so that it is repeated only when another one
    // has come between.
    std::optional<MapState> m_writtenMap;
    // This range and the duration below describe just the next segment, whereas the key and the
    // map above hold until another tag changes them.
    std::optional<HlsByteRange> m_nextRange;
    bool m_nextRangeImplicit = false;
    double m_nextDuration = 0;
    // With the range end below, remembers the previous segment so that a range without an offset
    // can continue it.
    std::string m_lastUri;
    std::optional<std::uint64_t> m_lastRangeEnd;
};

// "#EXTINF:<seconds>,<title>": what the segment lasts; 0 when it does not read as a
// sane duration (never negative, never more than a day).
double SegmentSeconds(std::string_view value)
{
    // Without a comma the whole value is the number, so the target duration can be read here too.
    const std::string_view number = value.substr(0, value.find(','));
    double seconds = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), seconds);
    constexpr double Day = 86400;
    // The number must fill the text completely. The range test is written as a negated "inside"
    // because from_chars accepts "nan", which fails every comparison and so is turned away here.
    if (error != std::errc() || end != number.data() + number.size() || !(seconds >= 0 && seconds <= Day))
        return 0;
    return seconds;
}

void PlaylistReader::Line(std::string_view line)
{
    line = TrimControls(line);
    if (line.empty())
        return;
    if (line.front() != '#') {
        Uri(line);
        return;
    }
    if (!line.starts_with("#EXT"))
        return; // a comment
    const std::size_t colon = line.find(':');
    // Splits at the first colon only, so later ones, as in an address, stay in the value. A tag
    // without a colon has an empty value.
    Tag(line.substr(0, colon), colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1));
}

// Tags not named here are ignored. A sequence tag after the first segment matches no branch and is
// ignored as well.
void PlaylistReader::Tag(std::string_view name, std::string_view value)
{
    if (name == "#EXT-X-STREAM-INF") {
        m_masterTags = true;
        Variant(value);
    } else if (name == "#EXT-X-MEDIA") {
        m_masterTags = true;
        Media(value);
    } else if (name == "#EXT-X-I-FRAME-STREAM-INF") {
        // Its own address is not used; the tag only proves that this is a master playlist.
        m_masterTags = true;
    } else if (name == "#EXT-X-DEFINE") {
        Define(value);
    } else if (name == "#EXT-X-MEDIA-SEQUENCE" && m_segments == 0) {
        // Numbers the segments from the first on; a later one would make them jump.
        m_sequence = ParseUnsigned(value).value_or(0);
        // The cap leaves ample room for adding the segment count without overflow.
        if (m_sequence > MaxMediaSequence)
            Fail("Bad media sequence number");
    } else if (name == "#EXT-X-TARGETDURATION") {
        m_targetDuration = SegmentSeconds(value);
    } else if (name == "#EXT-X-ENDLIST") {
        m_endList = true;
    } else if (name == "#EXT-X-KEY") {
        Key(value);
    } else if (name == "#EXT-X-MAP") {
        Map(value);
    } else if (name == "#EXT-X-BYTERANGE") {
        SegmentRange(value);
    } else if (name == "#EXTINF") {
        m_nextDuration = SegmentSeconds(value);
    }
}

// Quoted and hexadecimal values take the playlist's variables.
Attributes PlaylistReader::ReadAttributes(std::string_view list)
{
    // Unquoted words such as a METHOD stay as written. When a substitution fails the entry keeps
    // its reference, but the playlist is refused by then, so the value reaches no result.
    Attributes attributes = ParseAttributes(list);
    for (AttributeEntry &entry : attributes)
        if (entry.quoted || StartsWithNoCase(entry.value, "0x"))
            Substitute(entry.value);
    return attributes;
}

// Every "{$name}" replaced by the variable's value; false (and the playlist refused)
// when one is not defined, so no literal reference is ever requested.
bool PlaylistReader::Substitute(std::string &text)
{
    // Copies the text piece by piece. With x defined as 12, "a{$x}b" has its reference at 1 and
    // its brace at 4: "a" and "12" are appended, copying resumes at 5 and the tail "b" makes
    // "a12b". The text is left unchanged on failure.
    std::size_t open = text.find("{$");
    if (open == std::string::npos)
        return true;
    std::string result;
    std::size_t copied = 0;
    while (open != std::string::npos) {
        const std::size_t nameEnd = std::min(text.find_first_not_of(VariableNameCharacters, open + 2), text.size());
        if (nameEnd == open + 2 || nameEnd == text.size() || text[nameEnd] != '}') {
            // The copied position stays where it is, so the literal text goes over with the next
            // piece.
            open = text.find("{$", open + 2); // not a reference
            continue;
        }
        const auto variable = m_variables.find(std::string_view(text).substr(open + 2, nameEnd - open - 2));
        if (variable == m_variables.end()) {
            Refuse("Playlist variable " + Printable(text.substr(open + 2, nameEnd - open - 2)) + " is not defined");
            return false;
        }
        // Counted before appending, so the result never grows beyond the limit.
        m_substituted += variable->second.size();
        if (m_substituted > MaxSubstitutedBytes) {
            Refuse("Playlist variables expand too far");
            return false;
        }
        result.append(text, copied, open - copied);
        result += variable->second;
        copied = nameEnd + 1;
        // The search goes on in the original text, not in the result, so a reference inside an
        // inserted value is not expanded.
        open = text.find("{$", copied);
    }
    result.append(text, copied);
    text = std::move(result);
    return true;
}

void PlaylistReader::Define(std::string_view value)
{
    // A definition is taken as written, never expanded itself.
    const Attributes attributes = ParseAttributes(value);
    std::string name;
    std::string text;
    if (const std::optional<std::string_view> defined = Attribute(attributes, "NAME")) {
        const std::optional<std::string_view> given = Attribute(attributes, "VALUE");
        // Without a VALUE the tag defines nothing.
        if (!given)
            return;
        name = *defined;
        text = *given;
    } else if (const std::optional<std::string_view> parameter = Attribute(attributes, "QUERYPARAM")) {
        std::optional<std::string> found = QueryParameter(m_url, *parameter);
        if (!found) {
            Refuse("Playlist variable " + Printable(*parameter) + " is not in the playlist's address");
            return;
        }
        name = *parameter;
        text = std::move(*found);
    } else {
        return; // IMPORT needs the master playlist's variables: its references stay undefined
    }
    if (!IsVariableName(name))
        return;
    if (m_variables.size() >= MaxVariables) {
        Refuse("Too many playlist variables");
        return;
    }
    // A later definition of the same name replaces the earlier one for the lines that follow;
    // lines already read keep the old value.
    m_variables.insert_or_assign(std::move(name), std::move(text));
}

void PlaylistReader::Variant(std::string_view value)
{
    const Attributes attributes = ReadAttributes(value);
    HlsVariant variant;
    variant.bandwidth = ParseBandwidth(Attribute(attributes, "BANDWIDTH").value_or("")).value_or(0);
    variant.height = HeightOf(Attribute(attributes, "RESOLUTION").value_or(""));
    variant.audioGroup = Attribute(attributes, "AUDIO").value_or("");
    variant.subtitleGroup = Attribute(attributes, "SUBTITLES").value_or("");
    // A second stream tag before any address line replaces the first, which is then lost.
    m_pendingVariant = std::move(variant);
}

void PlaylistReader::Media(std::string_view value)
{
    const Attributes attributes = ReadAttributes(value);
    const std::optional<std::string_view> type = Attribute(attributes, "TYPE");
    // An absent TYPE equals neither word, so such a tag is skipped below.
    const bool subtitles = type == "SUBTITLES";
    if (type != "AUDIO" && !subtitles)
        return; // closed captions are inside the picture; other pictures are not saved
    HlsRendition rendition;
    rendition.groupId = Attribute(attributes, "GROUP-ID").value_or("");
    rendition.language = Attribute(attributes, "LANGUAGE").value_or("");
    rendition.name = Attribute(attributes, "NAME").value_or("");
    rendition.isDefault = Attribute(attributes, "DEFAULT") == "YES";
    rendition.autoselect = Attribute(attributes, "AUTOSELECT") == "YES";
    if (const std::optional<std::string_view> uri = Attribute(attributes, "URI")) {
        // Left out without a web address, as a variant is; the others may do.
        std::optional<std::string> address = m_resolver.Resolve(*uri);
        if (!address)
            return;
        rendition.uri = std::move(*address);
    }
    // A sound rendition may lack an address, its sound then being inside the variant. A subtitle
    // rendition without one has nothing to fetch and is left out.
    if (!subtitles)
        m_playlist.renditions.push_back(std::move(rendition));
    else if (!rendition.uri.empty() && m_playlist.subtitles.size() < MaxSubtitleRenditions)
        m_playlist.subtitles.push_back(std::move(rendition));
}

void PlaylistReader::Key(std::string_view value)
{
    const Attributes attributes = ReadAttributes(value);
    const std::string_view method = Attribute(attributes, "METHOD").value_or("");
    if (method == "NONE") {
        // Segments from here on are plain; those already read keep the encryption stored in them.
        m_key.reset();
        return;
    }
    if (method != "AES-128") {
        Fail("Encryption method " + Printable(method) + " is not supported");
        return;
    }
    const std::optional<std::string_view> format = Attribute(attributes, "KEYFORMAT");
    // A missing KEYFORMAT counts as "identity".
    if (format && *format != "identity") {
        Fail("Key format " + Printable(*format) + " is not supported");
        return;
    }
    const std::string_view uri = TrimControls(Attribute(attributes, "URI").value_or(""));
    if (uri.empty()) {
        Fail("Encryption key address missing");
        return;
    }
    std::optional<std::string> address = m_resolver.Resolve(uri);
    if (!address) {
        Fail("Bad encryption key address");
        return;
    }
    KeyState key{std::move(*address), std::nullopt};
    if (const std::optional<std::string_view> iv = Attribute(attributes, "IV")) {
        key.iv = ParseIv(*iv);
        if (!key.iv) {
            Fail("Bad encryption IV");
            return;
        }
    }
    // Stays in force for every following segment until the next key tag. The error paths above
    // leave the old key in place, which does no harm because Fail already rules out a media
    // result.
    m_key = std::move(key);
}

void PlaylistReader::Map(std::string_view value)
{
    const Attributes attributes = ReadAttributes(value);
    const std::string_view uri = TrimControls(Attribute(attributes, "URI").value_or(""));
    if (uri.empty())
        return;
    std::optional<std::string> address = m_resolver.Resolve(uri);
    if (!address) {
        Fail(BadAddress);
        return;
    }
    // Copies the key as it stands now, so a key tag between this one and the next segment changes
    // the segment's encryption but not the init section's.
    MapState map{std::move(*address), std::nullopt, m_key};
    if (const std::optional<std::string_view> range = Attribute(attributes, "BYTERANGE")) {
        std::uint64_t length = 0;
        std::optional<std::uint64_t> offset;
        if (!ParseByteRange(*range, length, offset) || !Fits({offset.value_or(0), length})) {
            Fail("Bad byte range");
            return;
        }
        // Here a missing offset means the start of the resource, unlike a segment's range, which
        // continues the previous one.
        map.range = HlsByteRange{offset.value_or(0), length};
    }
    m_map = std::move(map);
}

void PlaylistReader::SegmentRange(std::string_view value)
{
    std::uint64_t length = 0;
    std::optional<std::uint64_t> offset;
    if (!ParseByteRange(value, length, offset) || !Fits({offset.value_or(0), length})) {
        Fail("Bad byte range");
        return;
    }
    // Without an offset the 0 is only a placeholder; Segment puts in the real one, since only
    // there is the segment's address known.
    m_nextRange = HlsByteRange{offset.value_or(0), length};
    m_nextRangeImplicit = !offset;
}

void PlaylistReader::Uri(std::string_view line)
{
    std::string uri(line);
    // Comes before the choice below, so an undefined variable refuses the playlist whatever the
    // line would have been.
    if (!Substitute(uri))
        return;
    if (m_pendingVariant) {
        // A variant without a web address is left out; the others may do.
        if (std::optional<std::string> address = m_resolver.Resolve(uri)) {
            m_pendingVariant->uri = std::move(*address);
            m_playlist.variants.push_back(std::move(*m_pendingVariant));
        }
        // Cleared even when the address was bad; otherwise the next address line would be taken
        // for this variant.
        m_pendingVariant.reset();
        return;
    }
    if (!m_masterTags)
        Segment(uri);
}

void PlaylistReader::Segment(std::string_view uri)
{
    if (m_segments == MaxStreamSegments) {
        Refuse(TooManySegments);
        return;
    }
    // Counts the segment before anything can fail. With a media sequence of 100 the first segment
    // gets 100 and the second 101.
    const std::uint64_t sequence = m_sequence + m_segments++;
    // The init section goes in just before the first segment that needs it. Naming the same
    // section again adds nothing, even under another key, but switching from one to another and
    // back writes the first one twice.
    if (m_map && m_map != m_writtenMap) {
        HlsPart init;
        init.uri = m_map->uri;
        init.range = m_map->range;
        // Uses the key kept with the map. If that has no IV, the number of the segment about to
        // follow supplies it.
        init.encryption = Encryption(m_map->key, sequence);
        init.initSection = true;
        init.sequence = sequence;
        m_playlist.parts.push_back(std::move(init));
        m_playlist.fragmentedMp4 = true;
        m_writtenMap = m_map;
    }

    std::optional<std::string> address = m_resolver.Resolve(uri);
    if (!address) {
        Fail(BadAddress);
        return;
    }
    HlsPart segment;
    segment.uri = std::move(*address);
    if (m_nextRange) {
        // Without an offset the range follows the previous segment's range of the same
        // resource; after anything else it is undefined (RFC 8216 4.3.2.2), not 0.
        if (m_nextRangeImplicit) {
            if (segment.uri != m_lastUri || !m_lastRangeEnd) {
                Fail("Byte range without an offset follows no range of the same resource");
                return;
            }
            // After "1000@0", a plain "500" on the same address starts at 1000, and the remembered
            // end becomes 1500.
            m_nextRange->offset = *m_lastRangeEnd;
        }
        // Checked again because a continued range has its true offset only now; the sum below must
        // not wrap.
        if (!Fits(*m_nextRange)) {
            Fail("Bad byte range");
            return;
        }
        m_lastRangeEnd = m_nextRange->offset + m_nextRange->length;
    } else {
        // A whole resource has no known end, so a range without an offset cannot follow it.
        m_lastRangeEnd.reset();
    }
    // Taking the range and duration out also empties them, so they do not leak into a segment that
    // has no such tags.
    segment.range = std::exchange(m_nextRange, std::nullopt);
    segment.duration = std::exchange(m_nextDuration, 0);
    segment.encryption = Encryption(m_key, sequence);
    segment.sequence = sequence;
    // Must come before the move below, which empties the segment's address.
    m_lastUri = segment.uri;
    m_playlist.parts.push_back(std::move(segment));
}

std::optional<HlsEncryption> PlaylistReader::Encryption(const std::optional<KeyState> &key, std::uint64_t sequence)
{
    if (!key)
        return std::nullopt;
    return HlsEncryption{key->uri, key->iv.value_or(IvFromSequence(sequence))};
}

// Keeps the first reason, as later faults often follow from it.
void PlaylistReader::Fail(std::string reason)
{
    if (m_failure.empty())
        m_failure = std::move(reason);
}

void PlaylistReader::Refuse(std::string reason)
{
    if (m_refusal.empty())
        m_refusal = std::move(reason);
}

HlsPlaylist PlaylistReader::Finish()
{
    using Kind = HlsPlaylist::Kind;
    HlsPlaylist result;
    // The order of these checks matters: a refusal beats everything, and master tags beat media
    // faults, so an unsupported key tag does not spoil a master playlist. The result starts out
    // Invalid, so a branch that only sets the failure is complete.
    if (!m_refusal.empty()) {
        result.failure = std::move(m_refusal);
        return result;
    }
    if (!m_playlist.variants.empty() || m_masterTags) {
        result.kind = m_playlist.variants.empty() ? Kind::Invalid : Kind::Master;
        if (m_playlist.variants.empty()) {
            result.failure = "No stream in playlist";
            return result;
        }
        result.variants = std::move(m_playlist.variants);
        result.renditions = std::move(m_playlist.renditions);
        result.subtitles = std::move(m_playlist.subtitles);
        return result;
    }
    if (!m_failure.empty()) {
        result.failure = std::move(m_failure);
    } else if (m_endList && m_playlist.parts.empty()) {
        // Only a finished playlist fails for having no parts.
        result.failure = "No segments in playlist";
    } else {
        // A live playlist may offer nothing yet: a reload brings its first segments.
        result = std::move(m_playlist);
        result.kind = Kind::Media;
        result.live = !m_endList;
        result.targetDuration = m_targetDuration;
    }
    return result;
}

} // namespace

HlsPlaylist ParseHlsPlaylist(std::string_view text, std::string_view playlistUrl)
{
    if (text.starts_with(Bom))
        text.remove_prefix(Bom.size());
    // Must follow the removal of the byte order mark, which would otherwise hide the header and
    // any blanks before it.
    text = TrimControls(text);
    constexpr std::string_view Header = "#EXTM3U";
    // The header must end there or be followed by a blank or control character, so "#EXTM3U8" is
    // turned away.
    if (!text.starts_with(Header) || (text.size() > Header.size() && static_cast<unsigned char>(text[Header.size()]) > ' ')) {
        HlsPlaylist invalid;
        invalid.failure = "Not an HLS playlist";
        return invalid;
    }
    PlaylistReader reader(playlistUrl);
    // Starts right behind the header, so a line break there yields an empty first line, which Line
    // skips.
    std::size_t start = Header.size();
    while (start < text.size() && !reader.Refused()) {
        // The last line needs no line break: the text's size then serves as its end.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        reader.Line(text.substr(start, end - start));
        start = end + 1;
    }
    return reader.Finish();
}

// The candidates keep the order of the variants, so the chosen index fits both lists. The result
// is a copy.
std::optional<HlsVariant> ChooseHlsVariant(const std::vector<HlsVariant> &variants, int quality)
{
    std::vector<QualityCandidate> candidates;
    for (const HlsVariant &variant : variants)
        candidates.push_back({variant.height, variant.bandwidth});
    const std::optional<std::size_t> chosen = ChooseQuality(candidates, quality);
    if (!chosen)
        return std::nullopt;
    return variants[*chosen];
}

std::optional<HlsRendition> ChooseHlsRendition(const std::vector<HlsRendition> &renditions, std::string_view groupId,
                                               std::string_view localeLanguage)
{
    // Runs parallel to the candidates, because an index into the filtered group is not one into
    // all renditions. The pointers are used only within this call, and the result is a copy.
    std::vector<const HlsRendition *> group;
    std::vector<AudioCandidate> candidates;
    for (const HlsRendition &rendition : renditions)
        if (!groupId.empty() && rendition.groupId == groupId) {
            group.push_back(&rendition);
            candidates.push_back({rendition.language, rendition.isDefault, rendition.autoselect});
        }
    const std::optional<std::size_t> chosen = ChooseAudio(candidates, localeLanguage);
    if (!chosen)
        return std::nullopt;
    return *group[*chosen];
}

std::vector<SubtitleTrack> HlsSubtitleTracks(const std::vector<HlsRendition> &subtitles, std::string_view groupId)
{
    std::vector<SubtitleTrack> tracks;
    // The test for an empty group matters: a variant without subtitles would otherwise match
    // renditions that lack a GROUP-ID, whose group is empty too.
    for (const HlsRendition &rendition : subtitles)
        if (!groupId.empty() && rendition.groupId == groupId)
            tracks.push_back({rendition.uri, rendition.language, rendition.name, rendition.isDefault,
                              SubtitleTrack::Format::WebVtt});
    return tracks;
}

bool IsHlsAddress(std::string_view url)
{
    // Looks at the path alone, so ".m3u8" at the end of a query does not count.
    return EndsWithNoCase(WebAddressPath(TrimControls(url)), ".m3u8");
}

bool IsHlsContentType(std::string_view contentType)
{
    // Parameters are cut off first: "application/x-mpegurl; charset=utf-8" is compared as
    // "application/x-mpegurl".
    const std::string_view type = TrimControls(contentType.substr(0, contentType.find(';')));
    return EqualsNoCase(type, "application/vnd.apple.mpegurl") || EqualsNoCase(type, "application/x-mpegurl");
}
