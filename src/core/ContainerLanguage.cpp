#include "core/ContainerLanguage.h"

#include "core/AsciiText.h"

#include <array>

namespace {

struct Language
{
    std::string_view twoLetters;
    std::string_view bibliographic;
    std::string_view terminology; // where it differs
};

constexpr std::array<Language, 40> Languages{{
    {"ar", "ara", ""}, {"bg", "bul", ""}, {"ca", "cat", ""}, {"cs", "cze", "ces"}, {"da", "dan", ""},
    {"de", "ger", "deu"}, {"el", "gre", "ell"}, {"en", "eng", ""}, {"es", "spa", ""}, {"et", "est", ""},
    {"fa", "per", "fas"}, {"fi", "fin", ""}, {"fr", "fre", "fra"}, {"he", "heb", ""}, {"hi", "hin", ""},
    {"hr", "hrv", ""}, {"hu", "hun", ""}, {"id", "ind", ""}, {"is", "ice", "isl"}, {"it", "ita", ""},
    {"ja", "jpn", ""}, {"ko", "kor", ""}, {"lt", "lit", ""}, {"lv", "lav", ""}, {"nb", "nob", ""},
    {"nl", "dut", "nld"}, {"no", "nor", ""}, {"pl", "pol", ""}, {"pt", "por", ""}, {"ro", "rum", "ron"},
    {"ru", "rus", ""}, {"sk", "slo", "slk"}, {"sl", "slv", ""}, {"sr", "srp", ""}, {"sv", "swe", ""},
    {"th", "tha", ""}, {"tr", "tur", ""}, {"uk", "ukr", ""}, {"vi", "vie", ""}, {"zh", "chi", "zho"},
}};

} // namespace

std::string ContainerLanguage(std::string_view tag)
{
    const std::string primary = AsciiLower(TrimControls(tag.substr(0, tag.find_first_of("-_.@"))));
    for (const Language &language : Languages)
        if (primary == language.twoLetters || primary == language.bibliographic
            || (!language.terminology.empty() && primary == language.terminology))
            return std::string(language.bibliographic);
    return {};
}
