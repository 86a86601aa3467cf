// Playlists from the network: any bytes must parse without a crash, and every address
// taken from them must be absolute when the playlist's own address is.

#include "FuzzCheck.h"
#include "core/HlsPlaylist.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const HlsPlaylist playlist = ParseHlsPlaylist(text, "https://media.example/a/b/index.m3u8");
    for (const HlsVariant &variant : playlist.variants)
        FUZZ_CHECK(variant.uri.find(':') != std::string::npos);
    for (const HlsPart &part : playlist.parts) {
        FUZZ_CHECK(part.uri.find(':') != std::string::npos);
        if (part.range)
            FUZZ_CHECK(part.range->length != 0 && part.range->offset <= UINT64_MAX - part.range->length);
    }
    for (int quality = 0; quality <= 4; ++quality)
        FUZZ_CHECK(ChooseHlsVariant(playlist.variants, quality).has_value() != playlist.variants.empty());
    return 0;
}
