#include "core/GenericPageRules.h"

#include "core/AsciiText.h"
#include "core/FileName.h"
#include "core/HtmlEntities.h"
#include "core/HtmlTags.h"
#include "core/JsonLdVideos.h"
#include "core/MediaAnswer.h"
#include "core/SiteConstants.h"
#include "core/WebAddress.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr auto npos = std::string_view::npos;

// ".m3u8" is an HLS playlist, ".mpd" a DASH manifest: each saved as one stream file.
constexpr std::array<std::string_view, 15> MediaExtensions{
    ".mp4", ".m4v", ".webm", ".mkv", ".mov", ".flv", ".ogv", ".mp3", ".m4a", ".ogg", ".oga", ".opus", ".wav", ".m3u8", ".mpd",
};

constexpr std::string_view DefaultExtension = ".mp4";

// Offers of one kind past this many are not looked at: each costs an address parse, and
// a page never has a real reason for more.
constexpr std::size_t MaxCandidates = 64;

// A media address a page offers, as written there.
struct Candidate
{
    std::string reference;
    std::string type;
    std::optional<int> height;
};

// One Open Graph video entry: a new one begins where a property it already has comes again.
struct OpenGraphVideo
{
    std::optional<std::string> video;
    std::optional<std::string> url;
    std::optional<std::string> secureUrl;
    std::optional<std::string> type;
    std::optional<std::string> height;
};

// What the page's <meta> tags say.
struct MetaFacts
{
    std::optional<std::string> title;
    std::vector<OpenGraphVideo> videos;
    std::optional<std::string> stream;
    std::optional<std::string> streamType;
};

bool HasMediaExtension(std::string_view path)
{
    return std::any_of(MediaExtensions.begin(), MediaExtensions.end(),
                       [path](std::string_view extension) { return EndsWithNoCase(path, extension); });
}

std::optional<int> LeadingNumber(std::string_view text)
{
    text = TrimControls(text);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() || value <= 0)
        return std::nullopt;
    return value;
}

bool IsAlphanumeric(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A height written as a label: "720p", "HD 1080p".
std::optional<int> LabelHeight(std::string_view text)
{
    for (std::size_t p = FindNoCase(text, "p"); p != npos; p = FindNoCase(text, "p", p + 1)) {
        std::size_t digits = p;
        while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9')
            --digits;
        const bool bounded = (digits == 0 || !IsAlphanumeric(text[digits - 1]))
            && (p + 1 == text.size() || !IsAlphanumeric(text[p + 1]));
        if (p - digits >= 3 && p - digits <= 4 && bounded)
            return LeadingNumber(text.substr(digits, p - digits));
    }
    return std::nullopt;
}

std::optional<int> SourceHeight(const HtmlStartTag &source)
{
    for (const std::string_view name : {"size", "res", "data-res", "height"})
        if (const std::optional<std::string> value = source.Attribute(name))
            if (const std::optional<int> height = LeadingNumber(*value))
                return height;
    for (const HtmlAttribute &attribute : source.attributes)
        if (!EqualsNoCase(attribute.name, "src") && !EqualsNoCase(attribute.name, "type"))
            if (const std::optional<int> height = LabelHeight(attribute.value))
                return height;
    return std::nullopt;
}

// Runs of blanks and line breaks as one blank, as a browser shows a title.
std::string CollapseBlanks(std::string_view text)
{
    std::string collapsed;
    collapsed.reserve(text.size());
    bool blank = false;
    for (const char c : text) {
        const bool isBlank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
        if (isBlank && blank)
            continue;
        collapsed += isBlank ? ' ' : c;
        blank = isBlank;
    }
    return collapsed;
}

// The index of the candidate the quality level picks: 0 the smallest height, 1 to 3 the
// largest up to 480, 720 or 1080 (the smallest when none is that small), 4 the largest;
// the first when no candidate has a height. Ties go to the earlier candidate.
std::size_t PickByQuality(const std::vector<Candidate> &candidates, int quality)
{
    constexpr std::array<int, 5> ceilings{0, 480, 720, 1080, INT_MAX};
    const int ceiling = ceilings[static_cast<std::size_t>(std::clamp(quality, 0, 4))];
    std::optional<std::size_t> smallest;
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::optional<int> height = candidates[i].height;
        if (!height)
            continue;
        if (!smallest || *height < *candidates[*smallest].height)
            smallest = i;
        if (*height <= ceiling && (!best || *height > *candidates[*best].height))
            best = i;
    }
    if (!smallest)
        return 0;
    return quality <= 0 || !best ? *smallest : *best;
}

// The extension of a media path's last segment, ".mp4" when it has no plain one.
std::string ExtensionOf(std::string_view segment)
{
    const auto dot = segment.rfind('.');
    if (dot == npos || dot + 1 == segment.size() || segment.size() - dot > 10)
        return std::string(DefaultExtension);
    const std::string_view extension = segment.substr(dot);
    const bool plain = std::all_of(extension.begin() + 1, extension.end(), IsAlphanumeric);
    return plain ? std::string(extension) : std::string(DefaultExtension);
}

class GenericPage
{
public:
    GenericPage(std::string_view pageUrl, std::string_view page)
        : m_pageUrl(pageUrl)
        , m_page(page)
    {
    }

    // The address of the video the quality level picks; its name, when it has one, names
    // the file unless Open Graph gives a title.
    std::optional<std::string> JsonLdAddress(int quality)
    {
        std::vector<Candidate> candidates;
        std::vector<std::string> names;
        for (JsonLdVideo &video : JsonLdOfPage(m_page, SIZE_MAX).videos) {
            candidates.push_back({std::move(video.contentUrl), std::move(video.encodingFormat), video.height});
            names.push_back(std::move(video.name));
        }
        std::optional<std::pair<std::size_t, std::string>> chosen = Choose(candidates, quality);
        if (!chosen)
            return std::nullopt;
        m_videoName = std::move(names[chosen->first]);
        return std::move(chosen->second);
    }

    std::optional<std::string> OpenGraphAddress(int quality)
    {
        std::vector<Candidate> candidates;
        const std::vector<OpenGraphVideo> &entries = Meta().videos;
        for (std::size_t i = 0; i < std::min(entries.size(), MaxCandidates); ++i) {
            const OpenGraphVideo &entry = entries[i];
            const std::string type = entry.type.value_or(std::string());
            const std::optional<int> height = LeadingNumber(entry.height.value_or(std::string()));
            // The entry's own order of preference: the first of its addresses that counts.
            for (const auto &reference : {entry.secureUrl, entry.url, entry.video}) {
                Candidate candidate{reference.value_or(std::string()), type, height};
                if (reference && Resolved(candidate)) {
                    candidates.push_back(std::move(candidate));
                    break;
                }
            }
        }
        return Pick(candidates, quality);
    }

    std::optional<std::string> TwitterAddress()
    {
        const MetaFacts &meta = Meta();
        if (!meta.stream)
            return std::nullopt;
        return Pick({{*meta.stream, meta.streamType.value_or(std::string()), std::nullopt}}, 0);
    }

    // The <video>s that offer a media address, in page order, at most count of them: each
    // its own src, else its <source>s.
    std::vector<std::string> VideoElementAddresses(int quality, std::size_t count)
    {
        std::vector<std::string> addresses;
        std::size_t from = 0;
        while (addresses.size() < count) {
            const std::optional<HtmlStartTag> video = FindStartTag(m_page, "video", from);
            if (!video)
                break;
            const auto close = FindEndTag(m_page, "video", video->end);
            if (std::optional<std::string> address = VideoElementAddress(*video, close, quality))
                addresses.push_back(std::move(*address));
            if (close == npos)
                break;
            from = close;
        }
        return addresses;
    }

    // og:title, else the name of the JSON-LD video taken, else <title>: decoded, blanks
    // collapsed, trimmed.
    std::string Title()
    {
        std::optional<std::string> title = Meta().title;
        if (!title && !m_videoName.empty())
            title = m_videoName;
        if (!title)
            title = TitleElementText();
        return std::string(TrimControls(CollapseBlanks(title.value_or(std::string()))));
    }

    // The address relative references resolve against: the first <base href>, itself
    // resolved against the page's address. It belongs in the head, so only the head is
    // searched when the page shows where it ends.
    const std::string &Base()
    {
        if (m_base)
            return *m_base;
        m_base = std::string(m_pageUrl);
        const std::string_view head = m_page.substr(0, FindEndTag(m_page, "head", 0));
        for (auto base = FindStartTag(head, "base"); base; base = FindStartTag(head, "base", base->end)) {
            if (const std::optional<std::string> href = base->Attribute("href")) {
                if (std::optional<std::string> resolved = ResolveWebAddress(m_pageUrl, *href))
                    m_base = std::move(*resolved);
                break;
            }
        }
        return *m_base;
    }

    bool HeadEnded() const { return ContainsNoCase(m_page, "</head") || ContainsNoCase(m_page, "<body"); }

    // The title, cleaned; then the extension of the media path (".mp4" when it has
    // none). Without a title, the media path's last segment.
    std::string FileNameFor(std::string_view mediaUrl) { return TitledMediaFileName(Title(), mediaUrl); }

private:
    // One <video>'s address: its own src, else the <source>s up to its end tag.
    std::optional<std::string> VideoElementAddress(const HtmlStartTag &video, std::size_t close, int quality)
    {
        if (const std::optional<std::string> src = video.Attribute("src"))
            if (std::optional<std::string> address = Pick({{*src, {}, std::nullopt}}, 0))
                return address;
        // Only this element's children: the search never runs past its end tag.
        const std::string_view element = m_page.substr(0, close == npos ? m_page.size() : close);
        std::vector<Candidate> sources;
        for (auto source = FindStartTag(element, "source", video.end); source && sources.size() < MaxCandidates;
             source = FindStartTag(element, "source", source->end)) {
            if (std::optional<std::string> src = source->Attribute("src"))
                sources.push_back({std::move(*src), source->Attribute("type").value_or(std::string()), SourceHeight(*source)});
        }
        return Pick(sources, quality);
    }

    std::optional<std::string> TitleElementText() const
    {
        const std::optional<HtmlStartTag> title = FindStartTag(m_page, "title");
        if (!title)
            return std::nullopt;
        const auto close = FindEndTag(m_page, "title", title->end);
        if (close == npos)
            return std::nullopt;
        return DecodeHtmlEntities(m_page.substr(title->end, close - title->end));
    }

    std::optional<std::string> Resolved(const Candidate &candidate)
    {
        std::optional<std::string> address = ResolveWebAddress(Base(), candidate.reference);
        if (!address || (!IsMediaType(candidate.type) && !HasMediaExtension(WebAddressPath(*address))))
            return std::nullopt;
        return address;
    }

    // The candidates that count (http(s), a media path or a media type), then the one
    // the quality level picks, resolved.
    std::optional<std::string> Pick(const std::vector<Candidate> &candidates, int quality)
    {
        std::optional<std::pair<std::size_t, std::string>> chosen = Choose(candidates, quality);
        return chosen ? std::optional<std::string>(std::move(chosen->second)) : std::nullopt;
    }

    // Pick's choice, with its position among the candidates.
    std::optional<std::pair<std::size_t, std::string>> Choose(const std::vector<Candidate> &candidates, int quality)
    {
        std::vector<Candidate> counted;
        std::vector<std::size_t> positions;
        for (std::size_t i = 0; i < std::min(candidates.size(), MaxCandidates); ++i) {
            if (std::optional<std::string> address = Resolved(candidates[i])) {
                counted.push_back({std::move(*address), candidates[i].type, candidates[i].height});
                positions.push_back(i);
            }
        }
        if (counted.empty())
            return std::nullopt;
        const std::size_t picked = PickByQuality(counted, quality);
        return std::pair{positions[picked], std::move(counted[picked].reference)};
    }

    const MetaFacts &Meta()
    {
        if (!m_meta)
            m_meta = ReadMeta();
        return *m_meta;
    }

    MetaFacts ReadMeta() const
    {
        MetaFacts facts;
        for (auto meta = FindStartTag(m_page, "meta"); meta; meta = FindStartTag(m_page, "meta", meta->end)) {
            const std::optional<std::string> content = meta->Attribute("content");
            std::optional<std::string> key = meta->Attribute("property");
            if (!key)
                key = meta->Attribute("name");
            if (!content || !key)
                continue;
            const std::string name = AsciiLower(TrimControls(*key));
            if (name == "og:title" && !facts.title)
                facts.title = content;
            else if (name == "twitter:player:stream" && !facts.stream)
                facts.stream = content;
            else if (name == "twitter:player:stream:content_type" && !facts.streamType)
                facts.streamType = content;
            else if (name.starts_with("og:video"))
                TakeOpenGraphVideo(facts.videos, std::string_view(name).substr(8), *content);
        }
        return facts;
    }

    static std::optional<std::string> *OpenGraphField(OpenGraphVideo &entry, std::string_view property)
    {
        if (property.empty())
            return &entry.video;
        if (property == ":url")
            return &entry.url;
        if (property == ":secure_url")
            return &entry.secureUrl;
        if (property == ":type")
            return &entry.type;
        if (property == ":height")
            return &entry.height;
        return nullptr; // og:video:width and the like
    }

    static void TakeOpenGraphVideo(std::vector<OpenGraphVideo> &videos, std::string_view property,
                                   const std::string &content)
    {
        if (videos.empty())
            videos.emplace_back();
        std::optional<std::string> *field = OpenGraphField(videos.back(), property);
        if (!field)
            return;
        if (field->has_value()) {
            videos.emplace_back();
            field = OpenGraphField(videos.back(), property);
        }
        *field = content;
    }

    std::string_view m_pageUrl;
    std::string_view m_page;
    std::optional<std::string> m_base;
    std::optional<MetaFacts> m_meta;
    std::string m_videoName; // of the JSON-LD video whose address was taken
};

} // namespace

bool NamesKnownSite(std::string_view address)
{
    return ContainsNoCase(address, YouTubeDomain) || ContainsNoCase(address, MetacafeDomain)
        || ContainsNoCase(address, GoogleDomain);
}

bool IsGenericPageUrl(std::string_view address)
{
    return !NamesKnownSite(address) && IsWebAddress(address);
}

bool IsDirectMediaUrl(std::string_view address)
{
    return IsWebAddress(address) && HasMediaExtension(WebAddressPath(address));
}

std::string MediaPathFileName(std::string_view address)
{
    return CleanFoldedFileName(LastPathSegment(address));
}

std::string TitledMediaFileName(std::string_view title, std::string_view mediaUrl)
{
    const std::string name = CleanFoldedFileName(title);
    if (name.empty())
        return MediaPathFileName(mediaUrl);
    return name + ExtensionOf(LastPathSegment(mediaUrl));
}

ResultSlots MediaAnswerResult(std::string_view pageUrl, std::string_view finalUrl,
                              const std::vector<std::string> &headerLines)
{
    std::string name = CleanFoldedFileName(OfferedFileName(headerLines));
    if (name.empty())
        name = MediaPathFileName(finalUrl);
    if (name.empty())
        name = MediaPathFileName(pageUrl);
    return {std::string(pageUrl), std::move(name)};
}

std::string PageBaseAddress(std::string_view pageUrl, std::string_view page)
{
    return GenericPage(pageUrl, page).Base();
}

std::string PageTitle(std::string_view page)
{
    return GenericPage({}, page).Title();
}

std::vector<std::string> VideoElementAddresses(std::string_view pageUrl, std::string_view page, int quality,
                                               std::size_t count)
{
    return GenericPage(pageUrl, page).VideoElementAddresses(quality, count);
}

RuleOutcome ApplyGenericPageRules(std::string_view pageUrl, std::string_view page, bool loadEnded, int quality,
                                  ResultSlots &slots)
{
    GenericPage generic(pageUrl, page);
    std::optional<std::string> address = generic.JsonLdAddress(quality);
    if (!loadEnded && !(address && generic.HeadEnded()))
        return RuleOutcome::AnotherPass;
    if (!address)
        address = generic.OpenGraphAddress(quality);
    if (!address)
        address = generic.TwitterAddress();
    if (!address) {
        std::vector<std::string> videos = generic.VideoElementAddresses(quality, 1);
        if (!videos.empty())
            address = std::move(videos.front());
    }
    if (!address)
        return RuleOutcome::EndOfAttempt;
    slots.FileName = generic.FileNameFor(*address);
    slots.DownloadUrl = std::move(*address);
    return RuleOutcome::GoOn;
}
