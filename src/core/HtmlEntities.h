#pragma once

#include <string>
#include <string_view>

// Character references of HTML text decoded: named ones ("&amp;", "&eacute;", ...) and
// numeric ones ("&#233;", "&#xE9;"), each written as UTF-8. A reference must end in
// ';'; an unknown name stays as it is, and a number that names no character becomes
// U+FFFD.
std::string DecodeHtmlEntities(std::string_view text);
