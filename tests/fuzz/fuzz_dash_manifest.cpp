// Manifests from the network: any bytes must parse without a crash; a refusal yields no
// track; every address taken is an absolute web address; no track holds more segments
// than the bound, whatever counts and durations the manifest claims; nor does a live one
// read at any time, and its reading as a track's playlist keeps to the same.

#include "FuzzCheck.h"
#include "core/DashManifest.h"
#include "core/StreamLimits.h"
#include "core/WebAddress.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

bool Fits(const HlsByteRange &range)
{
    return range.length != 0 && range.offset <= UINT64_MAX - range.length;
}

void CheckTrack(const DashTrack &track)
{
    std::size_t segments = 0;
    for (const HlsPart &part : track.parts) {
        FUZZ_CHECK(IsWebAddress(part.uri));
        FUZZ_CHECK(!part.encryption);
        FUZZ_CHECK(!part.range || Fits(*part.range));
        FUZZ_CHECK(std::isfinite(part.duration) && part.duration >= 0);
        if (!part.initSection)
            ++segments;
    }
    FUZZ_CHECK(segments <= MaxStreamSegments);
    FUZZ_CHECK(track.parts.size() <= 2 * MaxStreamSegments); // each segment may bring its init section
    for (const DashFileIndex &file : track.fileIndexes) {
        FUZZ_CHECK(file.part < track.parts.size() && !track.parts[file.part].initSection);
        FUZZ_CHECK(!file.initialization || Fits(*file.initialization));
        FUZZ_CHECK(!file.index || Fits(*file.index));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto quality = static_cast<TVideoQuality>(size % 5);
    // Half of the inputs are read with a server's time: by the length, from long before
    // 1970 to far ahead.
    const std::optional<double> now =
        size % 2 == 0 ? std::optional<double>(static_cast<double>(size % 4096) * 1e6 - 1e9) : std::nullopt;
    const DashManifest manifest =
        ParseDashManifest(text, "https://media.example/a/b/manifest.mpd?token=t1", quality, "de-AT", now);
    const HlsPlaylist reading = DashLiveReading(manifest, size % 3 == 0);
    FUZZ_CHECK(reading.kind != HlsPlaylist::Kind::Master);
    FUZZ_CHECK(std::isfinite(reading.targetDuration) && reading.targetDuration >= 0);
    if (!manifest.failure.empty()) {
        FUZZ_CHECK(!manifest.video && !manifest.audio);
        FUZZ_CHECK(reading.kind == HlsPlaylist::Kind::Invalid);
        return 0;
    }
    FUZZ_CHECK(!manifest.live || (now && std::isfinite(manifest.reloadSeconds) && manifest.reloadSeconds >= 0));
    FUZZ_CHECK(manifest.video || manifest.audio);
    FUZZ_CHECK(std::isfinite(manifest.duration) && manifest.duration >= 0);
    FUZZ_CHECK(manifest.subtitles.size() <= 64);
    for (const SubtitleTrack &subtitle : manifest.subtitles)
        FUZZ_CHECK(IsWebAddress(subtitle.uri));
    if (manifest.video)
        CheckTrack(*manifest.video);
    if (manifest.audio) {
        CheckTrack(*manifest.audio);
        FUZZ_CHECK(manifest.audio->height == 0);
    }
    return 0;
}
