#include "core/VisitorCookie.h"

#include "core/AsciiText.h"

#include <algorithm>

namespace {

constexpr std::string_view VisitorCookieName = "VISITOR_INFO1_LIVE";

// The value goes out in a request header: a control byte could end that header.
bool IsHeaderSafe(std::string_view value)
{
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto code = static_cast<unsigned char>(c);
        return code < 32 || code == 127;
    });
}

// The value of the first cookie called exactly name; empty when there is none.
std::string_view CookieValue(std::string_view cookieText, std::string_view name)
{
    while (!cookieText.empty()) {
        const auto end = cookieText.find(';');
        const std::string_view cookie = cookieText.substr(0, end);
        cookieText = end == std::string_view::npos ? std::string_view() : cookieText.substr(end + 1);
        const auto equals = cookie.find('=');
        if (equals != std::string_view::npos && TrimControls(cookie.substr(0, equals)) == name)
            return TrimControls(cookie.substr(equals + 1));
    }
    return {};
}

} // namespace

std::string CaptureVisitorCookie(std::string_view cookieText)
{
    const std::string_view value = CookieValue(cookieText, VisitorCookieName);
    if (value.empty() || !IsHeaderSafe(value))
        return {};
    return std::string(VisitorCookieName) + "=" + std::string(value) + ";";
}
