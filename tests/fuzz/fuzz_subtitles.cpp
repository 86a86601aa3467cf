// Subtitle tracks and what a page says of its video, all from the network: any bytes
// must parse without a crash, a joined track stays within its bounds and is WebVTT,
// addresses taken are web addresses, and tag texts carry no control or bidi character.

#include "FuzzCheck.h"
#include "core/PageFacts.h"
#include "core/SubtitleChoice.h"
#include "core/TagText.h"
#include "core/WebAddress.h"
#include "core/WebVttJoin.h"

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Tag text never holds a C0 control, DEL, a C1 control, nor U+200E/F, U+202A..E, U+2066..9.
bool CleanTag(std::string_view text, std::size_t maxBytes)
{
    if (text.size() > maxBytes)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return false;
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<std::uint8_t>(text[i + 1]) < 0xA0)
            return false;
        if (byte == 0xE2 && i + 2 < text.size()) {
            const auto second = static_cast<std::uint8_t>(text[i + 1]);
            const auto third = static_cast<std::uint8_t>(text[i + 2]);
            if (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE)))
                return false;
            if (second == 0x81 && third >= 0xA6 && third <= 0xA9)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    // The input as the segments of one track, split where a form feed stands.
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\f', start), text.size());
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    const WebVttJoined joined = JoinWebVtt(parts);
    FUZZ_CHECK(joined.failure.empty() != joined.text.empty());
    FUZZ_CHECK(joined.cues <= MaxSubtitleCues);
    FUZZ_CHECK(joined.text.empty() || joined.text.starts_with("WEBVTT\n\n"));
    FUZZ_CHECK(joined.text.size() <= MaxSubtitleBytes + 64);
    if (!joined.text.empty()) {
        const WebVttJoined again = JoinWebVtt(std::vector<std::string>{joined.text});
        FUZZ_CHECK(again.failure.empty() && again.cues <= joined.cues);
    }

    const std::vector<SubtitleTrack> tracks = PageSubtitleTracks("https://page.example/a/b.html", text);
    FUZZ_CHECK(tracks.size() <= 64);
    std::vector<SubtitleCandidate> candidates;
    for (const SubtitleTrack &track : tracks) {
        FUZZ_CHECK(IsWebAddress(track.uri));
        candidates.push_back({track.language, track.isDefault});
    }
    const PageFacts facts = ReadPageFacts("https://page.example/a/b.html", text);
    FUZZ_CHECK(facts.coverUrl.empty() || IsWebAddress(facts.coverUrl));
    FUZZ_CHECK(CleanTag(TagText(facts.title, MaxTitleTagBytes), MaxTitleTagBytes));
    FUZZ_CHECK(CleanTag(TagText(text, MaxDescriptionTagBytes), MaxDescriptionTagBytes));
    FUZZ_CHECK(TagDate(text).empty() || TagDate(text).size() == 10);

    if (const std::optional<SubtitleChoice> choice = ParseSubtitleChoice(text.substr(0, 64))) {
        FUZZ_CHECK(ParseSubtitleChoice(SubtitleChoiceText(*choice)) == choice);
        for (const std::size_t chosen : ChooseSubtitles(candidates, *choice, "de_DE"))
            FUZZ_CHECK(chosen < candidates.size());
    }
    return 0;
}
