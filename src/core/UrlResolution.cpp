/*
 * Resolves a reference by string work alone, without checking that either address is valid. Both
 * texts are trimmed and split into views, each component is taken from the reference or else from
 * the base, and the chosen ones are joined into a new string. The views point into the caller's
 * text, which must outlive the joining.
 */
#include "core/UrlResolution.h"

#include "core/AsciiText.h"

namespace {

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Length of "scheme:" at the start, 0 when the text has no scheme.
std::size_t SchemeLength(std::string_view url)
{
    if (url.empty() || !IsAsciiLetter(url[0]))
        return 0;
    for (std::size_t i = 1; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':')
            return i + 1;
        // A character no scheme may hold ends the search, so the colon in "a/b:c" does not make
        // "a/b" a scheme.
        if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return 0;
    }
    return 0;
}

// The parts of an address; each keeps its delimiter ("//", "?"), so joining them gives
// the address back.
struct UrlParts
{
    std::string_view scheme;    // "http:"
    std::string_view authority; // "//host:80", empty when absent
    std::string_view path;
    std::string_view query;     // "?a=b", empty when absent
};

UrlParts Split(std::string_view url)
{
    UrlParts parts;
    // The fragment goes first, since it may itself hold "/" or "?" that would be taken for
    // delimiters.
    url = url.substr(0, url.find('#'));
    parts.scheme = url.substr(0, SchemeLength(url));
    url.remove_prefix(parts.scheme.size());
    if (url.starts_with("//")) {
        const std::size_t end = url.find_first_of("/?", 2);
        parts.authority = url.substr(0, end);
        url.remove_prefix(parts.authority.size());
    }
    const std::size_t query = url.find('?');
    parts.path = url.substr(0, query);
    if (query != std::string_view::npos)
        parts.query = url.substr(query);
    return parts;
}

// Removes "." and ".." segments in one pass (RFC 3986, 5.2.4).
std::string RemoveDotSegments(std::string_view path)
{
    std::string output;
    output.reserve(path.size());
    while (!path.empty()) {
        if (path.starts_with("../")) {
            path.remove_prefix(3);
        } else if (path.starts_with("./")) {
            path.remove_prefix(2);
        } else if (path.starts_with("/./")) {
            // Only "/." goes: the second slash stays to open the next segment, so "/./a" becomes
            // "/a".
            path.remove_prefix(2);
        } else if (path == "/.") {
            path = "/";
        } else if (path.starts_with("/../") || path == "/..") {
            // The slash after ".." is kept, and the last segment written is taken back: for
            // "/a/b/../c" the output shrinks from "/a/b" to "/a", then gains "/c". At the root
            // there is nothing to take back, so "/../a" gives "/a".
            path = path.size() == 3 ? std::string_view("/") : path.substr(3);
            const std::size_t slash = output.rfind('/');
            output.erase(slash == std::string::npos ? 0 : slash);
        } else if (path == "." || path == "..") {
            path = {};
        } else {
            // Searching from 1 skips the segment's own leading slash, so each pass moves at least
            // one character and the loop ends.
            const std::size_t next = path.find('/', 1);
            output.append(path.substr(0, next));
            path = next == std::string_view::npos ? std::string_view() : path.substr(next);
        }
    }
    return output;
}

std::string Join(std::string_view scheme, std::string_view authority, std::string_view path, std::string_view query)
{
    std::string url;
    url.reserve(scheme.size() + authority.size() + path.size() + query.size());
    url.append(scheme).append(authority).append(path).append(query);
    return url;
}

} // namespace

std::string ResolveUrl(std::string_view base, std::string_view reference)
{
    reference = TrimControls(reference);
    const UrlParts ref = Split(reference);
    const UrlParts from = Split(TrimControls(base));
    if (!ref.scheme.empty())
        return Join(ref.scheme, ref.authority, RemoveDotSegments(ref.path), ref.query);
    // The trimmed reference is returned whole here, fragment included.
    if (from.scheme.empty())
        return std::string(reference);
    if (!ref.authority.empty())
        return Join(from.scheme, ref.authority, RemoveDotSegments(ref.path), ref.query);
    // An empty reference gives the base without its fragment. A lone "?" counts as a query,
    // because the delimiter is kept, and so replaces the base's.
    if (ref.path.empty())
        return Join(from.scheme, from.authority, from.path, ref.query.empty() ? from.query : ref.query);
    if (ref.path.front() == '/')
        return Join(from.scheme, from.authority, RemoveDotSegments(ref.path), ref.query);

    // A relative path replaces the base's last segment.
    std::string merged;
    if (!from.authority.empty() && from.path.empty()) {
        merged = "/";
    } else {
        // Everything up to the last slash is kept: "/a/b" with "c" gives "/a/c". A base path with
        // no slash contributes nothing.
        const std::size_t slash = from.path.rfind('/');
        if (slash != std::string_view::npos)
            merged = from.path.substr(0, slash + 1);
    }
    merged.append(ref.path);
    return Join(from.scheme, from.authority, RemoveDotSegments(merged), ref.query);
}
