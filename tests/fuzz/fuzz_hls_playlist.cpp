// Playlists from the network: any bytes must parse without a crash, and every address
// taken from them is an absolute web address.

#include "FuzzCheck.h"
#include "core/HlsPlaylist.h"
#include "core/WebAddress.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const HlsPlaylist playlist = ParseHlsPlaylist(text, "https://media.example/a/b/index.m3u8");
    for (const HlsVariant &variant : playlist.variants)
        FUZZ_CHECK(IsWebAddress(variant.uri));
    for (const HlsPart &part : playlist.parts) {
        FUZZ_CHECK(IsWebAddress(part.uri));
        FUZZ_CHECK(!part.encryption || IsWebAddress(part.encryption->keyUri));
        if (part.range)
            FUZZ_CHECK(part.range->length != 0 && part.range->offset <= UINT64_MAX - part.range->length);
    }
    for (int quality = 0; quality <= 4; ++quality)
        FUZZ_CHECK(ChooseHlsVariant(playlist.variants, quality).has_value() != playlist.variants.empty());
    return 0;
}
