/*
 * Runs sound-only downloads against a local fixture server and checks both what was requested and
 * what was saved. The media are made once, while server, engine and folder are new for every data
 * row, so the request log and the folder listing belong to that row alone. One test takes each
 * kind of stream through a single download and then inspects the file and the recorded paths. The
 * other stops a download of a plain file early, hands its checkpoint to a second download and
 * reads from the requested ranges where that one took up the work.
 */
#include "core/DownloadOptions.h"
#include "core/TickClock.h"
#include "net/HttpEngine.h"
#include "net/MediaDownload.h"
#include "support/FixtureServer.h"
#include "support/MediaProbe.h"
#include "support/StreamMedia.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

constexpr int Bound = 60000; // ms: no stream here takes this long
using Outcome = TransferResult::Outcome;

} // namespace

// The sound alone, from a stream's own sound rendition or taken out of a picture that
// carries it, saved in the container its codec has.
class tst_SoundOnly final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void onlyTheSoundIsFetchedAndSaved_data();
    void onlyTheSoundIsFetchedAndSaved();
    void plainFileGoesOnAfterItsParts_data();
    void plainFileGoesOnAfterItsParts();

private:
    // Lies in the row's own temporary folder, so it may be called only between init() and
    // cleanup().
    QString Target(const QString &name) const { return m_folder->filePath(name); }

    StreamMedia m_media;
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<HttpEngine> m_engine;
    std::unique_ptr<QTemporaryDir> m_folder;
    SteadyTickClock m_clock;
};

void tst_SoundOnly::initTestCase()
{
    // The second set is made only if the first succeeded. A failure here keeps the tests from
    // running at all.
    QVERIFY2(m_media.Make() && m_media.MakeTenMinutes(), qPrintable(m_media.Error()));
}

void tst_SoundOnly::init()
{
    m_server = std::make_unique<FixtureServer>();
    m_engine = std::make_unique<HttpEngine>(std::string());
    // The addresses in the rows use made-up hosts; the engine gets its proxy source from the
    // fixture server, which has to exist first.
    m_engine->SetProxySource(m_server->proxySource());
    m_folder = std::make_unique<QTemporaryDir>();
    // The host and path given to each route must match the addresses in the data rows. The
    // ten-minute file is routed by its own test, since its version differs between rows.
    m_media.RouteHls(*m_server, "hls.example/s");
    m_media.RouteDash(*m_server, "dash.example/t", StreamMedia::Dash::Template);
    m_media.RouteMuxed(*m_server, "mux.example/m");
}

void tst_SoundOnly::cleanup()
{
    // The engine was given the server's proxy source, so it goes before the server.
    m_engine.reset();
    m_server.reset();
    m_folder.reset();
}

void tst_SoundOnly::onlyTheSoundIsFetchedAndSaved_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QString>("saved");        // the file's name
    QTest::addColumn<QByteArray>("fetched");   // a request that must come ...
    // Compared as a prefix, so it must not be empty: every path starts with an empty one and the
    // row would fail.
    QTest::addColumn<QByteArray>("unfetched"); // ... and no request starting with this
    QTest::addColumn<bool>("mp3");             // asked for as MP3
    QTest::newRow("HLS sound rendition") << QByteArray("http://hls.example/s/master.m3u8") << QStringLiteral("Film.m4a")
                                         << QByteArray("/s/de0.ts") << QByteArray("/s/pic") << false;
    QTest::newRow("DASH sound set") << QByteArray("http://dash.example/t/film.mpd") << QStringLiteral("Film.m4a")
                                    << QByteArray("/t/c-1-001.m4s") << QByteArray("/t/c-0-") << false;
    // With no separate sound to pick, the picture has to come along, so the row demands the low
    // variant and forbids any request under /m/hi/.
    QTest::newRow("HLS muxed variants: the smallest") << QByteArray("http://mux.example/m/master.m3u8") << QStringLiteral("Film.m4a")
                                                      << QByteArray("/m/lo/m0.ts") << QByteArray("/m/hi/") << false;
    QTest::newRow("MP4 file, AAC") << QByteArray("http://mux.example/m/muxed.mp4") << QStringLiteral("Film.m4a")
                                   << QByteArray("/m/muxed.mp4") << QByteArray("/m/master") << false;
    // The download is always started with Film.m4a, so a row with another ending also checks that
    // the name follows the codec.
    QTest::newRow("WebM file, Opus") << QByteArray("http://mux.example/m/opus.webm") << QStringLiteral("Film.opus")
                                     << QByteArray("/m/opus.webm") << QByteArray("/m/master") << false;
    QTest::newRow("Matroska file, MP3") << QByteArray("http://mux.example/m/mp3.mkv") << QStringLiteral("Film.mp3")
                                        << QByteArray("/m/mp3.mkv") << QByteArray("/m/master") << false;
    QTest::newRow("Matroska file, FLAC") << QByteArray("http://mux.example/m/flac.mkv") << QStringLiteral("Film.mka")
                                         << QByteArray("/m/flac.mkv") << QByteArray("/m/master") << false;
    // Converted only when asked, and an MP3 as it is.
    QTest::newRow("HLS sound rendition as MP3") << QByteArray("http://hls.example/s/master.m3u8") << QStringLiteral("Film.mp3")
                                                << QByteArray("/s/de0.ts") << QByteArray("/s/pic") << true;
    QTest::newRow("WebM file, Opus as MP3") << QByteArray("http://mux.example/m/opus.webm") << QStringLiteral("Film.mp3")
                                            << QByteArray("/m/opus.webm") << QByteArray("/m/master") << true;
    QTest::newRow("Matroska file, MP3 as MP3") << QByteArray("http://mux.example/m/mp3.mkv") << QStringLiteral("Film.mp3")
                                               << QByteArray("/m/mp3.mkv") << QByteArray("/m/master") << true;
}

void tst_SoundOnly::onlyTheSoundIsFetchedAndSaved()
{
    QFETCH(QByteArray, address);
    QFETCH(QString, saved);
    QFETCH(QByteArray, fetched);
    QFETCH(QByteArray, unfetched);
    QFETCH(bool, mp3);
    MediaDownload download(*m_engine, m_clock);
    download.SetQuality(vqSoundOnly);
    download.SetSoundAsMp3(mp3);
    // Goes with /s/de0.ts, the rendition that the HLS sound rows expect.
    download.SetLocaleLanguage("de_DE");
    download.SetRetryUnit(std::chrono::milliseconds(1));
    QSignalSpy finished(&download, &MediaDownload::finished);
    // Accepts whatever path is offered; TargetPath() is compared with the row's name afterwards.
    connect(&download, &MediaDownload::nameNeeded, this, [&download](const std::string &path) { download.GoOn(path, false); });
    download.Start(address.toStdString(), Target(QStringLiteral("Film.m4a")).toStdString(), std::string());
    // wait() counts only signals that arrive after it is called, so finished has to come through
    // the event loop and not from within Start().
    QVERIFY(finished.wait(Bound));
    const auto result = finished.first().first().value<TransferResult>();
    // The reason is compared before the outcome so that a failed download prints its text.
    QCOMPARE(result.reason, std::string());
    QCOMPARE(result.outcome, Outcome::Finished);
    QCOMPARE(QString::fromStdString(download.TargetPath()), Target(saved));
    // Neither the fetched track nor the picture is left beside it.
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList{saved});

    const std::vector<ProbedStream> streams = ProbeStreams(Target(saved));
    // Ends the test on an empty list, so front() below always has an element.
    QCOMPARE(streams.size(), std::size_t(1));
    QCOMPARE(streams.front().type, QStringLiteral("audio"));
    // The name proves no conversion: Opus merely saved as Film.mp3 would pass the checks above.
    if (mp3)
        QCOMPARE(ProbeFormat(Target(saved)), QStringLiteral("mp3"));
    const double seconds = ProbeSeconds(Target(saved));
    QVERIFY2(std::abs(seconds - StreamMedia::Seconds) <= StreamMedia::SegmentSeconds, qPrintable(QStringLiteral("lasts %1").arg(seconds)));
    QCOMPARE(DecodeErrors(Target(saved)), QByteArray());

    const std::vector<RecordedRequest> requests = m_server->requests();
    QVERIFY2(std::any_of(requests.begin(), requests.end(), [&](const RecordedRequest &request) { return request.path == fetched; }),
             fetched.constData());
    for (const RecordedRequest &request : requests)
        QVERIFY2(!request.path.startsWith(unfetched), request.path.constData());
}

void tst_SoundOnly::plainFileGoesOnAfterItsParts_data()
{
    QTest::addColumn<bool>("sameVersion"); // the server still gives the version the parts came from
    QTest::newRow("same version") << true;
    QTest::newRow("another version") << false;
}

// Stopped after some of its parts, the sound of a plain file goes on after them in the
// next run: what was written is not fetched again (unless the file changed meanwhile:
// then it starts again), and the sound saved is whole.
void tst_SoundOnly::plainFileGoesOnAfterItsParts()
{
    QFETCH(bool, sameVersion);
    const QByteArray route = "ranges.example/f/ten.mp4";
    m_media.RouteTenMinutes(*m_server, route, 2 * 1024 * 1024, "\"ten-1\"");
    const std::string address = "http://" + route.toStdString();
    const std::string target = Target(QStringLiteral("Film.m4a")).toStdString();
    // Each run has its own MediaDownload, so the second knows of the first only through the resume
    // point and the files left in the folder.
    const auto run = [this, &address, &target](const ResumePoint &resume, bool stopAfterAPart) {
        MediaDownload download(*m_engine, m_clock);
        download.SetQuality(vqSoundOnly);
        download.SetRetryUnit(std::chrono::milliseconds(1));
        QSignalSpy finished(&download, &MediaDownload::finished);
        // The head is the first part written; the first part after it is the second.
        if (stopAfterAPart)
            connect(&download, &MediaDownload::checkpointChanged, this, [&download] {
                if (download.Checkpoint().tracks[0].partsWritten >= 2)
                    download.Stop();
            });
        download.Start(address, target, std::string(), resume);
        const bool ended = finished.wait(Bound);
        // QVERIFY returns without a value and cannot be used in this lambda, so a timeout becomes
        // a Failed result that the caller's comparisons report.
        return std::pair(ended ? finished.first().first().value<TransferResult>() : TransferResult{Outcome::Failed, "did not end"},
                         download.Checkpoint());
    };

    const auto [stopped, point] = run({}, true);
    QCOMPARE(stopped.outcome, Outcome::Stopped);
    // Exactly two: the stop took effect before a third part was written.
    QCOMPARE(point.tracks[0].partsWritten, 2);
    constexpr qint64 HeadBytes = 1024 * 1024;
    constexpr qint64 PartBytes = 4 * 1024 * 1024;
    // 1048576 + 4194304 = 5242880 bytes, which is also the offset where the next part starts.
    QCOMPARE(point.tracks[0].partsBytes, HeadBytes + PartBytes);
    // The server's log covers both runs; this count lets mid() below keep the second run's ranges
    // only.
    const qsizetype before = m_server->requestedRanges(route).size();
    if (!sameVersion)
        m_media.RouteTenMinutes(*m_server, route, 2 * 1024 * 1024, "\"ten-2\"");

    const auto [saved, after] = run(point, false);
    QCOMPARE(saved.reason, std::string());
    QCOMPARE(saved.outcome, Outcome::Finished);
    const QList<QByteArray> later = m_server->requestedRanges(route).mid(before);
    // The part already written is bytes=1048576-5242879. It must be absent for the same version
    // and present for another, hence the comparison with sameVersion.
    QVERIFY2(later.contains("bytes=" + QByteArray::number(HeadBytes) + "-" + QByteArray::number(HeadBytes + PartBytes - 1)) != sameVersion,
             later.join(' ').constData());
    // The next part, bytes=5242880-9437183, is needed in both rows. Range ends are inclusive,
    // hence the - 1, and a shorter file ends the range at its last byte.
    QVERIFY2(later.contains("bytes=" + QByteArray::number(HeadBytes + PartBytes) + "-" + QByteArray::number(std::min(m_media.TenMinutesSize(), HeadBytes + 2 * PartBytes) - 1)),
             later.join(' ').constData());
    const QString file = Target(QStringLiteral("Film.m4a"));
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList{QStringLiteral("Film.m4a")});
    QCOMPARE(ProbeStreams(file).size(), std::size_t(1));
    // A part lost or written twice at the seam could still leave one audio stream, so length and
    // decoding are checked too.
    QVERIFY2(std::abs(ProbeSeconds(file) - 600) <= 1, qPrintable(QString::number(ProbeSeconds(file))));
    QCOMPARE(DecodeErrors(file), QByteArray());
}

QTEST_GUILESS_MAIN(tst_SoundOnly)
#include "tst_SoundOnly.moc"
