// Playlists from the network: any bytes must parse without a crash, every address taken
// from them is an absolute web address, and no playlist yields more segments than the
// bound. Read as a live playlist's first reading and its reload, each segment is taken
// once, in sequence order, and the next reload is never at once.

#include "FuzzCheck.h"
#include "core/HlsPlaylist.h"
#include "core/LiveSegments.h"
#include "core/StreamLimits.h"
#include "core/WebAddress.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const HlsPlaylist playlist = ParseHlsPlaylist(text, "https://media.example/a/b/index.m3u8?token=t1");
    FUZZ_CHECK(playlist.kind != HlsPlaylist::Kind::Invalid || (playlist.parts.empty() && playlist.variants.empty()));
    FUZZ_CHECK(playlist.parts.size() <= 2 * MaxStreamSegments); // each segment may bring its init section
    for (const HlsVariant &variant : playlist.variants) {
        FUZZ_CHECK(IsWebAddress(variant.uri));
        const std::optional<HlsRendition> rendition = ChooseHlsRendition(playlist.renditions, variant.audioGroup, "de-AT");
        FUZZ_CHECK(!rendition || (rendition->groupId == variant.audioGroup && !variant.audioGroup.empty()));
    }
    for (const HlsRendition &rendition : playlist.renditions)
        FUZZ_CHECK(rendition.uri.empty() || IsWebAddress(rendition.uri));
    FUZZ_CHECK(playlist.subtitles.size() <= 64);
    for (const HlsRendition &rendition : playlist.subtitles)
        FUZZ_CHECK(IsWebAddress(rendition.uri));
    for (const HlsPart &part : playlist.parts) {
        FUZZ_CHECK(IsWebAddress(part.uri));
        FUZZ_CHECK(!part.encryption || IsWebAddress(part.encryption->keyUri));
        FUZZ_CHECK(part.duration >= 0 && part.duration <= 86400);
        if (part.range)
            FUZZ_CHECK(part.range->length != 0 && part.range->offset <= UINT64_MAX - part.range->length);
    }
    LiveSegments live;
    std::optional<std::uint64_t> last;
    for (const bool fromNow : {true, false}) {
        const std::vector<HlsPart> taken = fromNow ? live.Begin(playlist, true) : live.Take(playlist);
        for (const HlsPart &part : taken) {
            if (part.initSection)
                continue;
            FUZZ_CHECK(!last || part.sequence > *last);
            last = part.sequence;
        }
        FUZZ_CHECK(live.ReloadDelayMs() >= 500);
        FUZZ_CHECK(live.Gaps() == 0);
    }
    for (int quality = 0; quality <= 4; ++quality)
        FUZZ_CHECK(ChooseHlsVariant(playlist.variants, quality).has_value() != playlist.variants.empty());
    return 0;
}
