#pragma once

#include <optional>
#include <string>
#include <string_view>

// Links of the program's own scheme, which the desktop hands over when a page opens one:
// "quillmark:https://…" or "quillmark://save?url=<percent-encoded address>". Any page can
// open such a link, so what one names is added only once the user agrees.

// Whether the text is such a link (its scheme, in any case), whatever it names.
bool IsSchemeLink(std::string_view text);

// The http(s) address the link names; nothing when the text is no such link or names
// no web address.
std::optional<std::string> SchemeLinkAddress(std::string_view text);
