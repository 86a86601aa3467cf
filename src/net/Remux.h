#pragma once

#include "core/RangePlan.h"
#include "core/TimeSection.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What became of joining a picture and a sound file into one.
struct RemuxResult
{
    bool joined = false;
    bool stopped = false;
    std::string failure;   // why it could not be joined
    std::string extension; // of the container written: ".mp4", or ".mkv" where a codec does not fit MP4;
                           // for the sound alone its codec's
    std::vector<std::string> notes; // what was left out of the file, for the user
    std::optional<TimeSection> section; // where a cut fell, on the time line of JoinExtras::section
};

// How long a track should last, by its playlist: a join that copies less than that, less
// the slack (one segment), is refused, so damaged segments never make a short file.
struct TrackLength
{
    double seconds = 0; // 0: unknown, not checked
    double slack = 0;
};
using TrackLengths = std::array<TrackLength, 2>; // the picture, then the sound

// A subtitle track to join: a WebVTT file we wrote ourselves (JoinWebVtt).
struct SubtitleInput
{
    std::string path;
    std::string language; // its tag as the source gives it ("de-AT"); may be empty
    std::string name;
    // Its times are on the picture's own clock (HLS): they move with the picture when
    // the picture is shifted to start at zero. Otherwise they count from the start.
    bool onPictureClock = false;
};

// The largest cover picture a file takes.
constexpr std::size_t MaxCoverBytes = 10 * 1024 * 1024;

// What the joined file says about itself: container tags (already cleaned), and cover
// art from a JPEG or PNG file, which a file of another kind or past 10 MiB leaves out.
struct MediaTags
{
    std::string title;
    std::string date;
    std::string description;
    std::string comment; // the page's address
    std::string artist; // the site or channel, also as the album's artist
    std::string coverPath;

    bool Empty() const
    {
        return title.empty() && date.empty() && description.empty() && comment.empty() && artist.empty()
            && coverPath.empty();
    }
};

struct JoinExtras
{
    std::vector<SubtitleInput> subtitles;
    MediaTags tags;
    // Only this part is kept, in seconds from the start of the tracks' shared time line: from
    // the key frame at or before its start to the first frame at or after its end.
    std::optional<TimeSection> section;
    // Where the tracks' shared time line starts in the video, in seconds: subtitles whose
    // times count from the video's start move by it too.
    double sectionBase = 0;
    // The media file holds only these byte ranges of the original, one after another: it is
    // read as the original, and a packet not wholly within them fails the join.
    struct Fetched
    {
        std::vector<ByteRange> ranges;
        std::uint64_t fileSize = 0;
    };
    std::optional<Fetched> fetched;
    // The sound alone is saved as MP3, encoded anew by LAME unless it is MP3 already.
    bool soundAsMp3 = false;
    // The container written: "mp4", "matroska" or "webm" (a plain file's own, kept: a file
    // that holds more than one picture and one sound is refused); empty: MP4 where the
    // codecs fit it, else Matroska.
    std::string container;
};

// Copies the picture's video stream and the sound's audio stream, packet by packet and
// never decoded, into one file at outputPath, in the container their codecs fit, with
// their timestamps kept relative to each other. The output is flushed to disk before it
// counts as joined. Takes a while: run it off the GUI thread; cancel stops it soon.
// The inputs came from the network: only local files of the media containers a stream
// uses are read, so no input can make it open anything else. Subtitles go in as they
// are into Matroska and as mov_text into MP4 (only their text is converted); a
// subtitle or a cover that cannot be joined is left out with a note, never the file.
// picturePath and soundPath may name the same file, whose picture and sound are taken.
// An empty picturePath keeps the sound alone, without subtitles, in the container its
// codec has (AAC ".m4a", Opus ".opus", MP3 ".mp3", any other Matroska ".mka"); its cover
// goes in where that container takes one (MP4 covr, an ID3 picture, a Matroska attachment).
RemuxResult RemuxStreams(const std::string &picturePath, const std::string &soundPath, const std::string &outputPath,
                         const TrackLengths &lengths, const std::atomic<bool> &cancel, const JoinExtras &extras = {});


// FFmpeg's libraries would tell on standard error what they find wrong in a file; the
// program tells it as a join's failure or note instead. Called once, at the start.
void QuietMediaLibraries();
