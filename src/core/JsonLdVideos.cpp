/*
 * Collects videos and list entries from JSON-LD in one pass over the text, without building a
 * tree. Open objects and lists have frames on a stack; strings and heights are stored with the
 * object they belong to, and what that object amounts to is settled when it closes, because its
 * "@type" may come after its other keys. A closing object may add to the results, to the ListItem
 * around it, or to the list that holds it. For a whole page, the JSON-LD script blocks are walked
 * one by one and their results joined under shared limits.
 */
#include "core/JsonLdVideos.h"

#include "core/AsciiText.h"
#include "core/HtmlTags.h"
#include "core/Utf8Text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>

namespace {

constexpr auto npos = std::string_view::npos;
// Objects and lists nested deeper than this are read over without being looked at.
constexpr std::size_t MaxDepth = 64;

struct Frame
{
    bool object = false;
    bool expectKey = false; // object: the next string is a key
    std::string key;        // object: the key whose value comes next; list: its owner's key
    bool video = false;
    bool itemList = false;
    bool listItem = false;
    // Position of the opening bracket, by which Found() puts the videos back in text order.
    std::size_t begin = 0;
    JsonLdVideo fields;
    std::string url;
    std::string id;
    std::string date;
    JsonLdListItem item;                 // ListItem: what its "item" says
    std::vector<JsonLdListItem> entries; // ItemList: its ListItems so far
};

// "VideoObject", "schema:VideoObject", "https://schema.org/VideoObject"
bool IsSchemaType(std::string_view type, std::string_view name)
{
    // "MyVideoObject" ends in the name too, but the 'y' before it is neither '/' nor ':', so it is
    // refused.
    if (type.size() < name.size() || type.substr(type.size() - name.size()) != name)
        return false;
    return type.size() == name.size() || type[type.size() - name.size() - 1] == '/'
        || type[type.size() - name.size() - 1] == ':';
}

// What follows the number is ignored, so "720p" gives 720. Zero, a negative number, one too large
// for int, or a text that starts otherwise gives nothing.
std::optional<int> LeadingNumber(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() || value <= 0)
        return std::nullopt;
    return value;
}

std::optional<std::uint32_t> HexQuad(std::string_view text, std::size_t at)
{
    std::uint32_t value = 0;
    if (at + 4 > text.size())
        return std::nullopt;
    // Parsing stops quietly at the first character that is no hex digit, so the end is checked
    // too: "12G4" would otherwise pass as 0x12.
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + at + 4, value, 16);
    if (error != std::errc() || end != text.data() + at + 4)
        return std::nullopt;
    return value;
}

// Reads the string whose opening quote is at pos; returns the position after its closing
// quote, or npos when the text ends first.
std::size_t ReadString(std::string_view json, std::size_t pos, std::string &out)
{
    out.clear();
    ++pos;
    for (;;) {
        const auto stop = json.find_first_of("\"\\", pos);
        if (stop == npos)
            return npos;
        out.append(json.substr(pos, stop - pos));
        if (json[stop] == '"')
            return stop + 1;
        if (stop + 1 >= json.size())
            return npos;
        const char escaped = json[stop + 1];
        pos = stop + 2;
        switch (escaped) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            std::optional<std::uint32_t> unit = HexQuad(json, pos);
            // Without four hex digits only the backslash and the 'u' are dropped; what follows is
            // read as ordinary text.
            if (!unit)
                break;
            pos += 4;
            std::uint32_t c = *unit;
            const bool highSurrogate = c >= 0xD800 && c <= 0xDBFF;
            if (highSurrogate && json.substr(pos, 2) == "\\u") {
                const std::optional<std::uint32_t> low = HexQuad(json, pos + 2);
                if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                    // For D83D and DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    c = 0x10000 + ((c - 0xD800) << 10) + (*low - 0xDC00);
                    pos += 6;
                }
            }
            // A surrogate left without its partner has no UTF-8 form. An escape after it that did
            // not fit has not been consumed, and is read on its own next.
            AppendUtf8(out, static_cast<char32_t>((c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c));
            break;
        }
        default: out += escaped; break; // '"', '\\', '/' and anything unknown
        }
    }
}

class Walker
{
public:
    Walker(std::size_t maxVideos, std::size_t maxListItems)
        : m_maxVideos(maxVideos)
        , m_maxListItems(maxListItems)
    {
    }

    JsonLdContent Walk(std::string_view json)
    {
        std::size_t pos = 0;
        while (pos < json.size()) {
            const char c = json[pos];
            switch (c) {
            case '{':
            case '[':
                Open(c == '{', pos);
                ++pos;
                break;
            case '}':
            case ']':
                Close();
                ++pos;
                break;
            case ',':
                if (Top() && Top()->object)
                    Top()->expectKey = true;
                ++pos;
                break;
            case ':':
                if (Top() && Top()->object)
                    Top()->expectKey = false;
                ++pos;
                break;
            case '"':
                pos = ReadString(json, pos, m_text);
                // The text broke off inside a string: objects already closed still count, those
                // still open are dropped.
                if (pos == npos)
                    return Found();
                TakeString();
                break;
            default:
                pos = TakeScalar(json, pos);
                break;
            }
        }
        return Found();
    }

private:
    // Null inside brackets that are being skipped, so values there are ignored. The pointer holds
    // only until Open() or Close() changes the stack.
    Frame *Top() { return m_skipped == 0 && !m_frames.empty() ? &m_frames.back() : nullptr; }

    void Open(bool object, std::size_t pos)
    {
        // Once one bracket is skipped, those inside it are counted too, so that Close() pairs them
        // off before it pops a real frame.
        if (m_skipped > 0 || m_frames.size() >= MaxDepth) {
            ++m_skipped;
            return;
        }
        Frame frame;
        frame.object = object;
        frame.expectKey = object;
        frame.begin = pos;
        if (!m_frames.empty() && !object)
            frame.key = m_frames.back().key; // a list of values for its owner's key
        m_frames.push_back(std::move(frame));
    }

    void Close()
    {
        if (m_skipped > 0) {
            --m_skipped;
            return;
        }
        if (m_frames.empty())
            return;
        // Popped first, so that Top() and Owner() below mean what surrounds the closed object.
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        if (!frame.object)
            return;
        // A video without a contentUrl is neither kept nor counted. The cut is flagged only when
        // one more arrives than fits, not when the limit is just reached.
        const bool hasFile = frame.video && !frame.fields.contentUrl.empty();
        if (hasFile && m_found.size() >= m_maxVideos)
            m_content.videosCut = true;
        else if (hasFile)
            m_found.emplace_back(frame.begin, frame.fields);
        if (frame.itemList) {
            if (m_content.listName.empty())
                m_content.listName = frame.fields.name;
            for (JsonLdListItem &entry : frame.entries)
                m_content.listItems.push_back(std::move(entry));
            // The entries move from held to taken, so their sum, which TakeListItem() checks
            // against the limit, stays the same.
            m_listItemsHeld -= frame.entries.size();
            m_listItemsTaken += frame.entries.size();
        } else {
            // Entries of an object that turned out to be no ItemList are dropped and give their
            // room back.
            m_listItemsHeld -= frame.entries.size(); // a BreadcrumbList's, or no list's
        }
        Frame *owner = Owner();
        if (!owner)
            return;
        if (Top()->object && Top()->key == "item") {
            // The thing a ListItem names, given as an object.
            JsonLdListItem &item = owner->item;
            // The address in "url" is preferred to "@id", as "datePublished" is to "uploadDate"
            // below.
            item.url = !frame.url.empty() ? frame.url : frame.id;
            item.name = frame.fields.name;
            item.date = frame.date.empty() ? frame.fields.uploadDate : frame.date;
            // Moving is fine here: m_found received a copy, and the name and date were read before
            // this.
            if (hasFile)
                item.video = std::move(frame.fields);
        } else if (frame.listItem && Top()->key == "itemListElement") {
            // The key matches for a single object and for one in a list, because a list carries
            // its owner's key.
            TakeListItem(*owner, frame);
        }
    }

    void TakeListItem(Frame &list, Frame &frame)
    {
        JsonLdListItem entry = std::move(frame.item);
        // The ListItem's own url and name win over those of the thing it names.
        if (!frame.url.empty())
            entry.url = std::move(frame.url);
        if (!frame.fields.name.empty())
            entry.name = std::move(frame.fields.name);
        // An entry that leads nowhere is dropped before the limit is checked, so it neither takes
        // room nor flags a cut.
        if (entry.url.empty() && !entry.video)
            return;
        if (m_listItemsHeld + m_listItemsTaken >= m_maxListItems) {
            m_content.listItemsCut = true;
            return;
        }
        ++m_listItemsHeld;
        list.entries.push_back(std::move(entry));
    }

    // The object a value belongs to: the top frame, or the object owning the top list.
    Frame *Owner()
    {
        Frame *top = Top();
        if (!top || top->object)
            return top;
        // A list directly inside another list has no owner, so its values are ignored.
        return m_frames.size() >= 2 && m_frames[m_frames.size() - 2].object ? &m_frames[m_frames.size() - 2] : nullptr;
    }

    void TakeString()
    {
        Frame *top = Top();
        if (!top)
            return;
        // expectKey is set by '{' and ',' and cleared by the key itself, which is how a key is
        // told from a string value.
        if (top->object && top->expectKey) {
            top->key = m_text;
            top->expectKey = false;
            return;
        }
        Frame *owner = Owner();
        if (!owner)
            return;
        const std::string &key = top->key;
        if (key == "@type") {
            // The flags only ever turn on, so a list of types can mark one object as several
            // things.
            owner->video = owner->video || IsSchemaType(m_text, "VideoObject");
            owner->itemList = owner->itemList || IsSchemaType(m_text, "ItemList");
            owner->listItem = owner->listItem || IsSchemaType(m_text, "ListItem");
        } else if (key == "thumbnailUrl")
            SetOnce(owner->fields.thumbnailUrl);
        else if (!top->object)
            return; // only "@type" and "thumbnailUrl" take a list
        else if (EqualsNoCase(key, "contentUrl"))
            SetOnce(owner->fields.contentUrl);
        else if (EqualsNoCase(key, "encodingFormat"))
            SetOnce(owner->fields.encodingFormat);
        else if (key == "height" && !owner->fields.height)
            owner->fields.height = LeadingNumber(m_text);
        else if (key == "name")
            SetOnce(owner->fields.name);
        else if (key == "uploadDate")
            SetOnce(owner->fields.uploadDate);
        else if (key == "description")
            SetOnce(owner->fields.description);
        else if (key == "datePublished")
            SetOnce(owner->date);
        else if (key == "url")
            SetOnce(owner->url);
        else if (key == "@id")
            SetOnce(owner->id);
        else if (key == "item")
            SetOnce(owner->item.url);
    }

    void SetOnce(std::string &field)
    {
        // The first value that is not empty wins, so a list of thumbnails gives its first one.
        if (field.empty())
            field = m_text;
    }

    std::size_t TakeScalar(std::string_view json, std::size_t pos)
    {
        // Blanks between tokens come here as well as numbers and literals. Searching from pos + 1
        // makes the walk advance by at least one character.
        const auto end = json.find_first_of("{}[],:\"", pos + 1);
        const std::string_view scalar = json.substr(pos, end == npos ? npos : end - pos);
        if (Frame *top = Top(); top && top->object && !top->expectKey && top->key == "height" && !top->fields.height)
            top->fields.height = LeadingNumber(TrimControls(scalar));
        return end == npos ? json.size() : end;
    }

    JsonLdContent Found()
    {
        // Videos were added as they closed, an inner one before the one around it; sorting by
        // start puts the outer one first.
        std::stable_sort(m_found.begin(), m_found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        m_content.videos.reserve(m_found.size());
        for (auto &[begin, video] : m_found)
            m_content.videos.push_back(std::move(video));
        // Moves the content out, so a Walker serves for one Walk() only.
        return std::move(m_content);
    }

    std::size_t m_maxVideos;
    std::size_t m_maxListItems;
    std::vector<Frame> m_frames;
    std::size_t m_skipped = 0;
    std::string m_text;
    std::vector<std::pair<std::size_t, JsonLdVideo>> m_found;
    JsonLdContent m_content;
    std::size_t m_listItemsHeld = 0;  // waiting in open lists
    std::size_t m_listItemsTaken = 0; // of lists that closed
};

} // namespace

std::vector<JsonLdVideo> VideoObjectsIn(std::string_view json)
{
    // With no room for list entries they are all dropped, but videos inside them are still found,
    // as Close() records those separately.
    return Walker(SIZE_MAX, 0).Walk(json).videos;
}

JsonLdContent ReadJsonLd(std::string_view json, std::size_t maxItems)
{
    return Walker(maxItems, maxItems).Walk(json);
}

JsonLdContent JsonLdOfPage(std::string_view page, std::size_t maxItems)
{
    JsonLdContent content;
    // A plain search spares pages without such a block the tag parsing.
    if (!ContainsNoCase(page, "ld+json"))
        return content;
    std::size_t from = 0;
    while (const std::optional<HtmlStartTag> script = FindStartTag(page, "script", from)) {
        const auto close = FindEndTag(page, "script", script->end);
        // A block whose end tag has not arrived is left out whole.
        if (close == npos)
            break;
        if (ContainsNoCase(script->Attribute("type").value_or(std::string()), "ld+json")) {
            // Each block gets the room left: of 50 items with 30 videos held, 20. std::min keeps
            // the subtraction from wrapping, and a block with no room is still walked so that it
            // can report a cut.
            JsonLdContent block = Walker(maxItems - std::min(maxItems, content.videos.size()),
                                         maxItems - std::min(maxItems, content.listItems.size()))
                                      .Walk(page.substr(script->end, close - script->end));
            std::move(block.videos.begin(), block.videos.end(), std::back_inserter(content.videos));
            std::move(block.listItems.begin(), block.listItems.end(), std::back_inserter(content.listItems));
            if (content.listName.empty())
                content.listName = std::move(block.listName);
            content.videosCut = content.videosCut || block.videosCut;
            content.listItemsCut = content.listItemsCut || block.listItemsCut;
        }
        // Resumes at the end tag, which the next search for a start tag passes over.
        from = close;
    }
    return content;
}
