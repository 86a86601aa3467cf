#pragma once

#include <string>
#include <string_view>

// The absolute address a reference found in a document stands for, resolved against
// the document's own absolute address (RFC 3986, section 5.2). Dot segments are
// removed, the fragment is dropped and blanks around the reference are ignored.
// A base without a scheme leaves the reference as it is.
std::string ResolveUrl(std::string_view base, std::string_view reference);
