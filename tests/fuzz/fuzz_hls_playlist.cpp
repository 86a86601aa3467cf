// Playlists from the network: any bytes must parse without a crash, and every address
// taken from them must be absolute when the playlist's own address is.

#include "core/HlsPlaylist.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const HlsPlaylist playlist = ParseHlsPlaylist(text, "https://media.example/a/b/index.m3u8");
    for (const HlsVariant &variant : playlist.variants)
        if (variant.uri.find(':') == std::string::npos)
            std::abort();
    for (const HlsPart &part : playlist.parts) {
        if (part.uri.find(':') == std::string::npos)
            std::abort();
        if (part.range && (part.range->length == 0 || part.range->offset > UINT64_MAX - part.range->length))
            std::abort();
    }
    for (int quality = 0; quality <= 4; ++quality)
        if (ChooseHlsVariant(playlist.variants, quality).has_value() == playlist.variants.empty())
            std::abort();
    return 0;
}
