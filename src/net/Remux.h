#pragma once

#include <array>
#include <atomic>
#include <string>

// What became of joining a picture and a sound file into one.
struct RemuxResult
{
    bool joined = false;
    bool stopped = false;
    std::string failure;   // why it could not be joined
    std::string extension; // of the container written: ".mp4", or ".mkv" where a codec does not fit MP4
};

// How long a track should last, by its playlist: a join that copies less than that, less
// the slack (one segment), is refused, so damaged segments never make a short file.
struct TrackLength
{
    double seconds = 0; // 0: unknown, not checked
    double slack = 0;
};
using TrackLengths = std::array<TrackLength, 2>; // the picture, then the sound

// Copies the picture's video stream and the sound's audio stream, packet by packet and
// never decoded, into one file at outputPath, in the container their codecs fit, with
// their timestamps kept relative to each other. The output is flushed to disk before it
// counts as joined. Takes a while: run it off the GUI thread; cancel stops it soon.
// The inputs came from the network: only local files of the media containers a stream
// uses are read, so no input can make it open anything else.
RemuxResult RemuxStreams(const std::string &picturePath, const std::string &soundPath, const std::string &outputPath,
                         const TrackLengths &lengths, const std::atomic<bool> &cancel);
