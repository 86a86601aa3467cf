/*
 * Turns an RSS or Atom feed into entries of a video list. ReadFeedList parses the text and reports
 * a parse fault to the builder; otherwise FeedReader walks the items and hands each one to the
 * builder until the builder declines. An item that offers media gets the address of its chosen
 * rendition, and one without gets its page link. IsFeedText is a cheaper test on the first
 * element's name that needs no parsing.
 */
#include "core/FeedVideoList.h"

#include "core/AsciiText.h"
#include "core/MediaAnswer.h"
#include "core/QualityChoice.h"
#include "core/VideoListBuilder.h"
#include "core/XmlDocument.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr auto npos = std::string_view::npos;
constexpr std::string_view AtomNamespace = "http://www.w3.org/2005/Atom";
constexpr std::string_view MediaRssNamespace = "http://search.yahoo.com/mrss/";
constexpr std::string_view DublinCoreNamespace = "http://purl.org/dc/elements/1.1/";

// One rendition an item offers.
struct Rendition
{
    std::string url;
    QualityCandidate quality;
};

// Keeps only a reference to the document, which must outlive the reader, and the quality wanted
// for each item.
class FeedReader final
{
public:
    FeedReader(const XmlDocument &document, int quality)
        : m_document(document)
        , m_quality(quality)
    {
    }

    void Read(VideoListBuilder &builder)
    {
        // Relies on the document having a root; ReadFeedList gets here only when parsing reported
        // no fault.
        const XmlElement &root = *m_document.Root();
        if (root.name == "feed" && root.nameSpace == AtomNamespace) {
            builder.SetTitle(Text(root, "title"));
            // A false from Add ends the reading, and the remaining entries are not even built.
            for (const XmlElement *entry : m_document.Children(root, "entry"))
                if (!builder.Add(AtomItem(*entry)))
                    return;
            return;
        }
        // RSS is recognised only by a root without a namespace that has a channel; everything else
        // that is not Atom ends as unreadable.
        const XmlElement *channel = root.name == "rss" && root.nameSpace.empty() ? m_document.Child(root, "channel") : nullptr;
        if (!channel) {
            builder.Fail(FeedUnreadable);
            return;
        }
        builder.SetTitle(Text(*channel, "title"));
        for (const XmlElement *item : m_document.Children(*channel, "item"))
            if (!builder.Add(RssItem(*item)))
                return;
    }

private:
    VideoListItem RssItem(const XmlElement &item) const
    {
        VideoListItem found;
        std::vector<Rendition> renditions;
        // Enclosures and Media RSS entries go into one list, so the best is chosen across both
        // kinds.
        for (const XmlElement *enclosure : m_document.Children(item, "enclosure"))
            Offer(renditions, *enclosure, "url");
        MediaRenditions(item, renditions);
        // Tells whether the address is a media file or a page; both follow from the same list and
        // must stay in step.
        found.media = !renditions.empty();
        found.address = found.media ? Best(renditions) : Text(item, "link");
        found.title = Text(item, "title");
        // The item's own title wins, and the Media RSS title only fills a gap. The date below has
        // a fallback of the same kind.
        if (found.title.empty())
            found.title = MediaTitle(item);
        found.date = Text(item, "pubDate");
        if (found.date.empty())
            found.date = TextIn(item, DublinCoreNamespace, "date");
        found.identity = Text(item, "guid");
        return found;
    }

    VideoListItem AtomItem(const XmlElement &entry) const
    {
        VideoListItem found;
        std::vector<Rendition> renditions;
        std::string page;
        for (const XmlElement *link : m_document.Children(entry, "link")) {
            // A link without a rel counts as "alternate", the page itself.
            const std::string rel = m_document.Attribute(*link, "rel").value_or("alternate");
            // All enclosures are offered as renditions, but only the first alternate link with an
            // address becomes the page. Links with other rel values are passed over.
            if (rel == "enclosure")
                Offer(renditions, *link, "href");
            else if (rel == "alternate" && page.empty())
                page = m_document.Attribute(*link, "href").value_or(std::string());
        }
        MediaRenditions(entry, renditions);
        found.media = !renditions.empty();
        found.address = found.media ? Best(renditions) : page;
        found.title = Text(entry, "title");
        if (found.title.empty())
            found.title = MediaTitle(entry);
        found.date = Text(entry, "published");
        if (found.date.empty())
            found.date = Text(entry, "updated");
        found.identity = Text(entry, "id");
        return found;
    }

    // media:content of the item and of its media:groups.
    void MediaRenditions(const XmlElement &item, std::vector<Rendition> &renditions) const
    {
        for (const XmlElement *content : m_document.ChildrenIn(item, MediaRssNamespace, "content"))
            Offer(renditions, *content, "url");
        for (const XmlElement *group : m_document.ChildrenIn(item, MediaRssNamespace, "group"))
            for (const XmlElement *content : m_document.ChildrenIn(*group, MediaRssNamespace, "content"))
                Offer(renditions, *content, "url");
    }

    // The item's direct title goes first, then the first group title that is not empty.
    std::string MediaTitle(const XmlElement &item) const
    {
        std::string title = TextIn(item, MediaRssNamespace, "title");
        for (const XmlElement *group : m_document.ChildrenIn(item, MediaRssNamespace, "group"))
            if (title.empty())
                title = TextIn(*group, MediaRssNamespace, "title");
        return title;
    }

    // A rendition counts unless it declares itself something other than video or audio
    // (a picture, a player page).
    void Offer(std::vector<Rendition> &renditions, const XmlElement &element, std::string_view urlAttribute) const
    {
        const std::optional<std::string> url = m_document.Attribute(element, urlAttribute);
        // An element without a usable address is dropped here, so each rendition has one.
        if (!url || TrimControls(*url).empty())
            return;
        const std::optional<std::string> type = m_document.Attribute(element, "type");
        const std::optional<std::string> medium = m_document.Attribute(element, "medium");
        // Silence is accepted: an element with neither type nor medium counts as media. If both
        // are given, both must fit.
        if ((type && !IsMediaType(*type)) || (medium && *medium != "video" && *medium != "audio"))
            return;
        Rendition rendition{*url, {}};
        rendition.quality.height = static_cast<int>(Number(element, "height"));
        // A bitrate of "2500" becomes 2500000; a missing one becomes 0.
        rendition.quality.bandwidth = Number(element, "bitrate") * 1000; // kilobits a second
        renditions.push_back(std::move(rendition));
    }

    // The list must not be empty, since an element is always read from it; both callers test that
    // first.
    std::string Best(const std::vector<Rendition> &renditions) const
    {
        std::vector<QualityCandidate> qualities;
        // Keeps the order of the renditions, so the index chosen among the qualities also fits the
        // renditions. When no choice is made, the first one is taken.
        for (const Rendition &rendition : renditions)
            qualities.push_back(rendition.quality);
        return renditions[ChooseQuality(qualities, m_quality).value_or(0)].url;
    }

    // A whole-number attribute, 0 when missing, unreadable or beyond any real picture.
    std::uint64_t Number(const XmlElement &element, std::string_view name) const
    {
        const std::optional<std::uint64_t> value = ParseUnsigned(TrimControls(m_document.Attribute(element, name).value_or("")));
        // The limit also keeps the height within an int and the bitrate times 1000 far from
        // overflowing.
        return value && *value <= 1000000 ? *value : 0;
    }

    // A missing child and an empty one look the same to callers, which is what their fallbacks
    // test for.
    std::string Text(const XmlElement &parent, std::string_view name) const
    {
        const XmlElement *child = m_document.Child(parent, name);
        return child ? m_document.Text(*child) : std::string();
    }

    std::string TextIn(const XmlElement &parent, std::string_view nameSpace, std::string_view name) const
    {
        const std::vector<const XmlElement *> children = m_document.ChildrenIn(parent, nameSpace, name);
        // Only the first matching child counts, even if it is empty and a later one is not.
        return children.empty() ? std::string() : m_document.Text(*children.front());
    }

    const XmlDocument &m_document;
    int m_quality;
};

// The name of the first element: after any XML declaration, comments, processing
// instructions and document type.
std::string_view FirstElementName(std::string_view text)
{
    std::size_t at = text.find('<');
    // Each round skips one declaration, comment or document type and moves to the next "<"; an
    // unclosed one ends the search without a name.
    while (at != npos && at + 1 < text.size() && (text[at + 1] == '?' || text[at + 1] == '!')) {
        // A comment may contain ">", so it has to be skipped up to its own end mark.
        const bool comment = text.substr(at, 4) == "<!--";
        const std::size_t end = comment ? text.find("-->", at) : text.find('>', at);
        at = end == npos ? npos : text.find('<', end);
    }
    if (at == npos)
        return {};
    // The slash ends the name as well, so "<rss/>" gives "rss".
    const std::size_t end = text.find_first_of(" \t\r\n/>", at + 1);
    return text.substr(at + 1, end == npos ? npos : end - at - 1);
}

} // namespace

bool IsFeedText(std::string_view text)
{
    const std::string_view name = FirstElementName(text);
    // Accepts a prefixed root such as "atom:feed" without looking at its namespace. Text that
    // passes here can still be refused as unreadable by FeedReader.
    return name == "rss" || name == "feed" || name.ends_with(":feed");
}

void ReadFeedList(std::string_view text, int quality, VideoListBuilder &builder)
{
    const XmlDocument document(text);
    // Must come before the reader is used, which takes the root for granted. Excessive size is
    // reported apart from other faults.
    if (document.Fault() != XmlFault::None) {
        builder.Fail(document.Fault() == XmlFault::TooLarge ? FeedTooLarge : FeedUnreadable);
        return;
    }
    FeedReader(document, quality).Read(builder);
}
