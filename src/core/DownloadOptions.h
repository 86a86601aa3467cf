#pragma once

// The media format the user asked for; it picks the format in the YouTube rules and the
// file extension (".mp4" from HQ up).
enum TVideoQuality : int {
    vqNormal = 0,
    vqHQ = 1,
    vqHD720 = 2,
    vqHD1080 = 3,
    vqBestAvailable = 4,
    // The sound alone: its own rendition where the stream has one, else taken out of the
    // smallest picture that carries it.
    vqSoundOnly = 5,
};

// The picture level the page rules and a stream's variants are chosen by: sound only
// takes the smallest picture, whose sound is kept.
constexpr TVideoQuality PictureQuality(TVideoQuality quality)
{
    return quality == vqSoundOnly ? vqNormal : quality;
}

// Where resolved pages go. A hand-edited settings file may hold other values; they are
// kept as read and act as single mode.
enum class TDownloadMode : int {
    Single = 0,
    Batch = 1,
};
