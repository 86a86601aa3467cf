/*
 * Finds a free name by trying numbered variants against the caller's check, and compares paths by
 * the platform's case rule. The search has no upper limit: it ends only when the check reports a
 * name as not taken.
 */
#include "core/FreeName.h"

#include "core/AsciiText.h"
#include "core/Utf8Text.h"

#include <algorithm>

std::string FreeName(std::string_view name, const std::function<bool(const std::string &)> &taken, std::size_t maxBytes)
{
    std::string candidate(name);
    if (!taken(candidate))
        return candidate;
    const std::size_t dot = name.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    const std::string_view stem = name.substr(0, name.size() - extension.size());
    for (unsigned number = 2;; ++number) {
        const std::string counter = " (" + std::to_string(number) + ")";
        // An extension that leaves no room for the counter is cut like the rest.
        const bool keepsExtension = counter.size() + extension.size() <= maxBytes;
        const std::string_view base = keepsExtension ? stem : name;
        // The inner min stops the unsigned subtraction from wrapping when the counter alone
        // exceeds maxBytes. With "clip.mp4" and maxBytes 10, " (2)" and ".mp4" leave room for 2
        // bytes, giving "cl (2).mp4".
        const std::size_t room = maxBytes - std::min(maxBytes, counter.size() + (keepsExtension ? extension.size() : 0));
        candidate = std::string(CutUtf8(base, room)) + counter + std::string(keepsExtension ? extension : std::string_view());
        if (!taken(candidate))
            return candidate;
    }
}

bool SameFilePath(std::string_view a, std::string_view b)
{
#if defined(_WIN32) || defined(__APPLE__)
    return EqualsNoCase(a, b);
#else
    return a == b;
#endif
}
