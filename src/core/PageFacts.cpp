#include "core/PageFacts.h"

#include "core/AsciiText.h"
#include "core/GenericPageRules.h"
#include "core/HtmlTags.h"
#include "core/JsonLdVideos.h"
#include "core/WebAddress.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>

namespace {

constexpr std::size_t MaxTracks = 64;
// The JSON-LD VideoObjects looked at for facts: the page's own is among the first.
constexpr std::size_t MaxJsonLdVideos = 16;

// The content of the first <meta> whose property or name is one of names (ignoring case).
std::string MetaContent(std::string_view page, std::initializer_list<std::string_view> names)
{
    for (auto meta = FindStartTag(page, "meta"); meta; meta = FindStartTag(page, "meta", meta->end)) {
        std::optional<std::string> key = meta->Attribute("property");
        if (!key)
            key = meta->Attribute("name");
        const std::optional<std::string> content = meta->Attribute("content");
        if (!key || !content || content->empty())
            continue;
        const std::string name = AsciiLower(TrimControls(*key));
        if (std::find(names.begin(), names.end(), name) != names.end())
            return *content;
    }
    return {};
}

std::string Resolved(std::string_view base, std::string_view reference)
{
    if (TrimControls(reference).empty())
        return {};
    return ResolveWebAddress(base, reference).value_or(std::string());
}

std::string PosterOf(std::string_view page)
{
    for (auto video = FindStartTag(page, "video"); video; video = FindStartTag(page, "video", video->end))
        if (std::optional<std::string> poster = video->Attribute("poster"); poster && !poster->empty())
            return *poster;
    return {};
}

bool IsLanguageTag(std::string_view tag)
{
    return !tag.empty() && tag.size() <= 35 && std::all_of(tag.begin(), tag.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

} // namespace

PageFacts ReadPageFacts(std::string_view pageUrl, std::string_view page)
{
    const std::string base = PageBaseAddress(pageUrl, page);
    PageFacts facts;
    facts.title = PageTitle(page);
    std::string thumbnail;
    for (const JsonLdVideo &video : JsonLdOfPage(page, MaxJsonLdVideos).videos) {
        if (facts.description.empty())
            facts.description = video.description;
        if (facts.date.empty())
            facts.date = video.uploadDate;
        if (thumbnail.empty())
            thumbnail = Resolved(base, video.thumbnailUrl);
    }
    if (facts.description.empty())
        facts.description = MetaContent(page, {"og:description", "description", "twitter:description"});
    if (facts.date.empty())
        facts.date = MetaContent(page, {"article:published_time", "og:video:release_date", "date"});
    facts.coverUrl = !thumbnail.empty() ? thumbnail : Resolved(base, PosterOf(page));
    if (facts.coverUrl.empty())
        facts.coverUrl = Resolved(base, MetaContent(page, {"og:image", "og:image:secure_url", "twitter:image"}));
    facts.site = MetaContent(page, {"og:site_name"});
    facts.pageUrl = pageUrl;
    facts.subtitles = PageSubtitleTracks(pageUrl, page);
    return facts;
}

std::vector<SubtitleTrack> PageSubtitleTracks(std::string_view pageUrl, std::string_view page)
{
    const std::string base = PageBaseAddress(pageUrl, page);
    std::vector<SubtitleTrack> tracks;
    for (auto track = FindStartTag(page, "track"); track && tracks.size() < MaxTracks;
         track = FindStartTag(page, "track", track->end)) {
        const std::string kind = AsciiLower(TrimControls(track->Attribute("kind").value_or("subtitles")));
        if (kind != "subtitles" && kind != "captions")
            continue;
        SubtitleTrack found;
        found.uri = Resolved(base, track->Attribute("src").value_or(std::string()));
        if (found.uri.empty())
            continue;
        const std::string language = std::string(TrimControls(track->Attribute("srclang").value_or(std::string())));
        if (IsLanguageTag(language))
            found.language = language;
        found.name = track->Attribute("label").value_or(std::string());
        found.isDefault = track->Attribute("default").has_value();
        found.format = EndsWithNoCase(WebAddressPath(found.uri), ".ttml") || EndsWithNoCase(WebAddressPath(found.uri), ".dfxp")
            ? SubtitleTrack::Format::Ttml
            : SubtitleTrack::Format::WebVtt;
        tracks.push_back(std::move(found));
    }
    return tracks;
}
