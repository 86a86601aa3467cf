#include "core/RangeRecord.h"
#include "core/TickClock.h"
#include "net/HttpEngine.h"
#include "net/MediaDownload.h"
#include "net/RangeFile.h"
#include "support/FileBytes.h"
#include "support/FixtureServer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

constexpr int Bound = 60000; // ms
constexpr qint64 Size = 24 * 1024 * 1024;
constexpr qint64 RatePerConnection = 24 * 1024 * 1024;
const std::string Url = "http://media.example/big.flv";
const QByteArray Route = "media.example/big.flv";

// A large file served in ranges of one version, each connection held to a rate so that
// the parts run side by side.
FixtureResponse RangedFile(qint64 patternOffset = 0, const QByteArray &tag = "\"v1\"")
{
    FixtureResponse response = FixtureResponse::Generated(Size);
    response.generatedOffset = patternOffset;
    response.servesRanges = true;
    response.bytesPerSecond = RatePerConnection;
    response.headers = {{"Accept-Ranges", "bytes"}, {"ETag", tag}};
    return response;
}

struct Range
{
    qint64 first = 0;
    qint64 last = 0;
};

// "bytes=first-last" of a request's Range header.
std::optional<Range> RangeOf(const QByteArray &header)
{
    if (!header.startsWith("bytes="))
        return std::nullopt;
    const QList<QByteArray> bounds = header.mid(6).split('-');
    return Range{bounds.value(0).toLongLong(), bounds.value(1).isEmpty() ? Size - 1 : bounds.value(1).toLongLong()};
}

} // namespace

Q_DECLARE_METATYPE(FixtureResponse)

// Large files come over several connections at once, each a range written in place; a
// server that will not give ranges of one version, a part that drops, a file left in
// parts all end in the whole file, byte for byte.
class tst_SegmentedTransfer final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fileComesWhole_data();
    void fileComesWhole();
    void oneConnectionWhenSetSo();
    void newVersionMidwayStartsAgainFromIt();
    void droppedPartGoesOnAlone();
    void resumedFileFetchesOnlyWhatIsMissing();
    void batchKeepsToTheHostBudget();
    void partThatCannotBeWrittenSaysWhy();

private:
    std::unique_ptr<MediaDownload> NewDownload();
    TransferResult Run(MediaDownload &download);
    // The server answers the request of this number (from 1) with special, the later
    // ones as before.
    void AnswerOnce(std::size_t number, const FixtureResponse &special, const FixtureResponse &usual);
    QString Target() const { return m_folder->filePath(QStringLiteral("Big.flv")); }
    QList<Range> Ranges() const;

    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<HttpEngine> m_engine;
    std::unique_ptr<QTemporaryDir> m_folder;
    SteadyTickClock m_clock;
};

void tst_SegmentedTransfer::init()
{
    m_server = std::make_unique<FixtureServer>();
    m_engine = std::make_unique<HttpEngine>(std::string());
    m_engine->SetProxySource(m_server->proxySource());
    m_folder = std::make_unique<QTemporaryDir>();
    m_server->route(Route, RangedFile());
}

void tst_SegmentedTransfer::cleanup()
{
    m_engine.reset();
    m_server.reset();
    m_folder.reset();
}

std::unique_ptr<MediaDownload> tst_SegmentedTransfer::NewDownload()
{
    auto download = std::make_unique<MediaDownload>(*m_engine, m_clock);
    download->SetRetryUnit(std::chrono::milliseconds(5));
    return download;
}

TransferResult tst_SegmentedTransfer::Run(MediaDownload &download)
{
    QSignalSpy finished(&download, &MediaDownload::finished);
    download.Start(Url, Target().toStdString(), std::string());
    if (!finished.wait(Bound))
        return {TransferResult::Outcome::Failed, "did not end in time"};
    return finished.first().first().value<TransferResult>();
}

void tst_SegmentedTransfer::AnswerOnce(std::size_t number, const FixtureResponse &special, const FixtureResponse &usual)
{
    connect(m_server.get(), &FixtureServer::requestReceived, this, [this, number, special, usual] {
        if (m_server->requests().size() == number)
            m_server->route(Route, special);
        else if (m_server->requests().size() == number + 1)
            m_server->route(Route, usual);
    });
}

QList<Range> tst_SegmentedTransfer::Ranges() const
{
    QList<Range> ranges;
    for (const QByteArray &header : m_server->requestedRanges(Route)) {
        if (const std::optional<Range> range = RangeOf(header))
            ranges.append(*range);
    }
    return ranges;
}

void tst_SegmentedTransfer::fileComesWhole_data()
{
    QTest::addColumn<int>("connections");
    QTest::addColumn<int>("wholeForRange"); // the server answers this ranged request with 200
    QTest::addColumn<int>("leastRanges");   // ranged requests
    QTest::addColumn<int>("mostRanges");

    QTest::newRow("4 parts") << 4 << 0 << 4 << 1000;
    QTest::newRow("8 parts") << 8 << 0 << 8 << 1000;
    // The parts asked at the start, then the one connection alone.
    QTest::newRow("second range answered whole") << 4 << 2 << 4 << 4;
    QTest::newRow("first range answered whole") << 2 << 1 << 2 << 2;
}

void tst_SegmentedTransfer::fileComesWhole()
{
    QFETCH(int, connections);
    QFETCH(int, wholeForRange);
    QFETCH(int, leastRanges);
    QFETCH(int, mostRanges);
    FixtureResponse file = RangedFile();
    file.wholeForRangeRequest = wholeForRange;
    m_server->route(Route, file);
    m_engine->Hosts().SetPerHost(connections);

    const std::unique_ptr<MediaDownload> download = NewDownload();
    const TransferResult result = Run(*download);

    QCOMPARE(result.reason, std::string());
    QCOMPARE(int(result.outcome), int(TransferResult::Outcome::Finished));
    QVERIFY(FileBytes(Target()) == FixtureServer::PatternBytes(0, Size));
    QVERIFY2(Ranges().size() >= leastRanges && Ranges().size() <= mostRanges, QByteArray::number(Ranges().size()));
    QCOMPARE(download->Progress().Received(), Size);
    QVERIFY(!QFile::exists(QString::fromStdString(RangeFile::RecordPathOf(Target().toStdString()))));
    QCOMPARE(m_engine->Hosts().Held("media.example"), 0);
}

void tst_SegmentedTransfer::oneConnectionWhenSetSo()
{
    m_engine->Hosts().SetPerHost(1);
    const std::unique_ptr<MediaDownload> download = NewDownload();
    QCOMPARE(int(Run(*download).outcome), int(TransferResult::Outcome::Finished));
    QVERIFY(FileBytes(Target()) == FixtureServer::PatternBytes(0, Size));
    QCOMPARE(m_server->requestedRanges(Route), QList<QByteArray>{QByteArray()});
    QCOMPARE(m_server->mostOpenConnections(), 1);
}

void tst_SegmentedTransfer::newVersionMidwayStartsAgainFromIt()
{
    // From the third request on the server has another version: ranges asked of the
    // first come as the whole new one.
    connect(m_server.get(), &FixtureServer::requestReceived, this, [this] {
        if (m_server->requests().size() == 3)
            m_server->route(Route, RangedFile(4099, "\"v2\""));
    });
    const std::unique_ptr<MediaDownload> download = NewDownload();
    QCOMPARE(int(Run(*download).outcome), int(TransferResult::Outcome::Finished));
    QVERIFY(FileBytes(Target()) == FixtureServer::PatternBytes(4099, Size));
}

void tst_SegmentedTransfer::droppedPartGoesOnAlone()
{
    constexpr qint64 Kept = 300000;
    FixtureResponse dropping = RangedFile();
    dropping.resetAfter = Kept;
    AnswerOnce(3, dropping, RangedFile()); // the second part
    const std::unique_ptr<MediaDownload> download = NewDownload();
    QCOMPARE(int(Run(*download).outcome), int(TransferResult::Outcome::Finished));
    QVERIFY(FileBytes(Target()) == FixtureServer::PatternBytes(0, Size));

    const std::vector<RecordedRequest> requests = m_server->requests();
    const std::optional<Range> dropped = RangeOf(requests.at(2).header("Range"));
    QVERIFY(dropped);
    // Asked again from where it broke off, and no part started the file again.
    bool resumed = false;
    for (std::size_t i = 3; i < requests.size(); ++i) {
        const std::optional<Range> range = RangeOf(requests[i].header("Range"));
        QVERIFY(range);
        resumed = resumed || range->first == dropped->first + Kept;
    }
    QVERIFY(resumed);
}

void tst_SegmentedTransfer::resumedFileFetchesOnlyWhatIsMissing()
{
    FixtureResponse slow = RangedFile();
    slow.bytesPerSecond = 4 * 1024 * 1024;
    m_server->route(Route, slow);
    {
        const std::unique_ptr<MediaDownload> first = NewDownload();
        QSignalSpy finished(first.get(), &MediaDownload::finished);
        first->Start(Url, Target().toStdString(), std::string());
        QTRY_VERIFY_WITH_TIMEOUT(first->Progress().Received() > Size / 4, Bound);
        first->Stop();
        QVERIFY(finished.wait(Bound));
        QCOMPARE(int(finished.first().first().value<TransferResult>().outcome), int(TransferResult::Outcome::Stopped));
    }
    std::ifstream recordFile(RangeFile::RecordPathOf(Target().toStdString()));
    std::stringstream text;
    text << recordFile.rdbuf();
    const std::optional<RangeRecord> record = ParseRangeRecord(text.str());
    QVERIFY(record);
    QVERIFY(!record->done.empty());
    const qsizetype before = m_server->requests().size();

    m_server->route(Route, RangedFile());
    const std::unique_ptr<MediaDownload> second = NewDownload();
    QCOMPARE(int(Run(*second).outcome), int(TransferResult::Outcome::Finished));
    QVERIFY(FileBytes(Target()) == FixtureServer::PatternBytes(0, Size));
    const QList<QByteArray> ranges = m_server->requestedRanges(Route).mid(before);
    QVERIFY(!ranges.isEmpty());
    for (const QByteArray &header : ranges) {
        const std::optional<Range> range = RangeOf(header);
        QVERIFY2(range, header.constData());
        for (const ByteRange &done : record->done)
            QVERIFY2(std::uint64_t(range->last) < done.first || std::uint64_t(range->first) >= done.end, header.constData());
    }
}

void tst_SegmentedTransfer::batchKeepsToTheHostBudget()
{
    constexpr int Rows = 8;
    constexpr int Budget = 3;
    m_engine->Hosts().SetPerHost(Budget);
    FixtureResponse small = FixtureResponse::Generated(64 * 1024);
    small.bytesPerSecond = 256 * 1024;
    std::vector<std::unique_ptr<MediaDownload>> rows;
    int ended = 0;
    for (int row = 0; row < Rows; ++row) {
        const QByteArray path = "media.example/clip" + QByteArray::number(row) + ".flv";
        m_server->route(path, small);
        rows.push_back(NewDownload());
        connect(rows.back().get(), &MediaDownload::finished, this, [&ended] { ++ended; });
        rows.back()->Start("http://" + path.toStdString(),
                           m_folder->filePath(QString::number(row)).toStdString(), std::string());
    }
    QTRY_COMPARE_WITH_TIMEOUT(ended, Rows, Bound);
    QCOMPARE(m_server->mostOpenConnections(), Budget);
    for (int row = 0; row < Rows; ++row)
        QVERIFY(FileBytes(m_folder->filePath(QString::number(row))) == FixtureServer::PatternBytes(0, 64 * 1024));
}

// The reason names the file, as for a file fetched over one connection.
void tst_SegmentedTransfer::partThatCannotBeWrittenSaysWhy()
{
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), Target() + QStringLiteral(".part")));
    const std::unique_ptr<MediaDownload> download = NewDownload();
    const TransferResult result = Run(*download);
    QCOMPARE(int(result.outcome), int(TransferResult::Outcome::Failed));
    QCOMPARE(result.reason, std::string("Cannot write Big.flv"));
    QVERIFY(!QFile::exists(Target()));
}

QTEST_MAIN(tst_SegmentedTransfer)
#include "tst_SegmentedTransfer.moc"
