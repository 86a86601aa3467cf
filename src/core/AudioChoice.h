#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// One sound track a stream offers: its language tag (RFC 5646, may be empty), whether the
// stream marks it as the one to play (HLS DEFAULT=YES, a DASH main role), and whether
// it may be chosen without the user (HLS AUTOSELECT=YES).
struct AudioCandidate
{
    std::string_view language;
    bool preferred = false;
    bool autoselect = false;
};

// The index of the track for a user whose language is given as a locale ("de", "de-AT",
// "de_AT.UTF-8"): one in that language (primary subtags compared, ignoring case), else a
// preferred one, else the first; among equals a preferred one, then an autoselect one,
// then the first. Nothing when there are no candidates.
std::optional<std::size_t> ChooseAudio(std::span<const AudioCandidate> candidates, std::string_view localeLanguage);

// Whether two language tags or locales name the same language (their primary subtags).
bool SameLanguage(std::string_view a, std::string_view b);
