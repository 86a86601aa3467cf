// Streams whose picture and sound come separately: an HLS master with a sound rendition
// and a DASH manifest, each of 300 picture segments of about 256 KiB and 300 sound
// segments of about 16 KiB (H.264 and AAC made once here with ffmpeg from its test
// sources), every answer 20 ms after its request, by a server in its own thread: the
// program's stream transfer, joining included, against
// `ffmpeg -i <manifest> -map 0:v:0 -map 0:a:0 -c copy` in the same run.
// Goals: at least 3 times ffmpeg's speed; the join at most 10 % of the whole.

#include "BenchSupport.h"
#include "net/HttpEngine.h"
#include "net/StreamTransfer.h"
#include "support/FixtureServerThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

constexpr int Segments = 300;
constexpr int LatencyMs = 20;

bool RunFfmpeg(const QString &ffmpeg, const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(ffmpeg, QStringList{"-nostdin", "-v", "error", "-y"} + arguments);
    if (process.waitForFinished(30 * 60 * 1000) && process.exitCode() == 0)
        return true;
    std::fprintf(stderr, "ffmpeg failed: %s\n", process.readAllStandardError().constData());
    return false;
}

// One-second segments: 2 Mbit/s of picture (constant, padded) and 128 kbit/s of sound.
bool MakeStreams(const QString &ffmpeg, const QString &folder)
{
    const QString seconds = QString::number(Segments);
    const QStringList hls{"-c", "copy", "-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", "-hls_segment_filename"};
    return RunFfmpeg(ffmpeg, folder,
                     {"-f", "lavfi", "-i", "testsrc=size=640x360:rate=25:duration=" + seconds, "-c:v", "libx264", "-preset",
                      "ultrafast", "-g", "25", "-keyint_min", "25", "-sc_threshold", "0", "-pix_fmt", "yuv420p", "-b:v", "2M",
                      "-minrate", "2M", "-maxrate", "2M", "-bufsize", "1M", "-x264-params", "nal-hrd=cbr", "video.mp4"})
           && RunFfmpeg(ffmpeg, folder,
                        {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + seconds, "-c:a", "aac", "-b:a",
                         "128k", "sound.m4a"})
           && RunFfmpeg(ffmpeg, folder, QStringList{"-i", "video.mp4"} + hls + QStringList{"pic%d.ts", "pic.m3u8"})
           && RunFfmpeg(ffmpeg, folder, QStringList{"-i", "sound.m4a"} + hls + QStringList{"snd%d.ts", "snd.m3u8"})
           && RunFfmpeg(ffmpeg, folder,
                        {"-i", "video.mp4", "-i", "sound.m4a", "-map", "0:v", "-map", "1:a", "-c", "copy", "-f", "dash",
                         "-seg_duration", "1", "-use_template", "1", "-use_timeline", "0", "-init_seg_name",
                         "init-$RepresentationID$.m4s", "-media_seg_name", "chunk-$RepresentationID$-$Number$.m4s", "film.mpd"});
}

// Every file of the folder but the sources, answered after the latency; their bytes.
qint64 RouteFolder(FixtureServerThread &server, const QString &folder)
{
    qint64 total = 0;
    for (const QFileInfo &info : QDir(folder).entryInfoList({"*.ts", "*.m3u8", "*.m4s", "*.mpd"}, QDir::Files)) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        FixtureResponse answer = FixtureResponse::Literal(file.readAll());
        answer.headerDelayMs = LatencyMs;
        if (!info.fileName().endsWith(".m3u8") && !info.fileName().endsWith(".mpd"))
            total += answer.body.size();
        server.route("127.0.0.1/s/" + info.fileName().toUtf8(), answer);
    }
    server.route("127.0.0.1/s/master.m3u8",
                 FixtureResponse::Literal("#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",LANGUAGE=\"en\",NAME=\"Sound\","
                                          "DEFAULT=YES,AUTOSELECT=YES,URI=\"snd.m3u8\"\n"
                                          "#EXT-X-STREAM-INF:BANDWIDTH=2200000,RESOLUTION=640x360,AUDIO=\"a\"\npic.m3u8\n"));
    return total;
}

struct Timing
{
    double seconds = -1;
    double joinSeconds = 0;
};

// The program's run: its whole time, and the time from the join's start to the end.
Timing TimeOurs(HttpEngine &engine, const QString &url, const QString &path)
{
    SteadyTickClock clock;
    StreamTransfer transfer(engine, clock);
    QEventLoop loop;
    TransferResult result{TransferResult::Outcome::Stopped, "did not end"};
    QElapsedTimer timer;
    std::optional<qint64> joinStart;
    QObject::connect(&transfer, &StreamTransfer::progressChanged, &loop, [&] {
        if (!joinStart && !transfer.Progress().Note().empty())
            joinStart = timer.nsecsElapsed();
    });
    QObject::connect(&transfer, &StreamTransfer::finished, &loop, [&](const TransferResult &done) {
        result = done;
        loop.quit();
    });
    QTimer::singleShot(10 * 60 * 1000, &loop, &QEventLoop::quit);
    timer.start();
    transfer.Start(url.toStdString(), path.toStdString(), std::string());
    loop.exec();
    const qint64 end = timer.nsecsElapsed();
    if (result.outcome != TransferResult::Outcome::Finished) {
        std::fprintf(stderr, "our download failed: %s\n", result.reason.c_str());
        return {};
    }
    return {double(end) / 1e9, joinStart ? double(end - *joinStart) / 1e9 : 0};
}

double TimeFfmpeg(const QString &ffmpeg, const QString &url, const QString &path)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(ffmpeg, {"-nostdin", "-v", "error", "-y", "-i", url, "-map", "0:v:0", "-map", "0:a:0", "-c", "copy", path});
    if (!process.waitForFinished(10 * 60 * 1000) || process.exitCode() != 0 || QFileInfo(path).size() == 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", process.readAllStandardError().constData());
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString ffmpeg = LoopbackFfmpeg();
    if (ffmpeg.isEmpty())
        return 1;
    QTemporaryDir media;
    QTemporaryDir out;
    if (!MakeStreams(ffmpeg, media.path()))
        return 1;
    FixtureServerThread server;
    server.start();
    const qint64 total = RouteFolder(server, media.path());
    HttpEngine engine{std::string()};
    engine.SetProxySource([] { return ProxySettings{}; });

    std::printf("Picture and sound apart: %d picture and %d sound segments, %.1f MiB of HLS segments and DASH "
                "segments together, each answered after %d ms, over loopback\n",
                Segments, Segments, double(total) / 1048576.0, LatencyMs);
    bool met = true;
    for (const char *manifest : {"master.m3u8", "film.mpd"}) {
        const QString url = server.origin() + "/s/" + manifest;
        const Timing ours = TimeOurs(engine, url, out.filePath("ours.mp4"));
        const double theirs = TimeFfmpeg(ffmpeg, url, out.filePath("ffmpeg.mp4"));
        if (ours.seconds < 0 || theirs < 0)
            return 1;
        const double speed = theirs / ours.seconds;
        const double joinShare = ours.joinSeconds / ours.seconds;
        std::printf("  %-12s Quillmark %7.3f s (join %.3f s, %4.1f %%)  ffmpeg -c copy %7.3f s  speed %.1f x (goal >= 3, "
                    "join <= 10 %%)\n",
                    manifest, ours.seconds, ours.joinSeconds, joinShare * 100, theirs, speed);
        met = met && speed >= 3 && joinShare <= 0.10;
        QFile::remove(out.filePath("ours.mp4"));
        QFile::remove(out.filePath("ffmpeg.mp4"));
    }
    std::printf("  peak RSS %.1f MB (the server's segments included)\n", PeakRssMb());
    return met ? 0 : 1;
}
