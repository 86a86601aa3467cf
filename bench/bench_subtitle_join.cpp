// The join of a 300-second picture (H.264, 2 Mbit/s) and sound (AAC) into MP4, alone and with two subtitle tracks of 300 cues each and a 1280x720 JPEG
// cover, made once here with ffmpeg. Each join runs five times, alternating; the medians
// are compared. Goal: subtitles and cover add under 10 % to the join.

#include "BenchSupport.h"
#include "net/Remux.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Length of the picture, the sound and the cue files alike: one cue a second makes 300 cues in
// each track.
constexpr int Seconds = 300;
// Joins of each kind, so the loop in main makes twice as many. An odd count gives Median a true
// middle value.
constexpr int Runs = 5;

// Writes one cue for each second, shown from 100 ms to 900 ms of it, so cues never touch or
// overlap. Second 75 becomes "01:15.100 --> 01:15.900" with the text "Satz 75". The times carry no
// hours, which WebVTT allows, as the last cue starts at 04:59.100. A short write counts as a
// failure, like a file that does not open.
bool WriteCues(const QString &path, const char *word)
{
    QByteArray text = "WEBVTT\n\n";
    for (int second = 0; second < Seconds; ++second)
        text += QByteArray::number(second / 60).rightJustified(2, '0') + ':' + QByteArray::number(second % 60).rightJustified(2, '0')
                + ".100 --> " + QByteArray::number(second / 60).rightJustified(2, '0') + ':'
                + QByteArray::number(second % 60).rightJustified(2, '0') + ".900\n" + word + ' ' + QByteArray::number(second)
                + "\n\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Sorts its own copy, so the caller's order stays. The list must not be empty. Five values give
// index 2, the third smallest; an even count would give the upper of the two middle ones.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString seconds = QString::number(Seconds);
    const auto path = [&folder](const char *name) { return folder.filePath(QString::fromLatin1(name)).toStdString(); };
    // The steps are chained with &&, so the first that fails skips the rest and no join is timed
    // on incomplete media.
    const bool made =
        folder.isValid()
        && RunFfmpeg(QStringLiteral("ffmpeg"), folder.path(),
                     {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc=size=640x360:rate=25:duration=") + seconds, QStringLiteral("-c:v"),
                      QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-g"),
                      QStringLiteral("25"), QStringLiteral("-b:v"), QStringLiteral("2M"), QStringLiteral("-pix_fmt"),
                      QStringLiteral("yuv420p"), QStringLiteral("video.mp4")})
        && RunFfmpeg(QStringLiteral("ffmpeg"), folder.path(),
                     {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=440:sample_rate=48000:duration=") + seconds, QStringLiteral("-c:a"),
                      QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k"), QStringLiteral("sound.m4a")})
        && RunFfmpeg(QStringLiteral("ffmpeg"), folder.path(),
                     {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc=size=1280x720"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                      QStringLiteral("cover.jpg")})
        && WriteCues(folder.filePath(QStringLiteral("de.vtt")), "Satz") && WriteCues(folder.filePath(QStringLiteral("en.vtt")), "Line");
    if (!made)
        return 1;

    JoinExtras extras;
    extras.subtitles = {{path("de.vtt"), "de", "Deutsch", false}, {path("en.vtt"), "en", "English", false}};
    extras.tags = {"A film", "2024-03-02", "What it is about.", "https://films.example/a", {}, path("cover.jpg")};
    // The join takes a flag to stop it; here it stays false, so each join runs to its end.
    const std::atomic<bool> cancel{false};
    std::vector<double> plain;
    std::vector<double> rich;
    // Even runs join plainly and odd ones with the extras, five of each. Alternating spreads a
    // slow drift of the machine, such as a warming cache, over both kinds instead of charging it
    // to one.
    for (int run = 0; run < 2 * Runs; ++run) {
        const bool withExtras = run % 2 == 1;
        QElapsedTimer timer;
        timer.start();
        const RemuxResult result =
            RemuxStreams(path("video.mp4"), path("sound.m4a"), path("joined.part"), {}, cancel, withExtras ? extras : JoinExtras{});
        const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        // A join that succeeds but leaves notes ends the benchmark too, so the medians count only
        // joins that had nothing to report.
        if (!result.joined || !result.notes.empty()) {
            std::fprintf(stderr, "join failed: %s\n", result.failure.c_str());
            return 1;
        }
        (withExtras ? rich : plain).push_back(elapsed);
    }
    const double alone = Median(plain);
    const double together = Median(rich);
    // The extra time as a share of the plain join: 0.200 s alone and 0.215 s together give 7.5 %,
    // which meets the goal. Exactly 10 % does not, and a negative value, from noise, does. The
    // exit status carries this verdict.
    const double added = (together - alone) / alone * 100;
    std::printf("join of picture and sound (%d s, MP4):     %.3f s (median of %d)\n", Seconds, alone, Runs);
    std::printf("with two subtitle tracks and a cover:        %.3f s (median of %d)\n", together, Runs);
    std::printf("added: %.1f %% (goal: under 10 %%)\n", added);
    return added < 10 ? 0 : 1;
}
