#pragma once

#include "core/CurlUrl.h"

#include <optional>
#include <string>
#include <string_view>

// Absolute http(s) addresses as libcurl reads them, so an address is judged the way the
// request that follows will read it.

// Whether the text is an absolute http:// or https:// address with a host.
bool IsWebAddress(std::string_view text);

// A reference from a page (an attribute value, already entity-decoded) resolved against
// an absolute base address; nothing unless the result is an http(s) address. Blanks at
// the ends go and line breaks and tabs inside are dropped, as browsers do; other blanks
// are percent-encoded.
std::optional<std::string> ResolveWebAddress(std::string_view base, std::string_view reference);

// References resolved as ResolveWebAddress does, against one base read once: for the
// many segments of a playlist or manifest.
class WebAddressResolver final
{
public:
    explicit WebAddressResolver(std::string_view base);

    std::optional<std::string> Resolve(std::string_view reference) const;

private:
    CurlUrl m_base;          // empty when the base is no web address
    std::string m_directory; // the base's path up to its last '/', which relative paths join
};

// The path of an http(s) address, still percent-encoded; empty when it is none.
std::string WebAddressPath(std::string_view url);

// The query of an http(s) address (without '?'), still percent-encoded; empty when it
// has none or is none.
std::string WebAddressQuery(std::string_view url);

// The last segment of an address's path (after its last '/'), percent escapes decoded.
std::string LastPathSegment(std::string_view url);

// Percent escapes decoded (an incomplete escape stays as it is).
std::string PercentDecoded(std::string_view text);

// Every byte but the letters, digits and "-._~" percent-encoded.
std::string PercentEncoded(std::string_view text);
