#pragma once

#include <string>
#include <string_view>

// The ISO 639-2 (bibliographic) code MP4 and Matroska take for a language tag or locale
// ("de-AT", "de_DE.UTF-8" -> "ger"; "deu" -> "ger"; "eng" stays); empty when the tag's
// language is none of the common ones known here.
std::string ContainerLanguage(std::string_view tag);
