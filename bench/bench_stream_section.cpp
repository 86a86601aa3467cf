// A 30-second section from the middle of a one-hour HLS stream (H.264 and AAC in 6-second
// MPEG-TS segments, made once here with ffmpeg from its test sources), every answer 20 ms
// after its request, by a server in its own thread: the program's stream transfer with the
// section, against `ffmpeg -ss FROM -to TO -i <playlist> -c copy` (seeking in the
// playlist) and `ffmpeg -i <playlist> -ss FROM -to TO -c copy` (reading up to the section)
// in the same run.
// Goal: at least 5 times the speed of the second, as users who fetch everything and cut
// wait for it.

#include "BenchSupport.h"
#include "core/TimeSection.h"
#include "net/HttpEngine.h"
#include "net/StreamTransfer.h"
#include "support/FixtureServerThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

constexpr int StreamSeconds = 3600;
constexpr int SegmentSeconds = 6;
constexpr int LatencyMs = 20;
constexpr double From = 1800;
constexpr double To = 1830;

bool MakeStream(const QString &ffmpeg, const QString &folder)
{
    const QString seconds = QString::number(StreamSeconds);
    const QString keyEvery = QString::number(2 * 25);
    return RunFfmpeg(ffmpeg, folder,
                     {u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=size=320x180:rate=25:duration="_s + seconds, u"-f"_s, u"lavfi"_s, u"-i"_s,
                      u"sine=frequency=440:sample_rate=48000:duration="_s + seconds, u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"ultrafast"_s,
                      u"-g"_s, keyEvery, u"-keyint_min"_s, keyEvery, u"-sc_threshold"_s, u"0"_s, u"-pix_fmt"_s, u"yuv420p"_s, u"-c:a"_s,
                      u"aac"_s, u"-b:a"_s, u"96k"_s, u"-f"_s, u"hls"_s, u"-hls_time"_s, QString::number(SegmentSeconds),
                      u"-hls_playlist_type"_s, u"vod"_s, u"-hls_segment_filename"_s, u"seg%d.ts"_s, u"film.m3u8"_s});
}

qint64 RouteFolder(FixtureServerThread &server, const QString &folder)
{
    qint64 total = 0;
    for (const QFileInfo &info : QDir(folder).entryInfoList({u"*.ts"_s, u"*.m3u8"_s}, QDir::Files)) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        FixtureResponse answer = FixtureResponse::Literal(file.readAll());
        answer.headerDelayMs = LatencyMs;
        if (info.fileName().endsWith(u".ts"_s))
            total += answer.body.size();
        server.route("127.0.0.1/s/" + info.fileName().toUtf8(), answer);
    }
    return total;
}

double TimeOurs(HttpEngine &engine, const QString &url, const QString &path, std::string &note)
{
    SteadyTickClock clock;
    StreamTransfer transfer(engine, clock);
    transfer.SetSection(TimeSection{From, To});
    QEventLoop loop;
    TransferResult result{TransferResult::Outcome::Stopped, "did not end"};
    QObject::connect(&transfer, &StreamTransfer::nameNeeded, &loop,
                     [&transfer](const std::string &name) { transfer.GoOn(name, false); });
    QObject::connect(&transfer, &StreamTransfer::finished, &loop, [&](const TransferResult &done) {
        result = done;
        loop.quit();
    });
    QTimer::singleShot(10 * 60 * 1000, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    transfer.Start(url.toStdString(), path.toStdString(), std::string());
    loop.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (result.outcome != TransferResult::Outcome::Finished) {
        std::fprintf(stderr, "our download failed: %s\n", result.reason.c_str());
        return -1;
    }
    note = transfer.Progress().Note();
    return seconds;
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
    if (!MakeStream(ffmpeg, media.path()))
        return 1;
    FixtureServerThread server;
    server.start();
    const qint64 total = RouteFolder(server, media.path());
    HttpEngine engine{std::string()};
    engine.SetProxySource([] { return ProxySettings{}; });

    const QString url = server.origin() + u"/s/film.m3u8"_s;
    const QString from = QString::number(From);
    const QString to = QString::number(To);
    std::printf("A %g-s section of a %d-s HLS stream: %d segments, %.1f MiB, each answered after %d ms, over loopback\n",
                To - From, StreamSeconds, StreamSeconds / SegmentSeconds, double(total) / 1048576.0, LatencyMs);
    std::string note;
    const double ours = TimeOurs(engine, url, out.filePath(u"ours.mp4"_s), note);
    const double seeking = TimeFfmpeg(ffmpeg, {u"-ss"_s, from, u"-to"_s, to, u"-i"_s, url, u"-c"_s, u"copy"_s}, out.filePath(u"seeking.mp4"_s));
    const double reading = TimeFfmpeg(ffmpeg, {u"-i"_s, url, u"-ss"_s, from, u"-to"_s, to, u"-c"_s, u"copy"_s}, out.filePath(u"reading.mp4"_s));
    if (ours < 0 || seeking < 0 || reading < 0)
        return 1;
    std::printf("  Quillmark %7.3f s (%s)\n", ours, note.c_str());
    std::printf("  ffmpeg -ss -to -i (seeks in the playlist)  %7.3f s  speed %.1f x\n", seeking, seeking / ours);
    std::printf("  ffmpeg -i -ss -to (reads up to the section) %7.3f s  speed %.1f x (goal >= 5)\n", reading, reading / ours);
    std::printf("  peak RSS %.1f MB (the server's segments included)\n", PeakRssMb());
    return reading / ours >= 5 ? 0 : 1;
}
