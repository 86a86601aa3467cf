#include "core/ResumeRules.h"

#include "core/AsciiText.h"
#include "core/MediaAnswer.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace {

constexpr int LongestWaitSeconds = 60;

std::optional<std::int64_t> Number(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

} // namespace

bool IsRetryable(int status, bool timedOut)
{
    const bool serverBusy = status == 429 || (status >= 500 && status < 600);
    const bool broke = status > 0 && status < 400;
    return serverBusy || broke || (status == 0 && timedOut);
}

std::optional<ContentRange> ContentRangeOf(const std::vector<std::string> &headerLines)
{
    const std::optional<std::string_view> value = HeaderValue(headerLines, "Content-Range");
    constexpr std::string_view Unit = "bytes ";
    if (!value || !StartsWithNoCase(*value, Unit))
        return std::nullopt;
    const std::string_view bounds = TrimControls(value->substr(Unit.size()));
    const auto dash = bounds.find('-');
    const auto slash = bounds.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash)
        return std::nullopt;
    const std::optional<std::int64_t> first = Number(bounds.substr(0, dash));
    const std::optional<std::int64_t> last = Number(bounds.substr(dash + 1, slash - dash - 1));
    const std::string_view totalText = bounds.substr(slash + 1);
    const std::optional<std::int64_t> total = totalText == "*" ? std::nullopt : Number(totalText);
    if (!first || !last || *last < *first || (totalText != "*" && (!total || *total <= *last)))
        return std::nullopt;
    return ContentRange{*first, *last, total};
}

std::optional<std::int64_t> CompleteLengthOf(const std::vector<std::string> &headerLines)
{
    if (const std::optional<ContentRange> range = ContentRangeOf(headerLines))
        return range->total;
    const std::optional<std::string_view> value = HeaderValue(headerLines, "Content-Range");
    constexpr std::string_view Unsatisfied = "bytes */";
    if (!value || !StartsWithNoCase(*value, Unsatisfied))
        return std::nullopt;
    return Number(TrimControls(value->substr(Unsatisfied.size())));
}

std::optional<std::int64_t> DeclaredLengthOf(const std::vector<std::string> &headerLines)
{
    const std::optional<std::string_view> value = HeaderValue(headerLines, "Content-Length");
    if (!value)
        return std::nullopt;
    return Number(*value);
}

bool HasUnreadableLength(const std::vector<std::string> &headerLines)
{
    return HeaderValue(headerLines, "Content-Length") && !DeclaredLengthOf(headerLines);
}

bool OffersRanges(const std::vector<std::string> &headerLines)
{
    const std::optional<std::string_view> value = HeaderValue(headerLines, "Accept-Ranges");
    return value && EqualsNoCase(*value, "bytes");
}

std::string ValidatorOf(const std::vector<std::string> &headerLines)
{
    // A line break would let the value add headers of its own.
    const auto usable = [](std::string_view text) { return !text.empty() && !HasControlCharacter(text); };
    if (const std::optional<std::string_view> tag = HeaderValue(headerLines, "ETag");
        tag && usable(*tag) && !StartsWithNoCase(*tag, "W/"))
        return std::string(*tag);
    if (const std::optional<std::string_view> date = HeaderValue(headerLines, "Last-Modified"); date && usable(*date))
        return std::string(*date);
    return {};
}

bool IsExpiredAnswer(int status)
{
    return status == 403 || status == 404 || status == 410;
}

int RetryWaitUnits(int retry, const std::vector<std::string> &headerLines, std::int64_t now)
{
    if (const std::optional<std::string_view> asked = HeaderValue(headerLines, "Retry-After")) {
        if (const std::optional<std::int64_t> seconds = Number(*asked))
            return static_cast<int>(std::min<std::int64_t>(*seconds, LongestWaitSeconds));
        if (const std::int64_t date = curl_getdate(std::string(*asked).c_str(), nullptr); date >= 0)
            return static_cast<int>(std::clamp<std::int64_t>(date - now, 0, LongestWaitSeconds));
    }
    return 1 << std::clamp(retry - 1, 0, MaxRetries - 1);
}

std::string RetryNote(int retry)
{
    return "Retrying (" + std::to_string(retry) + " of " + std::to_string(MaxRetries) + ")\xe2\x80\xa6";
}
