/*
 * Reads an answer's header lines to tell whether it is itself a media file, playlist or manifest,
 * and which file name it offers. The media, HLS and DASH checks share one gate that passes a
 * Content-Type on only for a 2xx status, so an error page never counts as media. Header values
 * come back as views into the caller's lines, which must outlive them; file names come back as
 * strings of their own.
 */
#include "core/MediaAnswer.h"

#include "core/AsciiText.h"
#include "core/DashManifest.h"
#include "core/HlsPlaylist.h"
#include "core/WebAddress.h"

#include <optional>

namespace {

constexpr auto npos = std::string_view::npos;

// The parameter's value in a header value of "type; name=value; ..." form; quotes and
// their backslash escapes undone.
std::optional<std::string> Parameter(std::string_view header, std::string_view name)
{
    std::size_t pos = header.find(';');
    while (pos != npos) {
        std::string_view rest = TrimControls(header.substr(pos + 1));
        const auto equals = rest.find('=');
        const auto semicolon = rest.find(';');
        // An equals sign beyond the next semicolon belongs to a later parameter: in "attachment;
        // inline; filename=a" the word "inline" is passed over.
        if (equals != npos && (semicolon == npos || equals < semicolon)
            && EqualsNoCase(TrimControls(rest.substr(0, equals)), name)) {
            const std::string_view value = TrimControls(rest.substr(equals + 1));
            // An unquoted value ends at the next semicolon. An empty one is returned as an empty
            // string, which differs from a parameter that is not there.
            if (value.empty() || value.front() != '"')
                return std::string(TrimControls(value.substr(0, value.find(';'))));
            std::string unquoted;
            // Starts after the opening quote. A backslash takes the next character as it is, so an
            // escaped quote does not end the value; without a closing quote the value runs to the
            // header's end.
            for (std::size_t i = 1; i < value.size() && value[i] != '"'; ++i)
                unquoted += value[i] == '\\' && i + 1 < value.size() ? value[++i] : value[i];
            return unquoted;
        }
        const auto next = header.substr(pos + 1).find(';');
        pos = next == npos ? npos : pos + 1 + next;
    }
    return std::nullopt;
}

// "UTF-8''Clip%20one.mp4": charset, language, then the percent-encoded name.
std::string ExtendedValue(std::string_view value)
{
    const auto quote = value.find('\'');
    const auto secondQuote = quote == npos ? npos : value.find('\'', quote + 1);
    // Without both quote marks the result is empty, which makes OfferedFileName fall back to the
    // plain "filename".
    return secondQuote == npos ? std::string() : PercentDecoded(value.substr(secondQuote + 1));
}

// The Content-Type of a successful (2xx) answer; nothing for any other answer.
std::optional<std::string_view> SuccessfulAnswerType(const std::vector<std::string> &headerLines)
{
    const int status = StatusCodeOf(headerLines);
    // A missing or malformed status line reads as 0 and is turned away here too.
    if (status < 200 || status >= 300)
        return std::nullopt;
    return HeaderValue(headerLines, "Content-Type");
}

std::string WithoutFolder(std::string_view name)
{
    // Either kind of slash separates folders: "a/b\c.mp4" gives "c.mp4", and a name ending in a
    // separator gives an empty one.
    const auto separator = name.find_last_of("/\\");
    return std::string(separator == npos ? name : name.substr(separator + 1));
}

} // namespace

std::optional<std::string_view> HeaderValue(const std::vector<std::string> &headerLines, std::string_view name)
{
    for (std::size_t i = 1; i < headerLines.size(); ++i) {
        const std::string_view line = headerLines[i];
        const auto colon = line.find(':');
        if (colon != npos && EqualsNoCase(TrimControls(line.substr(0, colon)), name))
            return TrimControls(line.substr(colon + 1));
    }
    return std::nullopt;
}

int StatusCodeOf(const std::vector<std::string> &headerLines)
{
    if (headerLines.empty())
        return 0;
    // "HTTP/1.1 200 OK"
    const std::string_view line = headerLines.front();
    const auto blank = line.find(' ');
    // Three characters must follow the blank: "HTTP/1.1 200" has its blank at 8 and 12 characters,
    // just enough.
    if (blank == npos || line.size() < blank + 4)
        return 0;
    int code = 0;
    for (const char c : line.substr(blank + 1, 3)) {
        if (c < '0' || c > '9')
            return 0;
        code = code * 10 + (c - '0');
    }
    return code;
}

bool IsMediaType(std::string_view type)
{
    type = TrimControls(type);
    return StartsWithNoCase(type, "video/") || StartsWithNoCase(type, "audio/") || IsHlsContentType(type)
        || IsDashContentType(type);
}

bool IsMediaAnswer(const std::vector<std::string> &headerLines)
{
    const std::optional<std::string_view> type = SuccessfulAnswerType(headerLines);
    return type && IsMediaType(*type);
}

bool IsHlsAnswer(const std::vector<std::string> &headerLines)
{
    const std::optional<std::string_view> type = SuccessfulAnswerType(headerLines);
    return type && IsHlsContentType(*type);
}

bool IsDashAnswer(const std::vector<std::string> &headerLines)
{
    const std::optional<std::string_view> type = SuccessfulAnswerType(headerLines);
    return type && IsDashContentType(*type);
}

std::string OfferedFileName(const std::vector<std::string> &headerLines)
{
    const std::optional<std::string_view> disposition = HeaderValue(headerLines, "Content-Disposition");
    if (!disposition)
        return {};
    if (const std::optional<std::string> extended = Parameter(*disposition, "filename*")) {
        if (std::string name = WithoutFolder(ExtendedValue(*extended)); !name.empty())
            return name;
    }
    return WithoutFolder(Parameter(*disposition, "filename").value_or(std::string()));
}
