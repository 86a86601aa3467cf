#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Which subtitle tracks the user wants: those of the locale's language (the default
// track when none is in it), those of the languages named, all, or none.
struct SubtitleChoice
{
    enum class Mode { Locale, Languages, All, None };

    Mode mode = Mode::Locale;
    std::vector<std::string> languages; // Languages only, in the order given

    bool operator==(const SubtitleChoice &) const = default;
};

// One subtitle track on offer, as the choice sees it.
struct SubtitleCandidate
{
    std::string_view language; // RFC 5646 tag; may be empty
    bool isDefault = false;
};

// What the user wrote: "" (the locale's language), "none", "all", or language tags
// separated by commas ("de,en-GB"). Nothing when it is none of these.
std::optional<SubtitleChoice> ParseSubtitleChoice(std::string_view text);
// The words ParseSubtitleChoice reads back.
std::string SubtitleChoiceText(const SubtitleChoice &choice);

// The indexes of the tracks chosen, in the order of the candidates: one track per
// language asked for (a default one, else the first); for the locale, the default track
// when none is in its language; every track for All.
std::vector<std::size_t> ChooseSubtitles(std::span<const SubtitleCandidate> candidates, const SubtitleChoice &choice,
                                         std::string_view localeLanguage);

// The note for a subtitle track the saved file is without: "Saved without the de
// subtitles: HTTP 404" (its name when it has no language).
std::string SubtitleLeftOutNote(std::string_view language, std::string_view name, std::string_view reason);

// Where a video's subtitle track is written beside it: "Film.mp4" and "de-AT" give
// "Film.de-AT.vtt". A language that is no plain tag (it came from the network) gives
// "und", so no part of it can reach the path.
std::string SubtitleFileBeside(std::string_view videoPath, std::string_view language);
