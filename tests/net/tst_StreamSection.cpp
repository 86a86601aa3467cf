#include "core/TickClock.h"
#include "core/TimeSection.h"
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

private:
    TransferResult Run(MediaDownload &download, const QByteArray &address, const QString &section);
    QString Target(const QString &name) const { return m_folder->filePath(name); }
    int Requests(const QByteArray &prefix) const;

    StreamMedia m_media;
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<HttpEngine> m_engine;
    std::unique_ptr<QTemporaryDir> m_folder;
    SteadyTickClock m_clock;
};

void tst_StreamSection::initTestCase()
{
    QVERIFY2(m_media.MakeLong(), qPrintable(m_media.Error()));
}

void tst_StreamSection::init()
{
    m_server = std::make_unique<FixtureServer>();
    m_engine = std::make_unique<HttpEngine>(std::string());
    m_engine->SetProxySource(m_server->proxySource());
    m_folder = std::make_unique<QTemporaryDir>();
    m_media.RouteLong(*m_server, "long.example/l");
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
    QTest::newRow("MP4 file") << QByteArray("http://long.example/l/long.mp4") << QByteArray("/l/long.mp4") << 1;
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

QTEST_GUILESS_MAIN(tst_StreamSection)
#include "tst_StreamSection.moc"
