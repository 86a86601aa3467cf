#include "core/JsonLdVideos.h"

#include "core/AsciiText.h"
#include "core/Utf8Text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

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
    std::size_t begin = 0;
    JsonLdVideo fields;
};

bool IsVideoType(std::string_view type)
{
    constexpr std::string_view name = "VideoObject";
    if (type.size() < name.size() || type.substr(type.size() - name.size()) != name)
        return false;
    // "VideoObject", "schema:VideoObject", "https://schema.org/VideoObject"
    return type.size() == name.size() || type[type.size() - name.size() - 1] == '/'
        || type[type.size() - name.size() - 1] == ':';
}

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
            if (!unit)
                break;
            pos += 4;
            std::uint32_t c = *unit;
            const bool highSurrogate = c >= 0xD800 && c <= 0xDBFF;
            if (highSurrogate && json.substr(pos, 2) == "\\u") {
                const std::optional<std::uint32_t> low = HexQuad(json, pos + 2);
                if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (*low - 0xDC00);
                    pos += 6;
                }
            }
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
    std::vector<JsonLdVideo> Walk(std::string_view json)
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
    Frame *Top() { return m_skipped == 0 && !m_frames.empty() ? &m_frames.back() : nullptr; }

    void Open(bool object, std::size_t pos)
    {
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
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        if (frame.object && frame.video && !frame.fields.contentUrl.empty())
            m_found.emplace_back(frame.begin, std::move(frame.fields));
    }

    // The object a value belongs to: the top frame, or the object owning the top list.
    Frame *Owner()
    {
        Frame *top = Top();
        if (!top || top->object)
            return top;
        return m_frames.size() >= 2 && m_frames[m_frames.size() - 2].object ? &m_frames[m_frames.size() - 2] : nullptr;
    }

    void TakeString()
    {
        Frame *top = Top();
        if (!top)
            return;
        if (top->object && top->expectKey) {
            top->key = m_text;
            top->expectKey = false;
            return;
        }
        Frame *owner = Owner();
        if (!owner)
            return;
        const std::string &key = top->key;
        if (key == "@type" && IsVideoType(m_text))
            owner->video = true;
        else if (!top->object)
            return; // only "@type" takes a list
        else if (EqualsNoCase(key, "contentUrl") && owner->fields.contentUrl.empty())
            owner->fields.contentUrl = m_text;
        else if (EqualsNoCase(key, "encodingFormat") && owner->fields.encodingFormat.empty())
            owner->fields.encodingFormat = m_text;
        else if (key == "height" && !owner->fields.height)
            owner->fields.height = LeadingNumber(m_text);
    }

    std::size_t TakeScalar(std::string_view json, std::size_t pos)
    {
        const auto end = json.find_first_of("{}[],:\"", pos + 1);
        const std::string_view scalar = json.substr(pos, end == npos ? npos : end - pos);
        if (Frame *top = Top(); top && top->object && !top->expectKey && top->key == "height" && !top->fields.height)
            top->fields.height = LeadingNumber(TrimControls(scalar));
        return end == npos ? json.size() : end;
    }

    std::vector<JsonLdVideo> Found()
    {
        std::stable_sort(m_found.begin(), m_found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        std::vector<JsonLdVideo> videos;
        videos.reserve(m_found.size());
        for (auto &[begin, video] : m_found)
            videos.push_back(std::move(video));
        return videos;
    }

    std::vector<Frame> m_frames;
    std::size_t m_skipped = 0;
    std::string m_text;
    std::vector<std::pair<std::size_t, JsonLdVideo>> m_found;
};

} // namespace

std::vector<JsonLdVideo> VideoObjectsIn(std::string_view json)
{
    return Walker().Walk(json);
}
