#include "core/TickClock.h"
#include "net/HttpEngine.h"
#include "net/MediaDownload.h"
#include "support/FileBytes.h"
#include "support/FixtureServer.h"
#include "support/HeldDisk.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int Bound = 60000; // ms
constexpr std::chrono::milliseconds HeldLong{30000};
const std::string Url = "http://media.example/clip.flv";
const QByteArray Route = "media.example/clip.flv";

FixtureResponse RangedFile(qint64 size)
{
    FixtureResponse response = FixtureResponse::Generated(size);
    response.servesRanges = true;
    response.bytesPerSecond = 24 * 1024 * 1024;
    response.headers = {{"Accept-Ranges", "bytes"}, {"ETag", "\"v1\""}};
    return response;
}

} // namespace

// A disk slower than the network never stops the event loop: the flushes before a record
// and before a final name wait on a thread of their own, and a file that waits for the
// disk can still be stopped or started again at once.
class tst_DiskFlush final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void flushesWaitOffTheEventLoop_data();
    void flushesWaitOffTheEventLoop();
    void stopWhileSavingKeepsTheWholePart();
    void stoppedAndStartedAtOnceGoesOn();
    void recordFoundUnwritableOnlyAtTheEndFailsTheFile();

private:
    std::unique_ptr<MediaDownload> Start();
    TransferResult Outcome(QSignalSpy &finished) const;
    QString Target() const { return m_folder->filePath(QStringLiteral("Clip.flv")); }

    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<HttpEngine> m_engine;
    std::unique_ptr<QTemporaryDir> m_folder;
    SteadyTickClock m_clock;
};

void tst_DiskFlush::init()
{
    m_server = std::make_unique<FixtureServer>();
    m_engine = std::make_unique<HttpEngine>(std::string());
    m_engine->SetProxySource(m_server->proxySource());
    m_folder = std::make_unique<QTemporaryDir>();
    HeldDisk::Forget();
}

void tst_DiskFlush::cleanup()
{
    HeldDisk::Release();
    m_engine.reset();
    m_server.reset();
    m_folder.reset();
}

std::unique_ptr<MediaDownload> tst_DiskFlush::Start()
{
    auto download = std::make_unique<MediaDownload>(*m_engine, m_clock);
    download->Start(Url, Target().toStdString(), std::string());
    return download;
}

TransferResult tst_DiskFlush::Outcome(QSignalSpy &finished) const
{
    if (finished.isEmpty() && !finished.wait(Bound))
        return {TransferResult::Outcome::Failed, "did not end in time"};
    return finished.first().first().value<TransferResult>();
}

void tst_DiskFlush::flushesWaitOffTheEventLoop_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("one piece") << qint64(400000);
    QTest::newRow("in parts, with records") << qint64(24 * 1024 * 1024);
}

void tst_DiskFlush::flushesWaitOffTheEventLoop()
{
    QFETCH(qint64, size);
    m_server->route(Route, RangedFile(size));
    HeldDisk::Hold(HeldLong);
    const std::unique_ptr<MediaDownload> download = Start();
    QSignalSpy finished(download.get(), &MediaDownload::finished);

    // The loop turns while a flush waits, and the file is not named before its data are on disk.
    QTRY_VERIFY_WITH_TIMEOUT(HeldDisk::Waiting() > 0, Bound);
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(download->Progress().Note()), QString::fromUtf8(SavingNote), Bound);
    QVERIFY(finished.isEmpty());
    QVERIFY(!QFileInfo::exists(Target()));

    HeldDisk::Release();
    QCOMPARE(int(Outcome(finished).outcome), int(TransferResult::Outcome::Finished));
    QVERIFY(FileBytes(Target()) == FixtureServer::PatternBytes(0, size));
    QVERIFY(HeldDisk::CallsOn(std::this_thread::get_id()) == 0);
}

void tst_DiskFlush::stopWhileSavingKeepsTheWholePart()
{
    constexpr qint64 Size = 400000;
    m_server->route(Route, RangedFile(Size));
    HeldDisk::Hold(HeldLong);
    {
        const std::unique_ptr<MediaDownload> download = Start();
        QSignalSpy finished(download.get(), &MediaDownload::finished);
        QTRY_VERIFY_WITH_TIMEOUT(HeldDisk::Waiting() > 0, Bound);
        download->Stop();
        HeldDisk::Release();
        QCOMPARE(int(Outcome(finished).outcome), int(TransferResult::Outcome::Stopped));
    }
    QVERIFY(!QFileInfo::exists(Target()));
    QCOMPARE(QFileInfo(Target() + QStringLiteral(".part")).size(), Size);

    const std::unique_ptr<MediaDownload> again = Start();
    QSignalSpy finished(again.get(), &MediaDownload::finished);
    QCOMPARE(int(Outcome(finished).outcome), int(TransferResult::Outcome::Finished));
    QVERIFY(FileBytes(Target()) == FixtureServer::PatternBytes(0, Size));
}

// The stopped run's last record still waits for the disk, and holds the .part's lock
// until it is written: the next run waits for it rather than failing as "in use".
void tst_DiskFlush::stoppedAndStartedAtOnceGoesOn()
{
    constexpr qint64 Size = 24 * 1024 * 1024;
    m_server->route(Route, RangedFile(Size));
    {
        const std::unique_ptr<MediaDownload> download = Start();
        QSignalSpy finished(download.get(), &MediaDownload::finished);
        QTRY_VERIFY_WITH_TIMEOUT(download->Progress().Received() > Size / 4, Bound);
        HeldDisk::Hold(std::chrono::milliseconds(400));
        download->Stop();
        QCOMPARE(int(Outcome(finished).outcome), int(TransferResult::Outcome::Stopped));
    }
    const std::unique_ptr<MediaDownload> again = Start();
    QSignalSpy finished(again.get(), &MediaDownload::finished);
    const TransferResult result = Outcome(finished);
    QCOMPARE(QString::fromStdString(result.reason), QString());
    QCOMPARE(int(result.outcome), int(TransferResult::Outcome::Finished));
    QVERIFY(FileBytes(Target()) == FixtureServer::PatternBytes(0, Size));
}

// Every record waits for the disk until the file is complete: only the flush before the
// name can learn that none of them could be written, and the file must not be named.
void tst_DiskFlush::recordFoundUnwritableOnlyAtTheEndFailsTheFile()
{
    constexpr qint64 Size = 24 * 1024 * 1024;
    m_server->route(Route, RangedFile(Size));
    QVERIFY(QDir().mkpath(Target() + QStringLiteral(".part.ranges.new"))); // where each record is first written
    HeldDisk::Hold(HeldLong);
    const std::unique_ptr<MediaDownload> download = Start();
    QSignalSpy finished(download.get(), &MediaDownload::finished);
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(download->Progress().Note()), QString::fromUtf8(SavingNote), Bound);

    HeldDisk::Release();
    const TransferResult result = Outcome(finished);
    QCOMPARE(int(result.outcome), int(TransferResult::Outcome::Failed));
    QVERIFY2(result.reason.starts_with("Cannot write Clip.flv"), result.reason.c_str());
    QVERIFY(!QFileInfo::exists(Target()));
}

QTEST_MAIN(tst_DiskFlush)
#include "tst_DiskFlush.moc"
