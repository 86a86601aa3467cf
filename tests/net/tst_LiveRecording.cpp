#include "core/TickClock.h"
#include "net/BatchDownloads.h"
#include "net/HttpEngine.h"
#include "net/MediaDownload.h"
#include "support/FileBytes.h"
#include "support/FixtureServer.h"
#include "support/LiveStream.h"
#include "support/MediaProbe.h"
#include "support/SmallDisk.h"
#include "support/StreamMedia.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int Bound = 60000; // ms: no recording here takes this long
using Outcome = TransferResult::Outcome;

} // namespace

// A live HLS stream is recorded until it ends or is stopped, and saved as a playable file
// under its final name in every case.
class tst_LiveRecording final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void recordedUntilTheStreamEnds_data();
    void recordedUntilTheStreamEnds();
    void stoppedRecordingIsSaved_data();
    void stoppedRecordingIsSaved();
    void fullDiskEndsTheRecording();
    void deletedRecordingKeepsWhatItRecorded_data();
    void deletedRecordingKeepsWhatItRecorded();
    void resumedRecordingCountsTheEarlierRun();

private:
    void Start(MediaDownload &download, const QByteArray &playlist, const QString &target);
    QString Target(const QString &name) const { return m_folder->filePath(name); }

    StreamMedia m_media;
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<LiveStream> m_live;
    std::unique_ptr<HttpEngine> m_engine;
    std::unique_ptr<QTemporaryDir> m_folder;
    SteadyTickClock m_clock;
};

void tst_LiveRecording::initTestCase()
{
    QVERIFY2(m_media.MakeLive(), qPrintable(m_media.Error()));
}

void tst_LiveRecording::init()
{
    m_server = std::make_unique<FixtureServer>();
    m_engine = std::make_unique<HttpEngine>(std::string());
    m_engine->SetProxySource(m_server->proxySource());
    m_folder = std::make_unique<QTemporaryDir>();
    m_live = std::make_unique<LiveStream>(m_media);
    m_live->Route(*m_server, "live.example");
}

void tst_LiveRecording::cleanup()
{
    m_engine.reset();
    m_live.reset();
    m_server.reset();
    m_folder.reset();
}

void tst_LiveRecording::Start(MediaDownload &download, const QByteArray &playlist, const QString &target)
{
    connect(&download, &MediaDownload::nameNeeded, this, [&download](const std::string &path) { download.GoOn(path, false); });
    download.Start("http://live.example/live/" + playlist.toStdString(), target.toStdString(), std::string());
}

void tst_LiveRecording::recordedUntilTheStreamEnds_data()
{
    QTest::addColumn<QByteArray>("playlist");
    QTest::addColumn<int>("goneAt");   // -1: never
    QTest::addColumn<int>("jumpBy");   // at window 3; 1: no jump
    QTest::addColumn<int>("missing");  // a segment that answers 404; -1: none
    QTest::addColumn<QString>("saved");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("note");

    // Each segment offered is recorded, twelve seconds in all.
    QTest::newRow("end tag") << "m.m3u8"_ba << -1 << 1 << -1 << u"Talk.ts"_s << 12.0 << QString();
    QTest::newRow("end tag, picture and sound joined") << "master.m3u8"_ba << -1 << 1 << -1 << u"Talk.mp4"_s << 12.0 << QString();
    // Gone from the window at 4: segments 0-5 were offered, then 404 for three seconds.
    QTest::newRow("playlist gone") << "m.m3u8"_ba << 4 << 1 << -1 << u"Talk.ts"_s << 6.0 << QString();
    // Segments 6 and 7 leave the window before a reload sees them: the file's time line
    // keeps their place.
    QTest::newRow("gap") << "m.m3u8"_ba << -1 << 5 << -1 << u"Talk.ts"_s << 12.0 << u"1 gap, 2 s missing"_s;
    // A segment offered but not to be had is passed over, as a gap.
    QTest::newRow("segment missing") << "m.m3u8"_ba << -1 << 1 << 5 << u"Talk.ts"_s << 12.0 << u"1 gap, 1 s missing"_s;
    // A live DASH manifest, by the server's clock, to where it turns static.
    QTest::newRow("DASH, turned static") << "live.mpd"_ba << -1 << 1 << -1 << u"Talk.mp4"_s << 12.0 << QString();
    QTest::newRow("DASH, manifest gone") << "live.mpd"_ba << 4 << 1 << -1 << u"Talk.mp4"_s << 6.0 << QString();
    // Segments 6 and 7 leave the time shift buffer before a reload sees them.
    QTest::newRow("DASH, gap") << "live.mpd"_ba << -1 << 5 << -1 << u"Talk.mp4"_s << 12.0 << u"1 gap, 2 s missing"_s;
}

void tst_LiveRecording::recordedUntilTheStreamEnds()
{
    QFETCH(QByteArray, playlist);
    QFETCH(int, goneAt);
    QFETCH(int, jumpBy);
    QFETCH(int, missing);
    QFETCH(QString, saved);
    QFETCH(double, seconds);
    QFETCH(QString, note);
    if (goneAt >= 0)
        m_live->GoneAt(goneAt);
    else
        m_live->EndAtTheLast();
    m_live->JumpAt(3, jumpBy);
    if (missing >= 0)
        m_live->MissingAt(missing);

    MediaDownload download(*m_engine, m_clock);
    QSignalSpy finished(&download, &MediaDownload::finished);
    Start(download, playlist, Target(u"Talk.mp4"_s));
    QTRY_VERIFY_WITH_TIMEOUT(download.Progress().RecordedText() >= "Recording 00:00:02", Bound);
    QVERIFY(!download.Progress().Percent());
    QVERIFY(finished.wait(Bound));
    const TransferResult result = finished.first().first().value<TransferResult>();
    QCOMPARE(result.outcome, Outcome::Finished);
    QCOMPARE(QString::fromStdString(result.reason), note);
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList{saved});
    const double lasts = ProbeSeconds(Target(saved));
    QVERIFY2(std::abs(lasts - seconds) <= 1, qPrintable(u"lasts %1 s"_s.arg(lasts)));
    QCOMPARE(DecodeErrors(Target(saved)), QByteArray());
    if (missing >= 0)
        QVERIFY(FileBytes(Target(saved)) == m_live->MuxedBytes(0, missing - 1) + m_live->MuxedBytes(missing + 1, LiveStream::Segments - 1));
}

void tst_LiveRecording::stoppedRecordingIsSaved_data()
{
    QTest::addColumn<QByteArray>("playlist");
    QTest::addColumn<bool>("soundOnly");
    QTest::addColumn<QString>("saved");

    QTest::newRow("one track") << "m.m3u8"_ba << false << u"Talk.ts"_s;
    QTest::newRow("picture and sound joined") << "master.m3u8"_ba << false << u"Talk.mp4"_s;
    // The sound rendition alone, taken out of its segments.
    QTest::newRow("sound only") << "master.m3u8"_ba << true << u"Talk.m4a"_s;
    QTest::newRow("DASH picture and sound joined") << "live.mpd"_ba << false << u"Talk.mp4"_s;
}

// Stop ends the recording with what it has: the segment under way (segment 6, stalled
// halfway) is left out, segments 0-5 saved under the final name.
void tst_LiveRecording::stoppedRecordingIsSaved()
{
    QFETCH(QByteArray, playlist);
    QFETCH(bool, soundOnly);
    QFETCH(QString, saved);
    m_live->StallFrom(6);
    // The window, not the host's budget, bounds the segments on their way.
    m_engine->Hosts().SetPerHost(8);

    MediaDownload download(*m_engine, m_clock);
    if (soundOnly)
        download.SetQuality(vqSoundOnly);
    QSignalSpy finished(&download, &MediaDownload::finished);
    Start(download, playlist, Target(u"Talk.mp4"_s));
    QTRY_VERIFY_WITH_TIMEOUT(download.Progress().RecordedText() == "Recording 00:00:06", Bound);
    // Half of segment 6 has come (of each track).
    QTRY_VERIFY_WITH_TIMEOUT(m_live->Served() == (playlist == "m.m3u8" || soundOnly ? 9 : 18), Bound);
    download.Stop();
    download.Stop(); // a second stop changes nothing
    QVERIFY(finished.wait(Bound));
    QCOMPARE(finished.first().first().value<TransferResult>().outcome, Outcome::Finished);
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList{saved});
    if (playlist == "m.m3u8")
        QVERIFY(FileBytes(Target(saved)) == m_live->MuxedBytes(0, 5));
    const double lasts = ProbeSeconds(Target(saved));
    QVERIFY2(std::abs(lasts - 6) <= 1, qPrintable(u"lasts %1 s"_s.arg(lasts)));
    QCOMPARE(DecodeErrors(Target(saved)), QByteArray());
    QTest::qWait(0);
    QCOMPARE(finished.size(), 1);
}

// A disk that fills ends the recording: the segments that fit whole are saved.
void tst_LiveRecording::fullDiskEndsTheRecording()
{
    SmallDisk disk("150k");
    if (!disk.IsReady())
        QSKIP("mounting a small file system needs root");
    m_live->EndAtTheLast(); // should the disk hold it all, the test ends with a failure, not a wait

    MediaDownload download(*m_engine, m_clock);
    QSignalSpy finished(&download, &MediaDownload::finished);
    Start(download, "m.m3u8", disk.filePath(u"Talk.mp4"_s));
    QVERIFY(finished.wait(Bound));
    const TransferResult result = finished.first().first().value<TransferResult>();
    QCOMPARE(result.outcome, Outcome::Finished);
    QCOMPARE(QString::fromStdString(result.reason), u"Disk full"_s);
    QCOMPARE(QDir(disk.filePath({})).entryList(QDir::Files), QStringList{u"Talk.ts"_s});
    const QByteArray saved = FileBytes(disk.filePath(u"Talk.ts"_s));
    // Whole segments, from the first on.
    int segments = 0;
    while (segments < LiveStream::Segments && m_live->MuxedBytes(0, segments).size() <= saved.size())
        ++segments;
    QVERIFY(segments > 1);
    QVERIFY(saved.startsWith(m_live->MuxedBytes(0, segments - 2)));
    QVERIFY(saved == m_live->MuxedBytes(0, segments - 1));
}

void tst_LiveRecording::deletedRecordingKeepsWhatItRecorded_data()
{
    QTest::addColumn<bool>("pausedFirst");
    QTest::newRow("deleted") << false;
    // A live stream cannot wait: the pause is refused and the recording goes on.
    QTest::newRow("pause refused, then deleted") << true;
}

// Delete with the files kept ends a recording as Stop does: the segments before the one
// under way (6, stalled halfway) saved under the final name, no part left.
void tst_LiveRecording::deletedRecordingKeepsWhatItRecorded()
{
    QFETCH(bool, pausedFirst);
    m_live->StallFrom(6);
    BatchDownloads batch(*m_engine);
    const RowId id = batch.Add("Talk", "http://live.example/live/m.m3u8", Target(u"Talk.ts"_s).toStdString(), {}, vqNormal);
    QTRY_VERIFY_WITH_TIMEOUT(batch.Row(id) && batch.Row(id)->recordedText == "Recording 00:00:06", Bound);
    QTRY_VERIFY_WITH_TIMEOUT(m_live->Served() == 9, Bound);
    if (pausedFirst) {
        batch.Pause(id);
        QCOMPARE(batch.Row(id)->state, DownloadRow::State::Running);
    }

    batch.Delete(id, false);

    QVERIFY(batch.Rows().empty());
    QTRY_COMPARE_WITH_TIMEOUT(QDir(m_folder->path()).entryList(QDir::Files), QStringList{u"Talk.ts"_s}, Bound);
    QTRY_VERIFY_WITH_TIMEOUT(FileBytes(Target(u"Talk.ts"_s)) == m_live->MuxedBytes(0, 5), Bound);
}

// A recording that goes on from its .part (after a kill) tells the length recorded in all:
// while nothing new has come, the earlier run's four segments.
void tst_LiveRecording::resumedRecordingCountsTheEarlierRun()
{
    m_live->StallFrom(4);
    ResumePoint kept;
    {
        MediaDownload first(*m_engine, m_clock);
        Start(first, "m.m3u8", Target(u"Talk.mp4"_s));
        QTRY_VERIFY_WITH_TIMEOUT(first.Progress().RecordedText() == "Recording 00:00:04", Bound);
        kept = first.Checkpoint();
    } // gone without a stop, as in a kill
    QCOMPARE(kept.tracks[0].partsWritten, 4);
    m_live->StallFrom(0);

    MediaDownload second(*m_engine, m_clock);
    QSignalSpy finished(&second, &MediaDownload::finished);
    connect(&second, &MediaDownload::nameNeeded, this, [&second](const std::string &path) { second.GoOn(path, false); });
    second.Start("http://live.example/live/m.m3u8", Target(u"Talk.ts"_s).toStdString(), std::string(), kept);
    QTRY_VERIFY_WITH_TIMEOUT(second.Progress().RecordedText() == "Recording 00:00:04", Bound);
    second.Stop();
    QVERIFY(finished.wait(Bound));
    QVERIFY(FileBytes(Target(u"Talk.ts"_s)) == m_live->MuxedBytes(0, 3));
}

QTEST_GUILESS_MAIN(tst_LiveRecording)
#include "tst_LiveRecording.moc"
