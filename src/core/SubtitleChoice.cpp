/*
 * Reads the user's subtitle wish from text, writes it back as text, and applies it to the tracks
 * on offer. ParseSubtitleChoice yields a mode and, for named languages, a list of checked tags;
 * ChooseSubtitles turns these into ascending candidate indexes, comparing languages through
 * SameLanguage. The same tag check decides what may stand in the name of a subtitle file.
 */
#include "core/SubtitleChoice.h"

#include "core/AsciiText.h"
#include "core/AudioChoice.h"
#include "core/FileName.h"

#include <algorithm>

namespace {

// Longer lists than this are no choice a person makes.
constexpr std::size_t MaxLanguages = 16;
// RFC 5646 tags are shorter than this in practice (the registry's longest is 11).
constexpr std::size_t MaxTagLength = 35;

// Passes only ASCII letters, digits and inner hyphens, so an accepted tag holds no dot, slash or
// blank and can go into a file name as it is.
bool IsLanguageTag(std::string_view tag)
{
    if (tag.empty() || tag.size() > MaxTagLength || tag.front() == '-' || tag.back() == '-')
        return false;
    return std::all_of(tag.begin(), tag.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// The track of that language, a default one before the others; nothing when none is.
std::optional<std::size_t> TrackOf(std::span<const SubtitleCandidate> candidates, std::string_view language)
{
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!SameLanguage(candidates[i].language, language))
            continue;
        if (candidates[i].isDefault)
            return i;
        // Remembers the first match but keeps looking, since a later default track wins: matches
        // at 1 and 3, with 3 the default, give 3.
        if (!found)
            found = i;
    }
    return found;
}

} // namespace

std::optional<SubtitleChoice> ParseSubtitleChoice(std::string_view text)
{
    text = TrimControls(text);
    if (text.empty())
        return SubtitleChoice{};
    if (EqualsNoCase(text, "none"))
        return SubtitleChoice{SubtitleChoice::Mode::None, {}};
    if (EqualsNoCase(text, "all"))
        return SubtitleChoice{SubtitleChoice::Mode::All, {}};
    SubtitleChoice choice{SubtitleChoice::Mode::Languages, {}};
    std::size_t start = 0;
    // start may equal the size: "de," leaves an empty last piece, which IsLanguageTag refuses, so
    // a trailing comma fails the whole text. After the last piece start is one past the size,
    // which ends the loop.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view tag = TrimControls(text.substr(start, comma - start));
        // One bad tag, or a seventeenth, rejects everything rather than being dropped, so a choice
        // never silently differs from what was written.
        if (!IsLanguageTag(tag) || choice.languages.size() >= MaxLanguages)
            return std::nullopt;
        choice.languages.emplace_back(tag);
        start = comma + 1;
    }
    return choice;
}

std::string SubtitleChoiceText(const SubtitleChoice &choice)
{
    switch (choice.mode) {
    case SubtitleChoice::Mode::Locale:
        return {};
    case SubtitleChoice::Mode::None:
        return "none";
    case SubtitleChoice::Mode::All:
        return "all";
    case SubtitleChoice::Mode::Languages:
        break;
    }
    // An empty list gives "", which ParseSubtitleChoice reads back as the locale mode.
    std::string text;
    for (const std::string &language : choice.languages)
        text += (text.empty() ? "" : ",") + language;
    return text;
}

std::vector<std::size_t> ChooseSubtitles(std::span<const SubtitleCandidate> candidates, const SubtitleChoice &choice,
                                         std::string_view localeLanguage)
{
    std::vector<std::size_t> chosen;
    switch (choice.mode) {
    case SubtitleChoice::Mode::None:
        return chosen;
    case SubtitleChoice::Mode::All:
        for (std::size_t i = 0; i < candidates.size(); ++i)
            chosen.push_back(i);
        return chosen;
    case SubtitleChoice::Mode::Locale:
        // The first default track stands in only when no track is in the locale's language; with
        // neither, nothing is chosen.
        if (const std::optional<std::size_t> own = TrackOf(candidates, localeLanguage))
            chosen.push_back(*own);
        else if (const auto fallback = std::find_if(candidates.begin(), candidates.end(),
                                                     [](const SubtitleCandidate &c) { return c.isDefault; });
                 fallback != candidates.end())
            chosen.push_back(static_cast<std::size_t>(fallback - candidates.begin()));
        return chosen;
    case SubtitleChoice::Mode::Languages:
        break;
    }
    // Two wishes can land on one track, as "de,de" does, so an index already chosen is not added
    // again. A language without a track adds nothing.
    for (const std::string &language : choice.languages)
        if (const std::optional<std::size_t> track = TrackOf(candidates, language))
            if (std::find(chosen.begin(), chosen.end(), *track) == chosen.end())
                chosen.push_back(*track);
    // The loop collected indexes in the user's order; sorting restores the candidates' order, so
    // tracks 2 and 0 come out as 0 and 2.
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

std::string SubtitleLeftOutNote(std::string_view language, std::string_view name, std::string_view reason)
{
    const std::string_view which = language.empty() ? name : language;
    return "Saved without the " + (which.empty() ? std::string() : std::string(which) + " ") + "subtitles: "
        + std::string(reason);
}

std::string SubtitleFileBeside(std::string_view videoPath, std::string_view language)
{
    const std::string_view tag = TrimControls(language);
    // A tag that fails the check is replaced whole, not cleaned up: "../x" becomes "und".
    return ChangeFileExt(videoPath, "." + std::string(IsLanguageTag(tag) ? tag : "und") + ".vtt");
}
