// An HLS stream of 200 MPEG-TS segments of about 512 KiB, each answered 20 ms after its
// request (a stand-in for network latency) by a server in its own thread: the program's
// stream transfer against `ffmpeg -i <playlist> -c copy` in the same run.
// Goal: at least 3 times ffmpeg's speed.

#include "BenchSupport.h"
#include "net/StreamTransfer.h"
#include "net/HttpEngine.h"
#include "support/FixtureServerThread.h"
#include "support/MpegTsWriter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

constexpr int Segments = 200;
constexpr qint64 SegmentSize = 512 * 1024;
constexpr int LatencyMs = 20;

// Compares the file with the segments joined in order, one segment at a time. A file that ends
// early gives a short read, which differs from its segment, and the atEnd check at the end catches
// extra bytes after the last one.
bool SameBytes(const QString &path, const QByteArrayList &segments)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &segment : segments)
        if (file.read(segment.size()) != segment)
            return false;
    return file.atEnd();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString ffmpeg = LoopbackFfmpeg();
    if (ffmpeg.isEmpty())
        return 1;

    FixtureServerThread server;
    server.start();
    MpegTsWriter writer;
    QByteArrayList segments;
    QByteArray playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:22\n#EXT-X-MEDIA-SEQUENCE:0\n";
    qint64 total = 0;
    for (int i = 0; i < Segments; ++i) {
        segments += writer.Segment(MpegTsWriter::BlocksFor(SegmentSize));
        // Adds up the real lengths, because the speeds and the mean segment size printed below
        // come from this sum and not from SegmentSize.
        total += segments.last().size();
        FixtureResponse answer = FixtureResponse::Literal(segments.last());
        // Only the segments wait, not the playlist. A client asking for them strictly one after
        // another would spend at least 200 x 20 ms = 4 s waiting.
        answer.headerDelayMs = LatencyMs;
        const QByteArray name = "seg" + QByteArray::number(i) + ".ts";
        server.route("127.0.0.1/hls/" + name, answer);
        // The bare name resolves against the playlist's own address, so it leads to the route set
        // just above. The duration rounds to 21, within the target duration of 22.
        playlist += "#EXTINF:21.336,\n" + name + "\n";
    }
    // Without the end tag a client takes the playlist for a live stream and keeps asking for more
    // segments.
    server.route("127.0.0.1/hls/index.m3u8", FixtureResponse::Literal(playlist + "#EXT-X-ENDLIST\n"));
    const QString url = server.origin() + u"/hls/index.m3u8"_s;
    QTemporaryDir folder;

    HttpEngine engine{std::string()};
    engine.SetProxySource([] { return ProxySettings{}; });
    const QString ours = folder.filePath(u"ours.ts"_s);
    const double ourSeconds = TimeTransfer<StreamTransfer>(engine, url, ours);
    // A negative time means the transfer failed, so the file is compared only after a success.
    // This has to come before the file is removed.
    const bool intact = ourSeconds >= 0 && SameBytes(ours, segments);
    QFile::remove(ours);

    const QString theirs = folder.filePath(u"ffmpeg.ts"_s);
    const double ffmpegSeconds = TimeFfmpeg(ffmpeg, {u"-i"_s, url, u"-c"_s, u"copy"_s}, theirs);
    // Leaves before any figure is printed, as a negative time would make the speeds and the ratio
    // meaningless.
    if (ourSeconds < 0 || ffmpegSeconds < 0)
        return 1;

    std::printf("HLS stream: %d segments of %.0f KiB, each answered after %d ms, over loopback\n", Segments,
                double(total) / Segments / 1024.0, LatencyMs);
    std::printf("  Quillmark          : %7.3f s  %8.1f MiB/s  (bytes %s)\n", ourSeconds,
                MegabytesPerSecond(total, ourSeconds), intact ? "identical" : "WRONG");
    std::printf("  ffmpeg -c copy     : %7.3f s  %8.1f MiB/s\n", ffmpegSeconds, MegabytesPerSecond(total, ffmpegSeconds));
    std::printf("  speed              : %.1f x ffmpeg (goal >= 3)\n", ffmpegSeconds / ourSeconds);
    std::printf("  peak RSS           : %.1f MB (the server's %.0f MB of segments included)\n", PeakRssMb(),
                double(total) / 1e6);
    // The exit status depends on the bytes alone; the ratio to ffmpeg is only printed.
    return intact ? 0 : 1;
}
