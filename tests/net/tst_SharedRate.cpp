#include "core/TickClock.h"
#include "net/HttpEngine.h"
#include "net/MediaDownload.h"
#include "support/FileBytes.h"
#include "support/FixtureServer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

constexpr int Bound = 120000; // ms
constexpr qint64 Chunk = 512 * 1024; // libcurl hands at most its receive buffer at once

FixtureResponse RangedFile(qint64 size, qint64 patternOffset)
{
    FixtureResponse response = FixtureResponse::Generated(size);
    response.generatedOffset = patternOffset;
    response.servesRanges = true;
    response.headers = {{"Accept-Ranges", "bytes"}, {"ETag", "\"v1\""}};
    return response;
}

} // namespace

// One speed limit for every transfer of the process: files side by side and the parts of
// a large file all draw on it, so their sum keeps to it, and every file still ends whole.
class tst_SharedRate final : public QObject
{
    Q_OBJECT

private slots:
    void sumKeepsToTheLimit_data();
    void sumKeepsToTheLimit();
    void liftingTheLimitLetsHeldTransfersGo();
};

void tst_SharedRate::sumKeepsToTheLimit_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("rate");
    QTest::newRow("one file") << 1 << qint64(3 * 1024 * 1024) << qint64(2 * 1024 * 1024);
    QTest::newRow("four files") << 4 << qint64(768 * 1024) << qint64(2 * 1024 * 1024);
    QTest::newRow("a file in parts") << 1 << qint64(MediaDownload::PartsFromSize + 1) << qint64(12 * 1024 * 1024);
}

// Only a lower bound on the time taken, which a busy machine never breaks: the bytes
// cannot have come faster than the limit, less the one chunk each connection may take
// before the bucket is in debt.
void tst_SharedRate::sumKeepsToTheLimit()
{
    QFETCH(int, files);
    QFETCH(qint64, size);
    QFETCH(qint64, rate);
    FixtureServer server;
    HttpEngine engine{std::string()};
    engine.SetProxySource(server.proxySource());
    engine.Hosts().SetPerHost(4);
    engine.Rate().SetLimit(rate);
    QTemporaryDir folder;
    SteadyTickClock clock;
    std::vector<std::unique_ptr<MediaDownload>> downloads;
    std::vector<std::unique_ptr<QSignalSpy>> ends;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < files; ++i) {
        const QByteArray name = "clip" + QByteArray::number(i) + ".flv";
        server.route("media.example/" + name, RangedFile(size, i * 1000));
        auto download = std::make_unique<MediaDownload>(engine, clock);
        ends.push_back(std::make_unique<QSignalSpy>(download.get(), &MediaDownload::finished));
        download->Start("http://media.example/" + name.toStdString(),
                        folder.filePath(QString::fromLatin1(name)).toStdString(), std::string());
        downloads.push_back(std::move(download));
    }
    for (const auto &end : ends)
        QVERIFY(end->count() == 1 || end->wait(Bound));
    const qint64 took = elapsed.elapsed();

    for (int i = 0; i < files; ++i) {
        QCOMPARE(int(ends[std::size_t(i)]->first().first().value<TransferResult>().outcome),
                 int(TransferResult::Outcome::Finished));
        const QString name = QStringLiteral("clip%1.flv").arg(i);
        QVERIFY(FileBytes(folder.filePath(name)) == FixtureServer::PatternBytes(i * 1000, size));
    }
    const qint64 connections = std::max<qint64>(files, server.mostOpenConnections());
    const qint64 least = (files * size - connections * Chunk) * 1000 / rate;
    QVERIFY2(took >= least, qPrintable(QStringLiteral("%1 ms, at least %2 ms").arg(took).arg(least)));
}

// Held chunks go on at once when the limit goes, without waiting for the bucket.
void tst_SharedRate::liftingTheLimitLetsHeldTransfersGo()
{
    constexpr qint64 Size = 4 * 1024 * 1024;
    FixtureServer server;
    HttpEngine engine{std::string()};
    engine.SetProxySource(server.proxySource());
    // A second's worth takes a day: nothing but the first chunk passes while it holds.
    engine.Rate().SetLimit(1);
    QTemporaryDir folder;
    SteadyTickClock clock;
    server.route("media.example/clip.flv", RangedFile(Size, 0));
    MediaDownload download(engine, clock);
    QSignalSpy finished(&download, &MediaDownload::finished);
    download.Start("http://media.example/clip.flv", folder.filePath(QStringLiteral("clip.flv")).toStdString(),
                   std::string());
    QTRY_VERIFY_WITH_TIMEOUT(download.Progress().Received() > 0, Bound);
    QVERIFY(download.Progress().Received() < Size);

    engine.Rate().SetLimit(0);

    QVERIFY(finished.count() == 1 || finished.wait(Bound));
    QCOMPARE(int(finished.first().first().value<TransferResult>().outcome), int(TransferResult::Outcome::Finished));
    QVERIFY(FileBytes(folder.filePath(QStringLiteral("clip.flv"))) == FixtureServer::PatternBytes(0, Size));
}

QTEST_GUILESS_MAIN(tst_SharedRate)
#include "tst_SharedRate.moc"
