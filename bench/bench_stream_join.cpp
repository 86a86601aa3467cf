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

using namespace Qt::StringLiterals;

namespace {

constexpr int Segments = 300;
constexpr int LatencyMs = 20;

// One-second segments: 2 Mbit/s of picture (constant, padded) and 128 kbit/s of sound.
bool MakeStreams(const QString &ffmpeg, const QString &folder)
{
    const QString seconds = QString::number(Segments);
    const QStringList hls{u"-c"_s, u"copy"_s, u"-f"_s, u"hls"_s, u"-hls_time"_s, u"1"_s, u"-hls_playlist_type"_s, u"vod"_s, u"-hls_segment_filename"_s};
    return RunFfmpeg(ffmpeg, folder,
                     {u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=size=640x360:rate=25:duration="_s + seconds, u"-c:v"_s, u"libx264"_s, u"-preset"_s,
                      u"ultrafast"_s, u"-g"_s, u"25"_s, u"-keyint_min"_s, u"25"_s, u"-sc_threshold"_s, u"0"_s, u"-pix_fmt"_s, u"yuv420p"_s, u"-b:v"_s, u"2M"_s,
                      u"-minrate"_s, u"2M"_s, u"-maxrate"_s, u"2M"_s, u"-bufsize"_s, u"1M"_s, u"-x264-params"_s, u"nal-hrd=cbr"_s, u"video.mp4"_s})
           && RunFfmpeg(ffmpeg, folder,
                        {u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=frequency=440:sample_rate=48000:duration=u"_s + seconds, u"_s-c:a"_s, u"aac"_s, u"-b:a"_s,
                         u"128k"_s, u"sound.m4a"_s})
           && RunFfmpeg(ffmpeg, folder, QStringList{u"-i"_s, u"video.mp4"_s} + hls + QStringList{u"pic%d.ts"_s, u"pic.m3u8"_s})
           && RunFfmpeg(ffmpeg, folder, QStringList{u"-i"_s, u"sound.m4a"_s} + hls + QStringList{u"snd%d.ts"_s, u"snd.m3u8"_s})
           && RunFfmpeg(ffmpeg, folder,
                        {u"-i"_s, u"video.mp4"_s, u"-i"_s, u"sound.m4a"_s, u"-map"_s, u"0:v"_s, u"-map"_s, u"1:a"_s, u"-c"_s, u"copy"_s, u"-f"_s, u"dash"_s,
                         u"-seg_duration"_s, u"1"_s, u"-use_template"_s, u"1"_s, u"-use_timeline"_s, u"0"_s, u"-init_seg_name"_s,
                         u"init-$RepresentationID$.m4s"_s, u"-media_seg_name"_s, u"chunk-$RepresentationID$-$Number$.m4s"_s, u"film.mpd"_s});
}

// Every file of the folder but the sources, answered after the latency; their bytes.
qint64 RouteFolder(FixtureServerThread &server, const QString &folder)
{
    qint64 total = 0;
    for (const QFileInfo &info : QDir(folder).entryInfoList({u"*.ts"_s, u"*.m3u8"_s, u"*.m4s"_s, u"*.mpd"_s}, QDir::Files)) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        FixtureResponse answer = FixtureResponse::Literal(file.readAll());
        answer.headerDelayMs = LatencyMs;
        if (!info.fileName().endsWith(u".m3u8"_s) && !info.fileName().endsWith(u".mpd"_s))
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
    for (const QString &manifest : {u"master.m3u8"_s, u"film.mpd"_s}) {
        const QString url = server.origin() + u"/s/"_s + manifest;
        const Timing ours = TimeOurs(engine, url, out.filePath(u"ours.mp4"_s));
        const double theirs = TimeFfmpeg(ffmpeg,
                                          {u"-i"_s, url, u"-map"_s, u"0:v:0"_s, u"-map"_s, u"0:a:0"_s, u"-c"_s, u"copy"_s},
                                          out.filePath(u"ffmpeg.mp4"_s));
        if (ours.seconds < 0 || theirs < 0)
            return 1;
        const double speed = theirs / ours.seconds;
        const double joinShare = ours.joinSeconds / ours.seconds;
        std::printf("  %-12s Quillmark %7.3f s (join %.3f s, %4.1f %%)  ffmpeg -c copy %7.3f s  speed %.1f x (goal >= 3, "
                    "join <= 10 %%)\n",
                    qPrintable(manifest), ours.seconds, ours.joinSeconds, joinShare * 100, theirs, speed);
        met = met && speed >= 3 && joinShare <= 0.10;
        QFile::remove(out.filePath(u"ours.mp4"_s));
        QFile::remove(out.filePath(u"ffmpeg.mp4"_s));
    }
    std::printf("  peak RSS %.1f MB (the server's segments included)\n", PeakRssMb());
    return met ? 0 : 1;
}
