#include "core/RangeRecord.h"
#include "core/TickClock.h"
#include "net/HttpEngine.h"
#include "net/MediaDownload.h"
#include "net/RangeFile.h"
#include "support/FileBytes.h"
#include "support/FixtureServer.h"
#include "support/SmallDisk.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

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
    void partWithoutItsRecordStartsAgain_data();
    void partWithoutItsRecordStartsAgain();
    void rangesOfAnotherVersionStartAgain();
    void serverThatKeepsChangingVersionIsGivenUp();
    void emptyRangesEndWithAReason();
    void tailThatTricklesIsFetchedBesideIt();
    void recordFollowsTheData();
    void recordThatCannotBeWrittenEndsTheFile();
    void sizeBeyondTheDiskIsRefusedBeforeReserving_data();
    void sizeBeyondTheDiskIsRefusedBeforeReserving();
    void anyLeftoverEndsInTheWholeFile();
    void linksAndFifosAreNeverFollowed_data();
    void linksAndFifosAreNeverFollowed();

private:
    std::unique_ptr<MediaDownload> NewDownload();
    TransferResult Run(MediaDownload &download);
    // The server answers the request of this number (from 1) with special, the later
    // ones as before.
    void AnswerOnce(std::size_t number, const FixtureResponse &special, const FixtureResponse &usual);
    QString Target() const { return m_folder->filePath(QStringLiteral("Big.flv")); }
    QList<Range> Ranges() const;
    // Runs a download in parts until about a quarter has arrived, then stops it: what it
    // leaves is the .part, its record, and the checkpoint a batch row would keep.
    ResumePoint StopPartWay();
    std::string RecordPath() const { return RangeFile::RecordPathOf(Target().toStdString()); }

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

    QCOMPARE(QString::fromStdString(result.reason), QString());
    QCOMPARE(int(result.outcome), int(TransferResult::Outcome::Finished));
    QVERIFY(FileBytes(Target()) == FixtureServer::PatternBytes(0, Size));
    QVERIFY2(Ranges().size() >= leastRanges && Ranges().size() <= mostRanges, QByteArray::number(Ranges().size()).constData());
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
    // The last record is written off the event loop, once its data are on disk.
    m_engine->Disk().Settle(Target().toStdString());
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
    QCOMPARE(result.reason, "Cannot write Big.flv in " + m_folder->path().toStdString() + ": Too many levels of symbolic links");
    QVERIFY(!QFile::exists(Target()));
}

ResumePoint tst_SegmentedTransfer::StopPartWay()
{
    FixtureResponse slow = RangedFile();
    slow.bytesPerSecond = 4 * 1024 * 1024;
    m_server->route(Route, slow);
    const std::unique_ptr<MediaDownload> download = NewDownload();
    QSignalSpy finished(download.get(), &MediaDownload::finished);
    download->Start(Url, Target().toStdString(), std::string());
    if (!QTest::qWaitFor([&] { return download->Progress().Received() > Size / 4; }, Bound))
        return {};
    download->Stop();
    finished.wait(Bound);
    m_server->route(Route, RangedFile());
    return download->Checkpoint();
}

namespace {

void WriteText(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string RecordText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// A .part written in parts has holes where nothing arrived yet: without a record that
// says which ranges are done, it is never taken up as one piece from its start (a
// request for the bytes after its end would find the file "complete", zeros and all).
void tst_SegmentedTransfer::partWithoutItsRecordStartsAgain_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("record removed") << "removed";
    QTest::newRow("record garbage") << "garbage";
    QTest::newRow("ranges past the size") << "past";
    QTest::newRow("part truncated") << "truncated";
    QTest::newRow("record over 4096 bytes") << "long";
}

void tst_SegmentedTransfer::partWithoutItsRecordStartsAgain()
{
    QFETCH(QString, damage);
    const ResumePoint checkpoint = StopPartWay();
    QVERIFY(!RecordText(RecordPath()).empty());
    const std::string part = Target().toStdString() + ".part";
    if (damage == QStringLiteral("removed")) {
        QVERIFY(std::remove(RecordPath().c_str()) == 0);
    } else if (damage == QStringLiteral("garbage")) {
        WriteText(RecordPath(), "total=12\ngarbage\n");
    } else if (damage == QStringLiteral("past")) {
        WriteText(RecordPath(), "total=" + std::to_string(Size) + "\nvalidator=\"v1\"\ndone=0-" + std::to_string(2 * Size) + "\n");
    } else if (damage == QStringLiteral("truncated")) {
        QVERIFY(::truncate(part.c_str(), Size / 2) == 0);
    } else {
        // A true record of many small ranges, as interrupted runs with many connections
        // leave: what it names is really there.
        RangeRecord record = *ParseRangeRecord(RecordText(RecordPath()));
        record.done.clear();
        for (std::uint64_t first = 0; first + 100 < Size / 4; first += 4096)
            record.done.push_back({first, first + 100});
        QFile partFile(QString::fromStdString(part));
        QVERIFY(partFile.open(QIODevice::ReadWrite));
        for (const ByteRange &range : record.done) {
            partFile.seek(qint64(range.first));
            partFile.write(FixtureServer::PatternBytes(qint64(range.first), qint64(range.Size())));
        }
        partFile.close();
        const std::string text = RangeRecordText(record);
        QVERIFY(text.size() > 4096);
        WriteText(RecordPath(), text);
    }
    const std::unique_ptr<MediaDownload> download = NewDownload();
    QSignalSpy finished(download.get(), &MediaDownload::finished);
    download->Start(Url, Target().toStdString(), std::string(), checkpoint);
    QVERIFY(finished.wait(Bound));
    QCOMPARE(int(finished.first().first().value<TransferResult>().outcome), int(TransferResult::Outcome::Finished));
    QVERIFY(FileBytes(Target()) == FixtureServer::PatternBytes(0, Size));
}

// A server that ignores If-Range sends slices of its new version for ranges asked of the
// old one: the file starts again and is all of the new version.
void tst_SegmentedTransfer::rangesOfAnotherVersionStartAgain()
{
    FixtureResponse other = RangedFile(4099, "\"v2\"");
    other.ignoresIfRange = true;
    connect(m_server.get(), &FixtureServer::requestReceived, this, [this, other] {
        if (m_server->requests().size() == 3)
            m_server->route(Route, other);
    });
    const std::unique_ptr<MediaDownload> download = NewDownload();
    QCOMPARE(int(Run(*download).outcome), int(TransferResult::Outcome::Finished));
    QVERIFY(FileBytes(Target()) == FixtureServer::PatternBytes(4099, Size));
}

void tst_SegmentedTransfer::serverThatKeepsChangingVersionIsGivenUp()
{
    int version = 0;
    connect(m_server.get(), &FixtureServer::requestReceived, this, [this, &version] {
        if (m_server->requests().size() < 2)
            return;
        ++version;
        FixtureResponse next = RangedFile(version, "\"v" + QByteArray::number(version) + "\"");
        next.ignoresIfRange = true;
        m_server->route(Route, next);
    });
    const std::unique_ptr<MediaDownload> download = NewDownload();
    const TransferResult result = Run(*download);
    QCOMPARE(int(result.outcome), int(TransferResult::Outcome::Failed));
    QCOMPARE(result.reason, std::string("Server sent a different version"));
    QVERIFY(!QFile::exists(Target()));
}

// Empty answers for ranges are failures with growing waits, never a loop of requests.
void tst_SegmentedTransfer::emptyRangesEndWithAReason()
{
    FixtureResponse empty;
    empty.rawHead = "HTTP/1.1 206 Partial Content\r\nContent-Length: 0\r\nETag: \"v1\"\r\nConnection: close\r\n\r\n";
    connect(m_server.get(), &FixtureServer::requestReceived, this, [this, empty] {
        if (m_server->requests().size() == 2)
            m_server->route(Route, empty);
    });
    const std::unique_ptr<MediaDownload> download = NewDownload();
    const TransferResult result = Run(*download);
    QCOMPARE(int(result.outcome), int(TransferResult::Outcome::Failed));
    QCOMPARE(result.reason, std::string("Server answered an empty range"));
    QVERIFY(m_server->requests().size() < 60);
    QVERIFY(!QFile::exists(Target()));
}

// One connection trickles: once nothing is left to split, an idle connection fetches the
// rest of its part as well, so the file ends at the speed of the others.
void tst_SegmentedTransfer::tailThatTricklesIsFetchedBesideIt()
{
    FixtureResponse trickle = RangedFile();
    trickle.bytesPerSecond = 16 * 1024; // its part alone would take minutes
    AnswerOnce(3, trickle, RangedFile());
    const std::unique_ptr<MediaDownload> download = NewDownload();
    QCOMPARE(int(Run(*download).outcome), int(TransferResult::Outcome::Finished));
    QVERIFY(FileBytes(Target()) == FixtureServer::PatternBytes(0, Size));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, Bound);
}

// Written while the parts arrive, not only when one ends: a kill loses little.
void tst_SegmentedTransfer::recordFollowsTheData()
{
    m_engine->Hosts().SetPerHost(2); // two parts of 12 MiB, neither done at 8 MiB
    FixtureResponse slow = RangedFile();
    slow.bytesPerSecond = 4 * 1024 * 1024;
    m_server->route(Route, slow);
    const std::unique_ptr<MediaDownload> download = NewDownload();
    download->Start(Url, Target().toStdString(), std::string());
    QTRY_VERIFY_WITH_TIMEOUT(download->Progress().Received() > 8 * 1024 * 1024, Bound);
    const std::optional<RangeRecord> record = ParseRangeRecord(RecordText(RecordPath()));
    QVERIFY(record);
    std::uint64_t recorded = 0;
    for (const ByteRange &range : record->done)
        recorded += range.Size();
    QVERIFY2(recorded >= 4 * 1024 * 1024, std::to_string(recorded).c_str());
    for (const ByteRange &range : record->done)
        QVERIFY(FileBytes(Target() + QStringLiteral(".part")).mid(qint64(range.first), qint64(range.Size()))
                == FixtureServer::PatternBytes(qint64(range.first), qint64(range.Size())));
    download->Stop();
}

// A record that cannot be written would leave an older one to be trusted later.
void tst_SegmentedTransfer::recordThatCannotBeWrittenEndsTheFile()
{
    QVERIFY(QDir().mkpath(QString::fromStdString(RecordPath() + ".new")));
    const std::unique_ptr<MediaDownload> download = NewDownload();
    const TransferResult result = Run(*download);
    QCOMPARE(int(result.outcome), int(TransferResult::Outcome::Failed));
    QCOMPARE(result.reason.rfind("Cannot write Big.flv in " + m_folder->path().toStdString() + ": ", 0), 0u);
    QVERIFY(!QFile::exists(Target()));
}

void tst_SegmentedTransfer::sizeBeyondTheDiskIsRefusedBeforeReserving_data()
{
    QTest::addColumn<bool>("smallDisk");
    QTest::newRow("a terabyte past the free room") << false;
    QTest::newRow("into the room a small disk keeps") << true;
}

// A length the disk cannot hold is the server's word only: nothing is reserved for it,
// and the disk keeps room beyond what a file takes.
void tst_SegmentedTransfer::sizeBeyondTheDiskIsRefusedBeforeReserving()
{
    QFETCH(bool, smallDisk);
    SmallDisk disk("32m"); // a 24 MiB file fits, but not with the 16 MiB kept free
    if (smallDisk && !disk.IsReady())
        QSKIP("A small disk needs a tmpfs, which only root may mount");
    const QString target = smallDisk ? disk.filePath(QStringLiteral("Big.flv")) : Target();
    struct statvfs free {};
    QVERIFY(::statvfs(m_folder->path().toLocal8Bit().constData(), &free) == 0);
    const qint64 claimed = smallDisk ? Size : qint64(free.f_bavail) * qint64(free.f_frsize) + (qint64(1) << 40);
    FixtureResponse huge = FixtureResponse::Generated(claimed);
    huge.servesRanges = true;
    huge.headers = {{"Accept-Ranges", "bytes"}, {"ETag", "\"huge\""}};
    m_server->route(Route, huge);
    const std::unique_ptr<MediaDownload> download = NewDownload();
    QSignalSpy finished(download.get(), &MediaDownload::finished);
    download->Start(Url, target.toStdString(), std::string());
    QVERIFY(finished.wait(Bound));
    const TransferResult result = finished.first().first().value<TransferResult>();
    QCOMPARE(int(result.outcome), int(TransferResult::Outcome::Failed));
    QCOMPARE(result.reason.rfind("Disk full: Big.flv.part in " + QFileInfo(target).path().toStdString() + " holds", 0), 0u);
    struct stat part {};
    if (::stat((target + QStringLiteral(".part")).toLocal8Bit().constData(), &part) == 0)
        QCOMPARE(qint64(part.st_blocks), qint64(0));
}

// Whatever an earlier run (or a crash, or a hand) left beside the file, a record cut,
// changed or gone, a .part of any size: the file that takes the final name is the
// server's, byte for byte. The ranges a record names hold what it says, as our own
// records do.
void tst_SegmentedTransfer::anyLeftoverEndsInTheWholeFile()
{
    constexpr qint64 Small = 3 * 1024 * 1024 + 12345;
    const std::string url = "http://media.example/small.flv";
    FixtureResponse file = FixtureResponse::Generated(Small);
    file.servesRanges = true;
    file.headers = {{"Accept-Ranges", "bytes"}, {"ETag", "\"v1\""}};
    m_server->route("media.example/small.flv", file);
    QRandomGenerator random(20261217);
    for (int round = 0; round < 40; ++round) {
        const QString target = m_folder->filePath(QStringLiteral("Small%1.flv").arg(round));
        const std::string part = target.toStdString() + ".part";
        RangeRecord record{std::uint64_t(Small), "\"v1\"", {}};
        for (int count = random.bounded(6); count > 0; --count) {
            const std::uint64_t first = random.bounded(Small);
            record.done.push_back({first, std::min<std::uint64_t>(Small, first + 1 + random.bounded(400000))});
        }
        {
            QFile partFile(QString::fromStdString(part));
            QVERIFY(partFile.open(QIODevice::WriteOnly));
            QVERIFY(partFile.resize(random.bounded(4) == 0 ? random.bounded(Small + 100) : Small));
            for (const ByteRange &range : record.done) {
                if (qint64(range.end) > partFile.size())
                    continue;
                partFile.seek(qint64(range.first));
                partFile.write(FixtureServer::PatternBytes(qint64(range.first), qint64(range.Size())));
            }
        }
        std::string text = RangeRecordText(record);
        switch (random.bounded(6)) {
        case 0: text.resize(random.bounded(int(text.size()))); break;
        case 1: text[random.bounded(int(text.size()))] = "x\n"[random.bounded(2)]; break; // a damaged byte
        case 2: text = "total=" + std::to_string(Small + 1) + text.substr(text.find('\n')); break;
        case 3: text.clear(); break;
        default: break; // the record as written
        }
        if (!text.empty())
            WriteText(RangeFile::RecordPathOf(target.toStdString()), text);
        const std::unique_ptr<MediaDownload> download = NewDownload();
        QSignalSpy finished(download.get(), &MediaDownload::finished);
        download->Start(url, target.toStdString(), std::string(), {{}, Small, {}});
        QVERIFY(finished.wait(Bound));
        const TransferResult result = finished.first().first().value<TransferResult>();
        QVERIFY2(result.outcome == TransferResult::Outcome::Finished, result.reason.c_str());
        QVERIFY2(FileBytes(target) == FixtureServer::PatternBytes(0, Small), text.c_str());
    }
}

// Neither a link nor a FIFO planted beside the file takes its data elsewhere or hangs it.
void tst_SegmentedTransfer::linksAndFifosAreNeverFollowed_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("saved");
    QTest::newRow("part is a link") << ".part" << false;
    QTest::newRow("part is a fifo") << ".part fifo" << false;
    QTest::newRow("new record is a link") << ".part.ranges.new" << true;
}

void tst_SegmentedTransfer::linksAndFifosAreNeverFollowed()
{
    QFETCH(QString, planted);
    QFETCH(bool, saved);
    const QString outside = m_folder->filePath(QStringLiteral("outside.txt"));
    QVERIFY(WriteFileBytes(outside, "keep me"));
    if (planted.endsWith(QStringLiteral(" fifo")))
        QVERIFY(::mkfifo((Target() + planted.chopped(5)).toLocal8Bit().constData(), 0644) == 0);
    else
        QVERIFY(QFile::link(outside, Target() + planted));
    const std::unique_ptr<MediaDownload> download = NewDownload();
    const TransferResult result = Run(*download);
    QCOMPARE(int(result.outcome), int(saved ? TransferResult::Outcome::Finished : TransferResult::Outcome::Failed));
    QCOMPARE(FileBytes(outside), QByteArray("keep me"));
    if (saved)
        QVERIFY(FileBytes(Target()) == FixtureServer::PatternBytes(0, Size));
    else
        QVERIFY(!QFile::exists(Target()));
}

QTEST_MAIN(tst_SegmentedTransfer)
#include "tst_SegmentedTransfer.moc"
