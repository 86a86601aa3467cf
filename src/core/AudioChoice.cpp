/*
 * Ranks each sound track by language and stream marks and picks the highest.
 */
#include "core/AudioChoice.h"

#include "core/AsciiText.h"

namespace {

// "de_AT.UTF-8" gives "de"; a tag without a separator is taken whole.
std::string_view PrimarySubtag(std::string_view tag)
{
    return TrimControls(tag.substr(0, tag.find_first_of("-_.@")));
}

int Rank(const AudioCandidate &candidate, std::string_view localeLanguage)
{
    // Language outweighs both marks together, 4 against 2 + 1.
    return (SameLanguage(candidate.language, localeLanguage) ? 4 : 0) + (candidate.preferred ? 2 : 0)
        + (candidate.autoselect ? 1 : 0);
}

} // namespace

std::optional<std::size_t> ChooseAudio(std::span<const AudioCandidate> candidates, std::string_view localeLanguage)
{
    std::optional<std::size_t> chosen;
    int best = -1;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const int rank = Rank(candidates[i], localeLanguage);
        // Strictly greater, so the earliest of equals stays; starting from -1 lets a rank of 0
        // win.
        if (rank > best) {
            best = rank;
            chosen = i;
        }
    }
    return chosen;
}

bool SameLanguage(std::string_view a, std::string_view b)
{
    const std::string_view first = PrimarySubtag(a);
    // Two empty tags do not match.
    return !first.empty() && EqualsNoCase(first, PrimarySubtag(b));
}
