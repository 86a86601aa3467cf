#include "core/TickClock.h"
#include "core/TimeSection.h"
#include "net/HttpEngine.h"
#include "net/MediaDownload.h"
#include "net/Remux.h"
#include "support/FixtureServer.h"
#include "support/MediaProbe.h"
#include "support/StreamMedia.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>
#include <memory>

namespace {

constexpr int Bound = 60000; // ms: no stream here takes this long
using Outcome = TransferResult::Outcome;

} // namespace

// A part of a stream: only the segments it overlaps are fetched, and the file is cut at
// key frames without re-encoding.
class tst_StreamSection final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void onlyTheSectionIsFetchedAndSaved_data();
    void onlyTheSectionIsFetchedAndSaved();
    void sectionPastTheEndFetchesNoMedia_data();
    void sectionPastTheEndFetchesNoMedia();
    void faststartFileFetchesOnlyTheSection();
    void faststartFileSectionPastTheEndFetchesNoMedia();
    void unfetchedSamplesFailTheCut();

private:
    TransferResult Run(MediaDownload &download, const QByteArray &address, const QString &section);
    QString Target(const QString &name) const { return m_folder->filePath(name); }
    int Requests(const QByteArray &prefix) const;
    qint64 ServedBytes(const QByteArray &hostAndPath, qint64 fileSize) const;

    StreamMedia m_media;
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<HttpEngine> m_engine;
    std::unique_ptr<QTemporaryDir> m_folder;
    SteadyTickClock m_clock;
};

void tst_StreamSection::initTestCase()
{
    QVERIFY2(m_media.MakeLong(), qPrintable(m_media.Error()));
    QVERIFY2(m_media.MakeTenMinutes(), qPrintable(m_media.Error()));
}

void tst_StreamSection::init()
{
    m_server = std::make_unique<FixtureServer>();
    m_engine = std::make_unique<HttpEngine>(std::string());
    m_engine->SetProxySource(m_server->proxySource());
    m_folder = std::make_unique<QTemporaryDir>();
    m_media.RouteLong(*m_server, "long.example/l");
    m_media.RouteTenMinutes(*m_server, "long.example/f/ten.mp4");
}

void tst_StreamSection::cleanup()
{
    m_engine.reset();
    m_server.reset();
    m_folder.reset();
}

TransferResult tst_StreamSection::Run(MediaDownload &download, const QByteArray &address, const QString &section)
{
    download.SetSection(ParseTimeSection(section.toStdString()));
    download.SetRetryUnit(std::chrono::milliseconds(1));
    QSignalSpy finished(&download, &MediaDownload::finished);
    connect(&download, &MediaDownload::nameNeeded, this, [&download](const std::string &path) { download.GoOn(path, false); });
    download.Start(address.toStdString(), Target(QStringLiteral("Film.mp4")).toStdString(), std::string());
    if (!finished.wait(Bound))
        return {Outcome::Failed, "did not end in time"};
    return finished.first().first().value<TransferResult>();
}

int tst_StreamSection::Requests(const QByteArray &prefix) const
{
    const std::vector<RecordedRequest> requests = m_server->requests();
    return int(std::count_if(requests.begin(), requests.end(),
                             [&prefix](const RecordedRequest &request) { return request.path.startsWith(prefix); }));
}

// What the server sent of the file: each range asked for, or all of it for a request of none.
qint64 tst_StreamSection::ServedBytes(const QByteArray &hostAndPath, qint64 fileSize) const
{
    qint64 bytes = 0;
    for (const QByteArray &range : m_server->requestedRanges(hostAndPath)) {
        if (range.isEmpty()) {
            bytes += fileSize;
            continue;
        }
        const QList<QByteArray> ends = range.mid(range.indexOf('=') + 1).split('-');
        const qint64 first = ends.value(0).toLongLong();
        const qint64 last = ends.value(1).isEmpty() ? fileSize - 1 : std::min(ends.value(1).toLongLong(), fileSize - 1);
        bytes += last - first + 1;
    }
    return bytes;
}

void tst_StreamSection::onlyTheSectionIsFetchedAndSaved_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("picture"); // the start of the paths that bring the picture
    QTest::addColumn<int>("most");           // requests of them
    // 3.5-7.5 s of 10 s in 2-s segments: those from 2, 4 and 6 s; the cut starts at the key
    // frame of 2 s and ends with the frame at 7.52 s, which lasts to 7.56 s. A file is
    // fetched whole and cut alike.
    QTest::newRow("DASH") << QByteArray("http://long.example/l/long.mpd") << QByteArray("/l/chunk-0-") << 3;
    QTest::newRow("HLS") << QByteArray("http://long.example/l/long.m3u8") << QByteArray("/l/long-") << 3;
    // Its first answer shows no ranges: then it is fetched whole.
    QTest::newRow("MP4 file") << QByteArray("http://long.example/l/long.mp4") << QByteArray("/l/long.mp4") << 2;
}

void tst_StreamSection::onlyTheSectionIsFetchedAndSaved()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, picture);
    QFETCH(int, most);
    MediaDownload download(*m_engine, m_clock);
    QSignalSpy asked(&download, &MediaDownload::nameNeeded);
    const TransferResult result = Run(download, address, QStringLiteral("0:03.5-0:07.5"));
    QCOMPARE(result.reason, std::string());
    QCOMPARE(result.outcome, Outcome::Finished);
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList{QStringLiteral("Film.mp4")});
    QCOMPARE(asked.size(), 0); // an MP4 file was asked for
    const int fetched = Requests(picture);
    QVERIFY2(fetched >= 1 && fetched <= most, qPrintable(QString::number(fetched)));
    QCOMPARE(QString::fromStdString(download.Progress().Note()), QStringLiteral("Section 0:02.0-0:07.6"));

    const QString file = Target(QStringLiteral("Film.mp4"));
    const double seconds = ProbeSeconds(file);
    QVERIFY2(seconds >= 3.5 && seconds <= 6, qPrintable(QString::number(seconds)));
    const std::vector<ProbedStream> streams = ProbeStreams(file);
    QCOMPARE(streams.size(), std::size_t(2));
    QCOMPARE(DecodeErrors(file), QByteArray());
}

void tst_StreamSection::sectionPastTheEndFetchesNoMedia_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::newRow("DASH") << QByteArray("http://long.example/l/long.mpd");
    QTest::newRow("HLS") << QByteArray("http://long.example/l/long.m3u8");
}

void tst_StreamSection::sectionPastTheEndFetchesNoMedia()
{
    QFETCH(QByteArray, address);
    MediaDownload download(*m_engine, m_clock);
    const TransferResult result = Run(download, address, QStringLiteral("0:12-0:15"));
    QCOMPARE(result.outcome, Outcome::Failed);
    QCOMPARE(result.reason, std::string("The section starts at 0:12.0, after the video's end at 0:10.0"));
    const std::vector<RecordedRequest> requests = m_server->requests();
    QCOMPARE(requests.size(), std::size_t(1)); // the playlist or manifest alone
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList());
}

// Ten seconds of a ten-minute MP4 whose index comes first: its head and the ranges that
// hold the section are fetched, not the file, and the cut is a clean file of the section.
void tst_StreamSection::faststartFileFetchesOnlyTheSection()
{
    MediaDownload download(*m_engine, m_clock);
    const TransferResult result = Run(download, "http://long.example/f/ten.mp4", QStringLiteral("5:00-5:10"));
    QCOMPARE(result.reason, std::string());
    QCOMPARE(result.outcome, Outcome::Finished);
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList{QStringLiteral("Film.mp4")});
    const qint64 size = m_media.TenMinutesSize();
    const qint64 served = ServedBytes("long.example/f/ten.mp4", size);
    QVERIFY2(served > 0 && served < size / 4, qPrintable(QStringLiteral("%1 of %2").arg(served).arg(size)));
    QVERIFY2(QString::fromStdString(download.Progress().Note()).startsWith(QStringLiteral("Section 5:00.0-5:1")),
             download.Progress().Note().c_str());

    const QString file = Target(QStringLiteral("Film.mp4"));
    const double seconds = ProbeSeconds(file);
    QVERIFY2(seconds >= 9.5 && seconds <= 12.5, qPrintable(QString::number(seconds)));
    QCOMPARE(ProbeStreams(file).size(), std::size_t(2));
    QCOMPARE(DecodeErrors(file), QByteArray());
}

// Its index tells the video's length: a section after it fails with the head alone fetched.
void tst_StreamSection::faststartFileSectionPastTheEndFetchesNoMedia()
{
    MediaDownload download(*m_engine, m_clock);
    const TransferResult result = Run(download, "http://long.example/f/ten.mp4", QStringLiteral("10:30-11:00"));
    QCOMPARE(result.outcome, Outcome::Failed);
    QCOMPARE(result.reason, std::string("The section starts at 10:30.0, after the video's end at 10:00.0"));
    QCOMPARE(m_server->requestedRanges("long.example/f/ten.mp4").size(), qsizetype(1));
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList());
}

// The bytes between the ranges fetched read as zeros: a sample of the section among them
// fails the cut rather than going into the file.
void tst_StreamSection::unfetchedSamplesFailTheCut()
{
    QFile whole(m_media.FilePath(QStringLiteral("ten.mp4")));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const auto size = static_cast<std::uint64_t>(bytes.size());
    // 5:00-5:10 of 10:00 lies in 51-53 % of the file (the index first, then the media
    // evenly); a hole in the middle of it.
    const std::vector<ByteRange> ranges{{0, size * 518 / 1000}, {size * 522 / 1000, size}};
    const QString held = Target(QStringLiteral("held.mp4"));
    QFile file(held);
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (const ByteRange &range : ranges)
        QVERIFY(file.write(bytes.mid(qsizetype(range.first), qsizetype(range.Size()))) == qint64(range.Size()));
    file.close();

    JoinExtras extras;
    extras.section = TimeSection{300, 310};
    extras.fetched = JoinExtras::Fetched{ranges, size};
    const std::atomic<bool> cancel{false};
    const RemuxResult result = RemuxStreams(held.toStdString(), held.toStdString(), Target(QStringLiteral("cut.mp4")).toStdString(),
                                            {}, cancel, extras);
    QVERIFY(!result.joined);
    QCOMPARE(result.failure, std::string("The section's media were not all fetched"));
}

QTEST_GUILESS_MAIN(tst_StreamSection)
#include "tst_StreamSection.moc"
