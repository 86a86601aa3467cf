#pragma once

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

// The path of an http(s) address, still percent-encoded; empty when it is none.
std::string WebAddressPath(std::string_view url);

// The last segment of an address's path (after its last '/'), percent escapes decoded.
std::string LastPathSegment(std::string_view url);

// Percent escapes decoded (an incomplete escape stays as it is).
std::string PercentDecoded(std::string_view text);

// Every byte but the letters, digits and "-._~" percent-encoded.
std::string PercentEncoded(std::string_view text);
