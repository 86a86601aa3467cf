#include "core/TickClock.h"
#include "net/HttpEngine.h"
#include "net/MediaDownload.h"
#include "support/FileBytes.h"
#include "support/FixtureServer.h"
#include "support/MediaProbe.h"
#include "support/StreamMedia.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int Bound = 60000; // ms: no stream here takes this long
using Outcome = TransferResult::Outcome;
using Dash = StreamMedia::Dash;

bool Requested(const std::vector<RecordedRequest> &requests, const QByteArray &path)
{
    return std::any_of(requests.begin(), requests.end(), [&](const RecordedRequest &request) { return request.path == path; });
}

} // namespace

class tst_StreamTransfer final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void picturesAndSoundBecomeOneFile_data();
    void picturesAndSoundBecomeOneFile();
    void refusedManifestsWriteNothing_data();
    void refusedManifestsWriteNothing();
    void pictureThatMp4CannotHoldIsJoinedIntoMatroska();
    void soundSegmentFailingForGoodEndsTheStream();
    void stopWhileJoiningKeepsTheTracks();
    void damagedSoundIsNeverSavedAsAShortFile();
    void linkedJoinedPartIsNeverFollowed();
    void windowOfSixSpansBothTracks();
    void aTrackIsReadAsMediaOnly();

private:
    // Runs the download to its end (bounded) and returns the result.
    TransferResult Run(MediaDownload &download, const QByteArray &url, const QString &target);
    QString Target(const QString &name) const { return m_folder->filePath(name); }
    QStringList Files() const { return QDir(m_folder->path()).entryList(QDir::Files, QDir::Name); }

    StreamMedia m_media;
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<HttpEngine> m_engine;
    std::unique_ptr<QTemporaryDir> m_folder;
    SteadyTickClock m_clock;
};

void tst_StreamTransfer::initTestCase()
{
    QVERIFY2(m_media.Make(), qPrintable(m_media.Error()));
}

void tst_StreamTransfer::init()
{
    m_server = std::make_unique<FixtureServer>();
    m_engine = std::make_unique<HttpEngine>(std::string());
    m_engine->SetProxySource(m_server->proxySource());
    m_folder = std::make_unique<QTemporaryDir>();
}

void tst_StreamTransfer::cleanup()
{
    m_engine.reset();
    m_server.reset();
    m_folder.reset();
}

TransferResult tst_StreamTransfer::Run(MediaDownload &download, const QByteArray &url, const QString &target)
{
    QSignalSpy finished(&download, &MediaDownload::finished);
    // The container's own name, as its owner would give it with nothing in the way.
    const QMetaObject::Connection naming = connect(&download, &MediaDownload::nameNeeded, this,
                                                   [&download](const std::string &path) { download.GoOn(path, false); });
    download.Start(url.toStdString(), target.toStdString(), std::string());
    const bool ended = finished.wait(Bound);
    disconnect(naming);
    if (!ended || finished.size() != 1)
        return {Outcome::Failed, "did not end in time"};
    return finished.first().first().value<TransferResult>();
}

void tst_StreamTransfer::picturesAndSoundBecomeOneFile_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("chosenSound"); // a request of the chosen sound ...
    QTest::addColumn<QByteArray>("otherSound");  // ... and none of the other
    QTest::newRow("HLS, the locale's language") << QByteArray("http://hls.example/s/master.m3u8") << "de_AT"
                                                << QByteArray("/s/de0.ts") << QByteArray("/s/en0.ts");
    QTest::newRow("HLS, no rendition in the locale's language: the default")
        << QByteArray("http://hls.example/s/master.m3u8") << "fr_FR" << QByteArray("/s/en0.ts") << QByteArray("/s/de0.ts");
    QTest::newRow("DASH SegmentTemplate $Number$") << QByteArray("http://dash.example/template/film.mpd") << "de_DE"
                                                   << QByteArray("/template/c-1-001.m4s") << QByteArray("/template/c-2-001.m4s");
    QTest::newRow("DASH SegmentTimeline $Time$") << QByteArray("http://dash.example/timeline/film.mpd") << "en_GB"
                                                 << QByteArray("/timeline/t-2-3000.m4s") << QByteArray("/timeline/t-1-0.m4s");
    QTest::newRow("DASH SegmentList") << QByteArray("http://dash.example/list/film.mpd") << "de"
                                      << QByteArray("/list/sound-1.m4s") << QByteArray("/list/sound-2.m4s");
    QTest::newRow("DASH SegmentBase") << QByteArray("http://dash.example/base/film.mpd") << "de_CH.UTF-8"
                                      << QByteArray("/base/sound-de.m4a") << QByteArray("/base/sound-en.m4a");
    QTest::newRow("DASH by its answer's type") << QByteArray("http://dash.example/template/play?id=3") << "de_DE"
                                               << QByteArray("/template/c-1-004.m4s") << QByteArray("/template/c-2-001.m4s");
}

void tst_StreamTransfer::picturesAndSoundBecomeOneFile()
{
    QFETCH(QByteArray, address);
    QFETCH(QString, locale);
    QFETCH(QByteArray, chosenSound);
    QFETCH(QByteArray, otherSound);
    m_media.RouteHls(*m_server, "hls.example/s");
    m_media.RouteDash(*m_server, "dash.example/template", Dash::Template);
    m_media.RouteDash(*m_server, "dash.example/timeline", Dash::Timeline);
    m_media.RouteDash(*m_server, "dash.example/list", Dash::List);
    m_media.RouteDash(*m_server, "dash.example/base", Dash::Base);
    FixtureResponse typed = FixtureResponse::Literal(m_media.DashManifest(Dash::Template));
    typed.headers = {{"Content-Type", "application/dash+xml"}};
    m_server->route("dash.example/template/play?id=3", typed);

    MediaDownload download(*m_engine, m_clock);
    download.SetLocaleLanguage(locale.toStdString());
    QSignalSpy renamed(&download, &MediaDownload::targetChanged);
    const TransferResult result = Run(download, address, Target(QStringLiteral("Film.stream")));
    QCOMPARE(result.reason, std::string());
    QCOMPARE(result.outcome, Outcome::Finished);
    QCOMPARE(QString::fromStdString(download.TargetPath()), Target(QStringLiteral("Film.mp4")));
    QCOMPARE(renamed.size(), 1);
    // The temporary files are gone; only the joined one is left.
    QCOMPARE(Files(), QStringList{QStringLiteral("Film.mp4")});

    const std::vector<ProbedStream> streams = ProbeStreams(Target(QStringLiteral("Film.mp4")));
    QCOMPARE(streams.size(), std::size_t(2));
    const auto picture = std::find_if(streams.begin(), streams.end(), [](const ProbedStream &s) { return s.type == QStringLiteral("video"); });
    const auto sound = std::find_if(streams.begin(), streams.end(), [](const ProbedStream &s) { return s.type == QStringLiteral("audio"); });
    QVERIFY(picture != streams.end() && sound != streams.end());
    for (const ProbedStream &stream : streams)
        QVERIFY2(std::abs(stream.duration - StreamMedia::Seconds) <= StreamMedia::SegmentSeconds,
                 qPrintable(stream.type + QStringLiteral(" lasts ") + QString::number(stream.duration)));
    QVERIFY2(std::abs(picture->start - sound->start) < 0.1,
             qPrintable(QStringLiteral("picture from %1, sound from %2").arg(picture->start).arg(sound->start)));
    QCOMPARE(ProbeFormat(Target(QStringLiteral("Film.mp4"))), QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2"));
    QCOMPARE(DecodeErrors(Target(QStringLiteral("Film.mp4"))), QByteArray());

    const std::vector<RecordedRequest> requests = m_server->requests();
    QVERIFY2(Requested(requests, chosenSound), chosenSound.constData());
    QVERIFY2(!Requested(requests, otherSound), otherSound.constData());
    for (const RecordedRequest &request : requests)
        QVERIFY(request.viaProxy);
}

void tst_StreamTransfer::refusedManifestsWriteNothing_data()
{
    QTest::addColumn<QByteArray>("mpdAttributes");
    QTest::addColumn<QByteArray>("pictureSetChildren");
    QTest::addColumn<QString>("reason");
    // Live, with nothing to reckon its segments from.
    QTest::newRow("live without a start time") << QByteArray(R"(type="dynamic" minimumUpdatePeriod="PT2S")") << QByteArray()
                                               << QStringLiteral("A live manifest without a start time");
    QTest::newRow("DRM") << QByteArray()
                         << QByteArray(R"(<ContentProtection schemeIdUri="urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed"/>)")
                         << QStringLiteral("This stream is protected (DRM)");
}

void tst_StreamTransfer::refusedManifestsWriteNothing()
{
    QFETCH(QByteArray, mpdAttributes);
    QFETCH(QByteArray, pictureSetChildren);
    QFETCH(QString, reason);
    m_media.RouteDash(*m_server, "dash.example/refused", Dash::Template, mpdAttributes, pictureSetChildren);

    MediaDownload download(*m_engine, m_clock);
    const TransferResult result = Run(download, "http://dash.example/refused/film.mpd", Target(QStringLiteral("Film.mpd")));
    QCOMPARE(result.outcome, Outcome::Failed);
    QCOMPARE(QString::fromStdString(result.reason), reason);
    QCOMPARE(Files(), QStringList());
    QCOMPARE(m_server->requests().size(), std::size_t(1)); // the manifest alone
}

// The container is known only once joined: its name is asked for again, and the tracks
// of the earlier name go.
void tst_StreamTransfer::pictureThatMp4CannotHoldIsJoinedIntoMatroska()
{
    m_media.RouteHls(*m_server, "hls.example/m", StreamMedia::Picture::Mpeg2);
    MediaDownload download(*m_engine, m_clock);
    const TransferResult result = Run(download, "http://hls.example/m/master.m3u8", Target(QStringLiteral("Film.stream")));
    QCOMPARE(result.reason, std::string());
    QCOMPARE(result.outcome, Outcome::Finished);
    QCOMPARE(QString::fromStdString(download.TargetPath()), Target(QStringLiteral("Film.mkv")));
    QCOMPARE(Files(), QStringList{QStringLiteral("Film.mkv")});
    QCOMPARE(ProbeStreams(Target(QStringLiteral("Film.mkv"))).size(), std::size_t(2));
    QCOMPARE(ProbeFormat(Target(QStringLiteral("Film.mkv"))), QStringLiteral("matroska,webm"));
    QCOMPARE(DecodeErrors(Target(QStringLiteral("Film.mkv"))), QByteArray());
}

void tst_StreamTransfer::soundSegmentFailingForGoodEndsTheStream()
{
    m_media.RouteDash(*m_server, "dash.example/broken", Dash::Template);
    FixtureResponse missing = FixtureResponse::Literal("No such segment\n");
    missing.status = 404;
    m_server->route("dash.example/broken/c-1-003.m4s", missing);

    MediaDownload download(*m_engine, m_clock);
    download.SetLocaleLanguage("de_DE");
    const TransferResult result = Run(download, "http://dash.example/broken/film.mpd", Target(QStringLiteral("Film.mpd")));
    QCOMPARE(result.outcome, Outcome::Failed);
    QCOMPARE(result.reason, std::string("Sound segment 4 of 5: HTTP 404 Not Found"));
    // Nothing under the final name; what came stays in the tracks' .part files.
    QVERIFY(!QFile::exists(Target(QStringLiteral("Film.mp4"))));
    QVERIFY(!QFile::exists(Target(QStringLiteral("Film.mp4.part"))));
    QCOMPARE(Files(), (QStringList{QStringLiteral("Film.mp4.audio.part"), QStringLiteral("Film.mp4.video.part")}));
}

// Segments that arrive whole but hold no sound the demuxer can read: the join would copy
// half the sound, and such a file is not the one the playlist names.
void tst_StreamTransfer::damagedSoundIsNeverSavedAsAShortFile()
{
    m_media.RouteHls(*m_server, "hls.example/d");
    for (const QByteArray segment : {"en2.ts", "en3.ts"})
        m_server->route("hls.example/d/" + segment, FixtureResponse::Literal(FixtureServer::PatternBytes(0, 60000)));
    MediaDownload download(*m_engine, m_clock);
    download.SetLocaleLanguage("en_US");
    const TransferResult result = Run(download, "http://hls.example/d/master.m3u8", Target(QStringLiteral("Film.stream")));
    QCOMPARE(result.outcome, Outcome::Failed);
    QVERIFY2(QString::fromStdString(result.reason).startsWith(QStringLiteral("Sound track incomplete (")),
             result.reason.c_str());
    QVERIFY2(QString::fromStdString(result.reason).endsWith(QStringLiteral(" of 4.0 s)")), result.reason.c_str());
    QVERIFY(!QFile::exists(Target(QStringLiteral("Film.mp4"))));
}

// The joined file is written through a descriptor of its own: a link planted under its
// .part name is not followed.
void tst_StreamTransfer::linkedJoinedPartIsNeverFollowed()
{
    m_media.RouteDash(*m_server, "dash.example/link", Dash::Template);
    const QString outside = m_folder->filePath(QStringLiteral("outside.txt"));
    QVERIFY(WriteFileBytes(outside, "keep me"));
    QVERIFY(QFile::link(outside, Target(QStringLiteral("Film.mp4.part"))));
    MediaDownload download(*m_engine, m_clock);
    const TransferResult result = Run(download, "http://dash.example/link/film.mpd", Target(QStringLiteral("Film.mp4")));
    QCOMPARE(result.outcome, Outcome::Failed);
    QCOMPARE(FileBytes(outside), QByteArray("keep me"));
    QVERIFY(!QFile::exists(Target(QStringLiteral("Film.mp4"))));
}

void tst_StreamTransfer::stopWhileJoiningKeepsTheTracks()
{
    m_media.RouteDash(*m_server, "dash.example/stop", Dash::Template);
    MediaDownload download(*m_engine, m_clock);
    QSignalSpy finished(&download, &MediaDownload::finished);
    bool stopped = false;
    connect(&download, &MediaDownload::progressChanged, this, [&] {
        if (!stopped && !download.Progress().Note().empty()) {
            stopped = true;
            download.Stop(); // the join is under way
        }
    });
    download.Start("http://dash.example/stop/film.mpd", Target(QStringLiteral("Film.mp4")).toStdString(), std::string());
    QVERIFY(finished.wait(Bound));
    QVERIFY(stopped);
    QCOMPARE(finished.first().first().value<TransferResult>().outcome, Outcome::Stopped);
    QCOMPARE(Files(), (QStringList{QStringLiteral("Film.mp4.audio.part"), QStringLiteral("Film.mp4.video.part")}));
}

void tst_StreamTransfer::windowOfSixSpansBothTracks()
{
    m_media.RouteDash(*m_server, "dash.example/slow", Dash::Template, {}, {}, 1500);
    // The host's budget allows more than the window.
    m_engine->Hosts().SetPerHost(8);
    QElapsedTimer clock;
    clock.start();
    QList<std::pair<qint64, QByteArray>> segments; // when each was asked for
    connect(m_server.get(), &FixtureServer::requestReceived, this, [&](const RecordedRequest &request) {
        if (request.path.endsWith(".m4s"))
            segments += {clock.elapsed(), request.path};
    });
    MediaDownload download(*m_engine, m_clock);
    download.SetLocaleLanguage("en_US");
    QCOMPARE(Run(download, "http://dash.example/slow/film.mpd", Target(QStringLiteral("Film.mp4"))).outcome, Outcome::Finished);

    // Six go out at once, picture and sound among them; the seventh once one has come.
    QVERIFY(segments.size() > 6);
    const qint64 first = segments.front().first;
    QStringList firstSix;
    for (qsizetype i = 0; i < 6; ++i) {
        QVERIFY(segments[i].first < first + 1000);
        firstSix += QString::fromUtf8(segments[i].second);
    }
    QVERIFY2(segments[6].first >= first + 1400, qPrintable(QString::number(segments[6].first - first)));
    QVERIFY2(!firstSix.filter(QStringLiteral("-0")).isEmpty() && !firstSix.filter(QStringLiteral("-2")).isEmpty(), qPrintable(firstSix.join(u' ')));
}

void tst_StreamTransfer::aTrackIsReadAsMediaOnly()
{
    // A picture that is a playlist would make a reader that follows it take in a file
    // of this machine: here a real picture, which would make the join succeed.
    m_media.RouteDash(*m_server, "dash.example/leak", Dash::Base);
    const QByteArray local = QUrl::fromLocalFile(m_media.FilePath(QStringLiteral("pic0.ts"))).toEncoded();
    m_server->route("dash.example/leak/video.mp4",
                    FixtureResponse::Literal("#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\n" + local + "\n#EXT-X-ENDLIST\n"));

    MediaDownload download(*m_engine, m_clock);
    const TransferResult result = Run(download, "http://dash.example/leak/film.mpd", Target(QStringLiteral("Film.mp4")));
    QCOMPARE(result.outcome, Outcome::Failed);
    QVERIFY2(result.reason.starts_with("Cannot read the downloaded picture: "), result.reason.c_str());
    QCOMPARE(Files(), (QStringList{QStringLiteral("Film.mp4.audio.part"), QStringLiteral("Film.mp4.video.part")}));
}

QTEST_GUILESS_MAIN(tst_StreamTransfer)
#include "tst_StreamTransfer.moc"
