/*
 * Downloads one media file from a fixture server through SingleTransfer and checks how the
 * transfer ended, what is left on disk and which requests the server saw. A test routes an answer
 * for the one URL, may leave a .part file and a ResumePoint as an earlier run would, and starts
 * the transfer. Run() does the plain start and wait; tests that step in midway start the transfer
 * themselves and keep their own spy. The pattern offset tells versions of the file apart, 0 for
 * the first and 7 for another. Server, engine, folder and transfer are new for each data row, so
 * request counts start at zero.
 */
#include "core/ResumeRules.h"
#include "core/TickClock.h"
#include "net/HttpEngine.h"
#include "net/SingleTransfer.h"
#include "support/FileBytes.h"
#include "support/FixtureServer.h"
#include "support/ManualClock.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int Bound = 40000; // ms: six stalls of a second each end well before
// Expected headers below spell out offsets taken from this size: four tenths is 160000 and the
// whole is 400000. Changing it means changing those literals too.
constexpr qint64 Size = 400000;
const std::string Url = "http://media.example/clip.flv";

// The whole file, ranges of it, and its version, as a file server has them.
FixtureResponse RangedFile()
{
    // The quotes belong to the ETag value itself, so the If-Range checks below compare with the
    // quotes included.
    FixtureResponse response = FixtureResponse::Literal(FixtureServer::PatternBytes(0, Size));
    response.servesRanges = true;
    response.headers = {{"Accept-Ranges", "bytes"}, {"ETag", "\"v1\""}};
    return response;
}

} // namespace

// QtTest keeps table columns as QVariant, so a type of our own needs this declaration before
// addColumn and QFETCH can use it. It has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(FixtureResponse)
Q_DECLARE_METATYPE(ResumePoint)

// A media file that breaks off is tried again, going on where it stopped when the server
// offers ranges of the same version; the file takes its name only when whole.
class tst_SingleTransfer final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void brokenTransfersGoOn_data();
    void brokenTransfersGoOn();
    void partAlreadyWholeIsCompleted();
    void errorsOfTheRequestAreNotTriedAgain();
    void stallsAreTriedAgainUpToFiveTimes();
    void partOfAnEarlierRunGoesOn_data();
    void partOfAnEarlierRunGoesOn();
    void failedWriteSaysWhy_data();
    void failedWriteSaysWhy();
    void answersThatCannotMakeTheFileAreRefused_data();
    void answersThatCannotMakeTheFileAreRefused();
    void rangeOfAnotherVersionStartsAgainFromZero_data();
    void rangeOfAnotherVersionStartsAgainFromZero();
    void linkedPartIsNeverFollowed();
    void partInUseByAnotherWriterIsLeftAlone();
    void fileThatAppearsMeanwhileIsReplacedOnlyWhenAgreed_data();
    void fileThatAppearsMeanwhileIsReplacedOnlyWhenAgreed();
    void emptyFileIsSavedAsOne();
    void speedAfterAResumeCountsThisRunOnly();

private:
    TransferResult Run(const ResumePoint &resume = {});
    void WritePart(const QByteArray &bytes) const;
    // The server answers first from the request count on with later.
    void AnswerFrom(std::size_t count, const FixtureResponse &later);
    // The name the file gets once whole. Until then its bytes lie beside it under the same name
    // with .part added, which the tests build by hand.
    QString Target() const { return m_folder->filePath(QStringLiteral("Clip.flv")); }

    // Members are destroyed in reverse order, so even without cleanup() the transfer goes before
    // the clock and the engine it was given.
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<HttpEngine> m_engine;
    std::unique_ptr<QTemporaryDir> m_folder;
    SteadyTickClock m_clock;
    std::unique_ptr<SingleTransfer> m_transfer;
};

// QtTest calls this before each test function and, for those with a table, before each row. No
// route, recorded request or .part file passes from one row to the next.
void tst_SingleTransfer::init()
{
    m_server = std::make_unique<FixtureServer>();
    m_engine = std::make_unique<HttpEngine>(std::string());
    // The host in Url is never looked up for real: the engine is pointed at the fixture server as
    // its proxy, which answers by the routed host and path.
    m_engine->SetProxySource(m_server->proxySource());
    m_folder = std::make_unique<QTemporaryDir>();
    m_transfer = std::make_unique<SingleTransfer>(*m_engine, m_clock);
    // Shrinks the wait between tries, so that rows with several retries end well within Bound.
    m_transfer->SetRetryUnit(std::chrono::milliseconds(5));
}

// Takes things down in order of use: the transfer first, as it works through the engine, then the
// engine and the server it talks to, and last the folder the files were written in.
void tst_SingleTransfer::cleanup()
{
    m_transfer.reset();
    m_engine.reset();
    m_server.reset();
    m_folder.reset();
}

// Starts the transfer and runs the event loop until it ends. The spy is made before Start, but
// wait() counts only a signal that comes while it is waiting, so the end has to arrive through the
// event loop. A transfer that does not end within Bound becomes a Failed result with its own
// reason, which then shows up in the caller's comparison.
TransferResult tst_SingleTransfer::Run(const ResumePoint &resume)
{
    QSignalSpy finished(m_transfer.get(), &SingleTransfer::finished);
    m_transfer->Start(Url, Target().toStdString(), std::string(), resume);
    if (!finished.wait(Bound))
        return {TransferResult::Outcome::Failed, "did not end in time"};
    return finished.first().first().value<TransferResult>();
}

// Puts bytes where an earlier run would have left them, so it must be called before the transfer
// starts. The file is closed on return, which flushes it. A failing check here marks the test as
// failed but returns only from this helper; the calling test runs on.
void tst_SingleTransfer::WritePart(const QByteArray &bytes) const
{
    QFile part(Target() + QStringLiteral(".part"));
    QVERIFY(part.open(QIODevice::WriteOnly));
    QCOMPARE(part.write(bytes), bytes.size());
}

void tst_SingleTransfer::AnswerFrom(std::size_t count, const FixtureResponse &later)
{
    // The route is swapped while request number count is being reported, and the tests rely on
    // that same request already getting the new answer. With count 2, the first request sees the
    // old route and the second sees later. The answer is captured by copy because the lambda
    // outlives this call, and the connection ends with the server in cleanup().
    connect(m_server.get(), &FixtureServer::requestReceived, this, [this, count, later] {
        if (m_server->requests().size() == count)
            m_server->route("media.example/clip.flv", later);
    });
}

void tst_SingleTransfer::brokenTransfersGoOn_data()
{
    QTest::addColumn<FixtureResponse>("first");
    QTest::addColumn<FixtureResponse>("later");
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("resumed"); // the second request asks for the rest only

    FixtureResponse dropAt40 = RangedFile();
    // 160000 of the 400000 bytes are sent before the connection is reset, so the second request
    // has only the rest to ask for.
    dropAt40.resetAfter = Size * 4 / 10;
    QTest::newRow("drop at 40 %") << dropAt40 << RangedFile() << 2 << true;
    FixtureResponse drops = RangedFile();
    // Five answers of at most 50000 bytes bring no more than 250000, so the file can only be
    // completed by the sixth request, which gets an answer without a drop.
    drops.resetAfter = 50000; // of each answer, whole file or rest
    QTest::newRow("five drops") << drops << RangedFile() << 6 << true;
    // The second request still asks for a range, but its If-Range names v1. The server now holds
    // v2 and answers with the whole file, so the 160000 bytes kept must be thrown away.
    FixtureResponse otherVersion = FixtureResponse::Literal(FixtureServer::PatternBytes(7, Size));
    otherVersion.servesRanges = true;
    otherVersion.headers = {{"Accept-Ranges", "bytes"}, {"ETag", "\"v2\""}};
    QTest::newRow("version changed: from zero") << dropAt40 << otherVersion << 2 << false;
    // No ETag and no Accept-Ranges: nothing ties the kept bytes to a version, so the next request
    // is a plain one for the whole file.
    FixtureResponse noRanges = FixtureResponse::Literal(FixtureServer::PatternBytes(0, Size));
    noRanges.resetAfter = Size * 4 / 10;
    QTest::newRow("no ranges: from zero") << noRanges << FixtureResponse::Literal(FixtureServer::PatternBytes(0, Size)) << 2
                                          << false;
    // The body of an error answer is not part of the file. Nothing is kept from it, so the next
    // try asks without a range, and the final comparison would show any of this text left in the
    // file.
    FixtureResponse busy = FixtureResponse::Literal("Slow down\n");
    busy.status = 429;
    busy.headers = {{"Retry-After", "2"}};
    QTest::newRow("429 with Retry-After") << busy << RangedFile() << 2 << false;
    FixtureResponse unavailable = FixtureResponse::Literal("Later\n");
    unavailable.status = 503;
    QTest::newRow("503") << unavailable << RangedFile() << 2 << false;
}

void tst_SingleTransfer::brokenTransfersGoOn()
{
    QFETCH(FixtureResponse, first);
    QFETCH(FixtureResponse, later);
    QFETCH(int, requests);
    QFETCH(bool, resumed);
    m_server->route("media.example/clip.flv", first);
    // The swap falls on the last request the row expects, so every earlier one gets the first
    // answer.
    AnswerFrom(std::size_t(requests), later);

    const TransferResult result = Run();

    QCOMPARE(result.outcome, TransferResult::Outcome::Finished);
    // What came before a restart from zero is gone; a resumed file is one version.
    QVERIFY(FileBytes(Target()) == later.body);
    QVERIFY(!QFile::exists(Target() + QStringLiteral(".part")));
    const std::vector<RecordedRequest> &seen = m_server->requests();
    QCOMPARE(int(seen.size()), requests);
    QVERIFY(seen.front().header("Range").isEmpty());
    // Range has to be there when the row resumes, and also when the request carries If-Range. The
    // second half is for the changed version: resumed is false there, yet the client could not
    // know and asked for the rest. In the rows without ranges and with error answers both headers
    // are missing, so both sides are false.
    QCOMPARE(seen[1].header("Range").startsWith("bytes="), resumed || !seen[1].header("If-Range").isEmpty());
    if (resumed) {
        // Rules out a range that is really the whole file; the exact offset after a drop is left
        // open.
        QVERIFY(seen[1].header("Range") != "bytes=0-");
        QCOMPARE(seen[1].header("If-Range"), QByteArray("\"v1\""));
    }
    // A restart must reset the count as well as the file. With the changed version, adding up
    // everything that came would give 160000 + 400000 = 560000 instead of 400000.
    QCOMPARE(m_transfer->Progress().Received(), Size);
    QCOMPARE(m_transfer->Progress().Percent(), std::optional<int>(100));
}

// The file came whole, but its connection broke before the end was told: the server's
// 416 for the rest says there is nothing more.
void tst_SingleTransfer::partAlreadyWholeIsCompleted()
{
    FixtureResponse overstated = RangedFile();
    // The announced length is larger than what is sent, so all 400000 bytes arrive and the
    // transfer still looks broken off. The second request gets an honest answer.
    overstated.length = FixtureResponse::Length::Overstated;
    m_server->route("media.example/clip.flv", overstated);
    AnswerFrom(2, RangedFile());

    const TransferResult result = Run();

    QCOMPARE(result.outcome, TransferResult::Outcome::Finished);
    QCOMPARE(m_server->requests().size(), std::size_t(2));
    // Positions count from zero and the last byte is 399999, so this range starts just past the
    // end and cannot be satisfied.
    QCOMPARE(m_server->requests()[1].header("Range"), QByteArray("bytes=400000-"));
    QVERIFY(FileBytes(Target()) == FixtureServer::PatternBytes(0, Size));
}

// A 404 would be the same on a second try, so one request is all there may be. The text of the
// error page must not end up on disk, neither under the final name nor as a .part file.
void tst_SingleTransfer::errorsOfTheRequestAreNotTriedAgain()
{
    FixtureResponse missing = FixtureResponse::Literal("No such file\n");
    missing.status = 404;
    m_server->route("media.example/clip.flv", missing);

    const TransferResult result = Run();

    QCOMPARE(QString::fromStdString(result.reason), QStringLiteral("HTTP 404 Not Found"));
    QCOMPARE(m_server->requests().size(), std::size_t(1));
    QVERIFY(!QFile::exists(Target()) && !QFile::exists(Target() + QStringLiteral(".part")));
}

void tst_SingleTransfer::stallsAreTriedAgainUpToFiveTimes()
{
    FixtureResponse stalled = FixtureResponse::Generated(Size);
    stalled.stallAfter = 0; // the head, then nothing
    m_server->route("media.example/clip.flv", stalled);
    m_transfer->SetInactivityTimeout(1);

    const TransferResult result = Run();

    QCOMPARE(QString::fromStdString(result.reason), QStringLiteral("Timed out"));
    // The first try plus the retries. The count follows MaxRetries, but Bound does not: with more
    // retries the stalls may need a longer one.
    QCOMPARE(m_server->requests().size(), std::size_t(1 + MaxRetries));
    QVERIFY(!QFile::exists(Target()));
}

void tst_SingleTransfer::partOfAnEarlierRunGoesOn_data()
{
    QTest::addColumn<qint64>("kept");   // bytes of the file in the .part an earlier run left
    QTest::addColumn<ResumePoint>("resume");
    QTest::addColumn<QByteArray>("etag"); // the server's version now
    QTest::addColumn<QByteArray>("range"); // asked for

    // The version the kept bytes are of, and the full length the file had then.
    const ResumePoint v1{"\"v1\"", Size, 0, 0};
    QTest::newRow("same version: the rest") << Size * 4 / 10 << v1 << QByteArray("\"v1\"") << QByteArray("bytes=160000-");
    // The client asks just as in the row before; only the server's ETag differs. If-Range fails,
    // the whole new version comes in the same answer, and no second request is needed.
    QTest::newRow("version changed: from zero") << Size * 4 / 10 << v1 << QByteArray("\"v2\"")
                                                << QByteArray("bytes=160000-");
    QTest::newRow("whole part: 416 completes it") << Size << v1 << QByteArray("\"v1\"") << QByteArray("bytes=400000-");
    // 200000 good bytes are on disk, but without a version they cannot be matched to what the
    // server has now, so no Range is sent.
    QTest::newRow("no version kept: from zero") << Size / 2 << ResumePoint{} << QByteArray("\"v1\"") << QByteArray();
    // 400010 bytes cannot be the start of a file of 400000, so the part is dropped although its
    // version matches.
    QTest::newRow("part longer than the file: from zero") << Size + 10 << v1 << QByteArray("\"v1\"") << QByteArray();
}

// A run that ended (or broke off) left a .part file and the version it is of.
void tst_SingleTransfer::partOfAnEarlierRunGoesOn()
{
    QFETCH(qint64, kept);
    QFETCH(ResumePoint, resume);
    QFETCH(QByteArray, etag);
    QFETCH(QByteArray, range);
    // Another version of the file differs in every byte.
    const qint64 offset = etag == "\"v1\"" ? 0 : 7;
    FixtureResponse file = FixtureResponse::Literal(FixtureServer::PatternBytes(offset, Size));
    file.servesRanges = true;
    file.headers = {{"Accept-Ranges", "bytes"}, {"ETag", etag}};
    m_server->route("media.example/clip.flv", file);
    WritePart(FixtureServer::PatternBytes(0, kept));

    const TransferResult result = Run(resume);

    QCOMPARE(result.outcome, TransferResult::Outcome::Finished);
    QVERIFY(FileBytes(Target()) == FixtureServer::PatternBytes(offset, Size));
    QVERIFY(!QFile::exists(Target() + QStringLiteral(".part")));
    // One request does for every row: the server either sends the rest, sends everything, or says
    // with 416 that nothing is missing.
    QCOMPARE(m_server->requests().size(), std::size_t(1));
    const RecordedRequest asked = m_server->requests().front();
    QCOMPARE(asked.header("Range"), range);
    // If-Range goes out exactly when Range does, and names the version of the part on disk, not
    // the one the server has now.
    QCOMPARE(asked.header("If-Range"), range.isEmpty() ? QByteArray() : QByteArray("\"v1\""));
    // The checkpoint must follow the bytes now on disk: v2 after a restart onto the new version,
    // and v1 in the row that began with no version at all.
    QCOMPARE(m_transfer->Checkpoint().validator, etag.toStdString());
    QCOMPARE(m_transfer->Checkpoint().total, std::optional<std::int64_t>(Size));
}

void tst_SingleTransfer::failedWriteSaysWhy_data()
{
    QTest::addColumn<bool>("diskFull"); // else the folder goes away while the file is written
    QTest::addColumn<QString>("reason"); // FOLDER: the target's

    QTest::newRow("no room on the disk")
        << true
        << QStringLiteral("Disk full: Clip.flv.part in FOLDER holds what has arrived; delete it, or make room and "
                          "start again to go on");
    QTest::newRow("folder removed") << false << QStringLiteral("Cannot write Clip.flv in FOLDER: No such file or directory");
}

void tst_SingleTransfer::failedWriteSaysWhy()
{
    QFETCH(bool, diskFull);
    QFETCH(QString, reason);
    FixtureResponse slow = RangedFile();
    // The first 1000 bytes go out at once and the next after a pause, which leaves time to remove
    // the folder while the transfer is still under way.
    slow.pieces = {{1000, 0}, {1000, 300}};
    m_server->route("media.example/clip.flv", slow);
    // 128k is 131072 bytes, so the disk fills up after about a third of the 400000.
    SmallDisk disk("128k"); // smaller than the file
    if (diskFull && !disk.IsReady())
        QSKIP("A full disk needs a tmpfs, which only root may mount");
    const QString target = diskFull ? disk.filePath(QStringLiteral("Clip.flv")) : Target();
    QSignalSpy finished(m_transfer.get(), &SingleTransfer::finished);
    m_transfer->Start(Url, target.toStdString(), std::string());
    if (!diskFull) {
        // Removing the folder before the .part file exists would test a failing start instead of a
        // folder lost midway.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(Target() + QStringLiteral(".part")), Bound);
        QVERIFY(QDir(m_folder->path()).removeRecursively());
    }

    QVERIFY(finished.wait(Bound));

    const auto result = finished.first().first().value<TransferResult>();
    QCOMPARE(result.outcome, TransferResult::Outcome::Failed);
    // The folder is known only at run time, so the table holds a placeholder. QString::replace
    // changes the string in place, hence the copy.
    QCOMPARE(QString::fromStdString(result.reason), QString{reason}.replace(QStringLiteral("FOLDER"), QFileInfo(target).path()));
    QCOMPARE(m_server->requests().size(), std::size_t(1)); // the disk is not tried again
}

// Never a file shorter or other than the one the server named, reported as saved.
void tst_SingleTransfer::answersThatCannotMakeTheFileAreRefused_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("reason");
    // Exactly the 100 bytes that the two ranged answers announce, so these are refused for their
    // range and not for a short body.
    const QByteArray body = FixtureServer::PatternBytes(0, 100);
    QTest::newRow("a range of the start for a plain request")
        << "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99/20971520\r\nContent-Length: 100\r\n"
           "Connection: close\r\n\r\n" + body
        << QStringLiteral("Server answered a different range");
    QTest::newRow("a range of the middle for a plain request")
        << "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-199/20971520\r\nContent-Length: 100\r\n"
           "Connection: close\r\n\r\n" + body
        << QStringLiteral("Server answered a different range");
    // A 206 must say which range it holds; this one has no Content-Range and no bytes. Taking it
    // as complete would save an empty file.
    QTest::newRow("an empty range for a plain request")
        << QByteArray("HTTP/1.1 206 Partial Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        << QStringLiteral("Server answered a different range");
    // This is 2 to the power of 63, one more than a signed 64-bit integer can hold, so it must be
    // refused rather than wrap to a negative length.
    QTest::newRow("a length past any number")
        << "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775808\r\nConnection: close\r\n\r\n" + body
        << QStringLiteral("Server sent a bad length");
}

// There is no .part file and no ResumePoint here, so the request asks for no range and a 206 is
// never a fitting answer, not even one that starts at byte 0.
void tst_SingleTransfer::answersThatCannotMakeTheFileAreRefused()
{
    QFETCH(QByteArray, head);
    QFETCH(QString, reason);
    FixtureResponse lying;
    lying.rawHead = head;
    m_server->route("media.example/clip.flv", lying);

    const TransferResult result = Run();

    QCOMPARE(result.outcome, TransferResult::Outcome::Failed);
    QCOMPARE(QString::fromStdString(result.reason), reason);
    QVERIFY(!QFile::exists(Target()));
}

// A server that ignores If-Range answers the rest with its new version: the file starts
// again from zero and is all of that version.
void tst_SingleTransfer::rangeOfAnotherVersionStartsAgainFromZero_data()
{
    QTest::addColumn<QByteArray>("etag");
    QTest::addColumn<qint64>("size");
    QTest::newRow("another ETag") << QByteArray("\"v2\"") << Size;
    // The ETag alone would let this pass. Only the total gives it away: 405000 now against the
    // 400000 kept in the ResumePoint.
    QTest::newRow("the same ETag, another length") << QByteArray("\"v1\"") << Size + 5000;
}

void tst_SingleTransfer::rangeOfAnotherVersionStartsAgainFromZero()
{
    QFETCH(QByteArray, etag);
    QFETCH(qint64, size);
    FixtureResponse other = FixtureResponse::Literal(FixtureServer::PatternBytes(7, size));
    other.servesRanges = true;
    // The server sends the rest of its own file from byte 200000 on, although If-Range names
    // another version. Joined to the part, that would make a file half of pattern 0 and half of
    // pattern 7.
    other.ignoresIfRange = true;
    other.headers = {{"Accept-Ranges", "bytes"}, {"ETag", etag}};
    m_server->route("media.example/clip.flv", other);
    WritePart(FixtureServer::PatternBytes(0, Size / 2));

    const TransferResult result = Run({"\"v1\"", Size, {}});

    QCOMPARE(result.outcome, TransferResult::Outcome::Finished);
    QVERIFY(FileBytes(Target()) == FixtureServer::PatternBytes(7, size));
    // The first request asks for the rest and its answer is turned down; the second carries no
    // Range and brings the whole file. A server that honours If-Range needs only one.
    QCOMPARE(m_server->requests().size(), std::size_t(2));
    QVERIFY(m_server->requests()[1].header("Range").isEmpty());
}

void tst_SingleTransfer::linkedPartIsNeverFollowed()
{
    m_server->route("media.example/clip.flv", RangedFile());
    const QString outside = m_folder->filePath(QStringLiteral("outside.txt"));
    QVERIFY(WriteFileBytes(outside, "keep me"));
    // The link stands where the transfer will want to write. Opening it in the usual way would
    // follow it and overwrite outside.txt, so the transfer has to fail and leave the text as it
    // was.
    QVERIFY(QFile::link(outside, Target() + QStringLiteral(".part")));

    const TransferResult result = Run();

    QCOMPARE(result.outcome, TransferResult::Outcome::Failed);
    QCOMPARE(FileBytes(outside), QByteArray("keep me"));
    QVERIFY(!QFile::exists(Target()));
}

// Two runs into one folder never write one file: the second is told, the first's data stay.
void tst_SingleTransfer::partInUseByAnotherWriterIsLeftAlone()
{
    FixtureResponse slow = RangedFile();
    // The long pause keeps the first transfer at work while the second starts and is turned away.
    // The first must not end before its own wait() below begins, since that wait counts only a
    // signal still to come.
    slow.pieces = {{1000, 0}, {1000, 3000}};
    m_server->route("media.example/clip.flv", slow);
    QSignalSpy firstFinished(m_transfer.get(), &SingleTransfer::finished);
    m_transfer->Start(Url, Target().toStdString(), std::string());
    // Waiting for the first 1000 bytes on disk makes sure that the first transfer already holds
    // the .part file when the second one tries for it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(Target() + QStringLiteral(".part")).size() == 1000, Bound);

    SingleTransfer second(*m_engine, m_clock);
    QSignalSpy secondFinished(&second, &SingleTransfer::finished);
    second.Start(Url, Target().toStdString(), std::string());
    QVERIFY(secondFinished.wait(Bound));
    const auto result = secondFinished.first().first().value<TransferResult>();
    QCOMPARE(QString::fromStdString(result.reason), QStringLiteral("In use by another Quillmark"));

    QVERIFY(firstFinished.wait(Bound));
    QCOMPARE(firstFinished.first().first().value<TransferResult>().outcome, TransferResult::Outcome::Finished);
    // The whole pattern also shows that the second transfer neither cut short nor overwrote what
    // the first had written.
    QVERIFY(FileBytes(Target()) == FixtureServer::PatternBytes(0, Size));
}

void tst_SingleTransfer::fileThatAppearsMeanwhileIsReplacedOnlyWhenAgreed_data()
{
    QTest::addColumn<bool>("agreed");
    QTest::newRow("nobody agreed: kept") << false;
    QTest::newRow("the user agreed: replaced") << true;
}

void tst_SingleTransfer::fileThatAppearsMeanwhileIsReplacedOnlyWhenAgreed()
{
    QFETCH(bool, agreed);
    FixtureResponse slow = RangedFile();
    slow.pieces = {{1000, 0}, {1000, 2000}}; // room for the other file to appear
    m_server->route("media.example/clip.flv", slow);
    m_transfer->SetMayReplace(agreed);
    QSignalSpy finished(m_transfer.get(), &SingleTransfer::finished);
    m_transfer->Start(Url, Target().toStdString(), std::string());
    // Once the .part file is there the transfer has begun with the target name free, so the file
    // made next really is one that appeared meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(Target() + QStringLiteral(".part")), Bound);
    {
        // The inner block closes the file and so flushes its text before the transfer gets to the
        // end and looks at the name.
        QFile other(Target());
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("another run's file");
    }
    QVERIFY(finished.wait(Bound));

    const auto result = finished.first().first().value<TransferResult>();
    if (agreed) {
        QCOMPARE(result.outcome, TransferResult::Outcome::Finished);
        QVERIFY(FileBytes(Target()) == FixtureServer::PatternBytes(0, Size));
    } else {
        QCOMPARE(QString::fromStdString(result.reason), QStringLiteral("Kept Clip.flv: it appeared while downloading"));
        QCOMPARE(FileBytes(Target()), QByteArray("another run's file"));
        // A refused replacement loses nothing: the complete download stays under its .part name.
        QVERIFY(FileBytes(Target() + QStringLiteral(".part")) == FixtureServer::PatternBytes(0, Size));
    }
}

// A file of no bytes is saved as one: the transfer never ends "saved" with nothing on disk.
void tst_SingleTransfer::emptyFileIsSavedAsOne()
{
    // No body bytes ever arrive, so a transfer that made its file only on the first chunk would
    // end with nothing on disk.
    m_server->route("media.example/clip.flv", FixtureResponse::Literal({}));
    const TransferResult result = Run();
    QCOMPARE(result.outcome, TransferResult::Outcome::Finished);
    QVERIFY(QFileInfo::exists(Target()));
    QCOMPARE(QFileInfo(Target()).size(), qint64(0));
}

// The bytes an earlier run kept are received, not arrived in the first seconds.
void tst_SingleTransfer::speedAfterAResumeCountsThisRunOnly()
{
    constexpr qint64 Kept = Size * 4 / 10;
    FixtureResponse slow = RangedFile();
    // The pauses part the steps of the test: the clock has to be moved before the second piece
    // comes, and the last pause holds the count at Kept + 2000 while the speed is read.
    slow.pieces = {{1000, 0}, {1000, 1500}, {1000, 5000}};
    m_server->route("media.example/clip.flv", slow);
    WritePart(FixtureServer::PatternBytes(0, Kept));
    // Time stands still unless the test moves it, so the speed does not depend on how fast the
    // machine is. The clock is declared before the transfer that uses it and so outlives it.
    ManualClock clock;
    SingleTransfer transfer(*m_engine, clock);
    transfer.Start(Url, Target().toStdString(), std::string(), {"\"v1\"", Size, {}});
    QTRY_COMPARE_WITH_TIMEOUT(transfer.Progress().Received(), Kept + 1000, Bound);
    clock.now += 2000;
    QTRY_COMPARE_WITH_TIMEOUT(transfer.Progress().Received(), Kept + 2000, Bound);
    // Counting the 160000 kept bytes as well would give 162000 bytes in 2 s, about 80 times the
    // true speed.
    QCOMPARE(QString::fromStdString(transfer.Progress().SpeedText()), QStringLiteral("1.0 KB/S")); // 2000 B in 2 s
    // Most of the file is still to come, so the transfer is ended here rather than waited for.
    transfer.Stop();
}

// Supplies main() with an application object, whose event loop the spies and timed waits need. The
// moc file is included below because a Q_OBJECT class declared in a .cpp file needs its generated
// code in the same source.
QTEST_MAIN(tst_SingleTransfer)
#include "tst_SingleTransfer.moc"
