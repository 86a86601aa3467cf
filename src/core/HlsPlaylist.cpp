#include "core/HlsPlaylist.h"

#include "core/AsciiText.h"
#include "core/WebAddress.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace {

using Attributes = std::vector<std::pair<std::string_view, std::string_view>>;

constexpr std::string_view Bom = "\xEF\xBB\xBF";
constexpr const char *BadAddress = "Bad address in playlist";

// NAME=VALUE pairs of an attribute list, in one pass. A quoted value keeps everything
// up to its closing quote, commas included, and loses the quotes.
Attributes ParseAttributes(std::string_view list)
{
    Attributes attributes;
    std::size_t i = 0;
    while (i < list.size()) {
        const std::size_t nameEnd = list.find_first_of("=,", i);
        if (nameEnd == std::string_view::npos)
            break;
        const std::string_view name = TrimControls(list.substr(i, nameEnd - i));
        i = nameEnd + 1;
        if (list[nameEnd] == ',')
            continue; // a name without a value
        while (i < list.size() && static_cast<unsigned char>(list[i]) <= ' ')
            ++i;
        std::string_view value;
        if (i < list.size() && list[i] == '"') {
            const std::size_t close = list.find('"', i + 1);
            value = list.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1);
            i = close == std::string_view::npos ? list.size() : close + 1;
            i = std::min(list.find(',', i), list.size());
        } else {
            const std::size_t end = std::min(list.find(',', i), list.size());
            value = TrimControls(list.substr(i, end - i));
            i = end;
        }
        attributes.emplace_back(name, value);
    }
    return attributes;
}

std::optional<std::string_view> Attribute(const Attributes &attributes, std::string_view name)
{
    for (const auto &[key, value] : attributes)
        if (key == name)
            return value;
    return std::nullopt;
}

std::optional<std::uint64_t> ParseNumber(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "<length>[@<offset>]"; the offset is nothing when it is left out.
bool ParseByteRange(std::string_view text, std::uint64_t &length, std::optional<std::uint64_t> &offset)
{
    const std::size_t at = text.find('@');
    const std::optional<std::uint64_t> parsedLength = ParseNumber(text.substr(0, at));
    if (!parsedLength || *parsedLength == 0)
        return false;
    length = *parsedLength;
    offset.reset();
    if (at != std::string_view::npos) {
        offset = ParseNumber(text.substr(at + 1));
        if (!offset)
            return false;
    }
    return true;
}

bool Fits(const HlsByteRange &range)
{
    return range.offset <= UINT64_MAX - range.length;
}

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
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') || text.size() > 34)
        return std::nullopt;
    std::array<unsigned char, 16> iv{};
    std::size_t nibble = 0;
    for (std::size_t i = text.size(); i-- > 2; ++nibble) {
        const int digit = HexDigit(text[i]);
        if (digit < 0)
            return std::nullopt;
        iv[15 - nibble / 2] |= static_cast<unsigned char>(nibble % 2 ? digit << 4 : digit);
    }
    return iv;
}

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
    std::string shown;
    for (const char c : text.substr(0, 64))
        if (c > ' ' && c < 0x7F)
            shown += c;
    return shown;
}

int HeightOf(std::string_view resolution)
{
    const std::size_t x = resolution.find_first_of("xX");
    if (x == std::string_view::npos)
        return 0;
    const std::optional<std::uint64_t> height = ParseNumber(resolution.substr(x + 1));
    return height && *height <= 100000 ? static_cast<int>(*height) : 0;
}

// The state carried from tag lines to the URI lines they describe.
class PlaylistReader final
{
public:
    explicit PlaylistReader(std::string_view url) : m_url(url) {}

    void Line(std::string_view line);
    HlsPlaylist Finish();

private:
    struct KeyState
    {
        std::string uri;
        std::optional<std::array<unsigned char, 16>> iv;
    };
    struct MapState
    {
        std::string uri;
        std::optional<HlsByteRange> range;
        std::optional<KeyState> key;
        // The same init section, whatever key applies to it now.
        bool operator==(const MapState &other) const { return uri == other.uri && range == other.range; }
    };

    void Tag(std::string_view name, std::string_view value);
    void Key(std::string_view value);
    void Map(std::string_view value);
    void SegmentRange(std::string_view value);
    void Uri(std::string_view uri);
    void Segment(std::string_view uri);
    static std::optional<HlsEncryption> Encryption(const std::optional<KeyState> &key, std::uint64_t sequence);
    void Fail(std::string reason);

    std::string_view m_url;
    HlsPlaylist m_playlist;
    std::string m_failure;
    bool m_masterTags = false;
    bool m_endList = false;

    std::optional<HlsVariant> m_pendingVariant;

    std::uint64_t m_sequence = 0;
    std::uint64_t m_segments = 0;
    std::optional<KeyState> m_key;
    std::optional<MapState> m_map;
    std::optional<MapState> m_writtenMap;
    std::optional<HlsByteRange> m_nextRange;
    bool m_nextRangeImplicit = false;
    std::string m_lastUri;
    std::optional<std::uint64_t> m_lastRangeEnd;
};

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
    Tag(line.substr(0, colon), colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1));
}

void PlaylistReader::Tag(std::string_view name, std::string_view value)
{
    if (name == "#EXT-X-STREAM-INF") {
        m_masterTags = true;
        const Attributes attributes = ParseAttributes(value);
        HlsVariant variant;
        variant.bandwidth = ParseNumber(Attribute(attributes, "BANDWIDTH").value_or("")).value_or(0);
        variant.height = HeightOf(Attribute(attributes, "RESOLUTION").value_or(""));
        m_pendingVariant = variant;
    } else if (name == "#EXT-X-I-FRAME-STREAM-INF" || name == "#EXT-X-MEDIA") {
        m_masterTags = true;
    } else if (name == "#EXT-X-MEDIA-SEQUENCE") {
        m_sequence = ParseNumber(value).value_or(0);
    } else if (name == "#EXT-X-ENDLIST") {
        m_endList = true;
    } else if (name == "#EXT-X-KEY") {
        Key(value);
    } else if (name == "#EXT-X-MAP") {
        Map(value);
    } else if (name == "#EXT-X-BYTERANGE") {
        SegmentRange(value);
    }
}

void PlaylistReader::Key(std::string_view value)
{
    const Attributes attributes = ParseAttributes(value);
    const std::string_view method = Attribute(attributes, "METHOD").value_or("");
    if (method == "NONE") {
        m_key.reset();
        return;
    }
    if (method != "AES-128") {
        Fail("Encryption method " + Printable(method) + " is not supported");
        return;
    }
    const std::optional<std::string_view> format = Attribute(attributes, "KEYFORMAT");
    if (format && *format != "identity") {
        Fail("Key format " + Printable(*format) + " is not supported");
        return;
    }
    const std::string_view uri = TrimControls(Attribute(attributes, "URI").value_or(""));
    if (uri.empty()) {
        Fail("Encryption key address missing");
        return;
    }
    std::optional<std::string> address = ResolveWebAddress(m_url, uri);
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
    m_key = std::move(key);
}

void PlaylistReader::Map(std::string_view value)
{
    const Attributes attributes = ParseAttributes(value);
    const std::string_view uri = TrimControls(Attribute(attributes, "URI").value_or(""));
    if (uri.empty())
        return;
    std::optional<std::string> address = ResolveWebAddress(m_url, uri);
    if (!address) {
        Fail(BadAddress);
        return;
    }
    MapState map{std::move(*address), std::nullopt, m_key};
    if (const std::optional<std::string_view> range = Attribute(attributes, "BYTERANGE")) {
        std::uint64_t length = 0;
        std::optional<std::uint64_t> offset;
        if (!ParseByteRange(*range, length, offset) || !Fits({offset.value_or(0), length})) {
            Fail("Bad byte range");
            return;
        }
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
    m_nextRange = HlsByteRange{offset.value_or(0), length};
    m_nextRangeImplicit = !offset;
}

void PlaylistReader::Uri(std::string_view uri)
{
    if (m_pendingVariant) {
        // A variant without a web address is left out; the others may do.
        if (std::optional<std::string> address = ResolveWebAddress(m_url, uri)) {
            m_pendingVariant->uri = std::move(*address);
            m_playlist.variants.push_back(std::move(*m_pendingVariant));
        }
        m_pendingVariant.reset();
        return;
    }
    if (!m_masterTags)
        Segment(uri);
}

void PlaylistReader::Segment(std::string_view uri)
{
    const std::uint64_t sequence = m_sequence + m_segments++;
    if (m_map && m_map != m_writtenMap) {
        HlsPart init;
        init.uri = m_map->uri;
        init.range = m_map->range;
        init.encryption = Encryption(m_map->key, sequence);
        init.initSection = true;
        m_playlist.parts.push_back(std::move(init));
        m_playlist.fragmentedMp4 = true;
        m_writtenMap = m_map;
    }

    std::optional<std::string> address = ResolveWebAddress(m_url, uri);
    if (!address) {
        Fail(BadAddress);
        return;
    }
    HlsPart segment;
    segment.uri = std::move(*address);
    if (m_nextRange) {
        // Without an offset the range follows the previous segment's range of the same resource.
        if (m_nextRangeImplicit)
            m_nextRange->offset = segment.uri == m_lastUri ? m_lastRangeEnd.value_or(0) : 0;
        if (!Fits(*m_nextRange)) {
            Fail("Bad byte range");
            return;
        }
        m_lastRangeEnd = m_nextRange->offset + m_nextRange->length;
    } else {
        m_lastRangeEnd.reset();
    }
    segment.range = std::exchange(m_nextRange, std::nullopt);
    segment.encryption = Encryption(m_key, sequence);
    m_lastUri = segment.uri;
    m_playlist.parts.push_back(std::move(segment));
}

std::optional<HlsEncryption> PlaylistReader::Encryption(const std::optional<KeyState> &key, std::uint64_t sequence)
{
    if (!key)
        return std::nullopt;
    return HlsEncryption{key->uri, key->iv.value_or(IvFromSequence(sequence))};
}

void PlaylistReader::Fail(std::string reason)
{
    if (m_failure.empty())
        m_failure = std::move(reason);
}

HlsPlaylist PlaylistReader::Finish()
{
    using Kind = HlsPlaylist::Kind;
    HlsPlaylist result;
    if (!m_playlist.variants.empty() || m_masterTags) {
        result.kind = m_playlist.variants.empty() ? Kind::Invalid : Kind::Master;
        if (m_playlist.variants.empty())
            result.failure = "No stream in playlist";
        result.variants = std::move(m_playlist.variants);
        return result;
    }
    if (!m_failure.empty()) {
        result.failure = std::move(m_failure);
    } else if (!m_endList) {
        result.failure = "Live streams are not supported";
    } else if (m_playlist.parts.empty()) {
        result.failure = "No segments in playlist";
    } else {
        result = std::move(m_playlist);
        result.kind = Kind::Media;
    }
    return result;
}

} // namespace

HlsPlaylist ParseHlsPlaylist(std::string_view text, std::string_view playlistUrl)
{
    if (text.starts_with(Bom))
        text.remove_prefix(Bom.size());
    text = TrimControls(text);
    constexpr std::string_view Header = "#EXTM3U";
    if (!text.starts_with(Header) || (text.size() > Header.size() && static_cast<unsigned char>(text[Header.size()]) > ' ')) {
        HlsPlaylist invalid;
        invalid.failure = "Not an HLS playlist";
        return invalid;
    }
    PlaylistReader reader(playlistUrl);
    std::size_t start = Header.size();
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        reader.Line(text.substr(start, end - start));
        start = end + 1;
    }
    return reader.Finish();
}

std::optional<HlsVariant> ChooseHlsVariant(const std::vector<HlsVariant> &variants, int quality)
{
    std::vector<HlsVariant> ranked;
    for (const HlsVariant &variant : variants)
        if (variant.height > 0)
            ranked.push_back(variant);
    const bool byHeight = !ranked.empty();
    if (!byHeight)
        ranked = variants;
    if (ranked.empty())
        return std::nullopt;
    std::stable_sort(ranked.begin(), ranked.end(), [](const HlsVariant &a, const HlsVariant &b) {
        return a.height != b.height ? a.height < b.height : a.bandwidth < b.bandwidth;
    });

    quality = std::clamp(quality, 0, 4);
    if (!byHeight) {
        // Without heights the levels spread evenly over the bandwidth ranks.
        const auto rank = static_cast<std::size_t>(std::lround(quality * (static_cast<double>(ranked.size()) - 1) / 4));
        return ranked[rank];
    }
    if (quality == 0)
        return ranked.front();
    if (quality == 4)
        return ranked.back();
    static constexpr int MaxHeight[] = {0, 480, 720, 1080};
    const auto within = std::find_if(ranked.rbegin(), ranked.rend(),
                                     [&](const HlsVariant &variant) { return variant.height <= MaxHeight[quality]; });
    return within == ranked.rend() ? ranked.front() : *within;
}

bool IsHlsAddress(std::string_view url)
{
    return EndsWithNoCase(WebAddressPath(TrimControls(url)), ".m3u8");
}

bool IsHlsContentType(std::string_view contentType)
{
    const std::string_view type = TrimControls(contentType.substr(0, contentType.find(';')));
    return EqualsNoCase(type, "application/vnd.apple.mpegurl") || EqualsNoCase(type, "application/x-mpegurl");
}
