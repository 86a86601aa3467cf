#include "core/ResumeRules.h"
#include "core/TickClock.h"
#include "net/HttpEngine.h"
#include "net/SingleTransfer.h"
#include "support/FixtureServer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int Bound = 40000; // ms: six stalls of a second each end well before
constexpr qint64 Size = 400000;
const std::string Url = "http://media.example/clip.flv";

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The whole file, ranges of it, and its version, as a file server has them.
FixtureResponse RangedFile()
{
    FixtureResponse response = FixtureResponse::Literal(FixtureServer::PatternBytes(0, Size));
    response.servesRanges = true;
    response.headers = {{"Accept-Ranges", "bytes"}, {"ETag", "\"v1\""}};
    return response;
}

} // namespace

Q_DECLARE_METATYPE(FixtureResponse)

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

private:
    TransferResult Run();
    // The server answers first from the request count on with later.
    void AnswerFrom(std::size_t count, const FixtureResponse &later);
    QString Target() const { return m_folder->filePath(QStringLiteral("Clip.flv")); }

    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<HttpEngine> m_engine;
    std::unique_ptr<QTemporaryDir> m_folder;
    SteadyTickClock m_clock;
    std::unique_ptr<SingleTransfer> m_transfer;
};

void tst_SingleTransfer::init()
{
    m_server = std::make_unique<FixtureServer>();
    m_engine = std::make_unique<HttpEngine>(std::string());
    m_engine->SetProxySource(m_server->proxySource());
    m_folder = std::make_unique<QTemporaryDir>();
    m_transfer = std::make_unique<SingleTransfer>(*m_engine, m_clock);
    m_transfer->SetRetryUnit(std::chrono::milliseconds(5));
}

void tst_SingleTransfer::cleanup()
{
    m_transfer.reset();
    m_engine.reset();
    m_server.reset();
    m_folder.reset();
}

TransferResult tst_SingleTransfer::Run()
{
    QSignalSpy finished(m_transfer.get(), &SingleTransfer::finished);
    m_transfer->Start(Url, Target().toStdString(), std::string());
    if (!finished.wait(Bound))
        return {TransferResult::Outcome::Failed, "did not end in time"};
    return finished.first().first().value<TransferResult>();
}

void tst_SingleTransfer::AnswerFrom(std::size_t count, const FixtureResponse &later)
{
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
    dropAt40.resetAfter = Size * 4 / 10;
    QTest::newRow("drop at 40 %") << dropAt40 << RangedFile() << 2 << true;
    FixtureResponse drops = RangedFile();
    drops.resetAfter = 50000; // of each answer, whole file or rest
    QTest::newRow("five drops") << drops << RangedFile() << 6 << true;
    FixtureResponse otherVersion = FixtureResponse::Literal(FixtureServer::PatternBytes(7, Size));
    otherVersion.servesRanges = true;
    otherVersion.headers = {{"Accept-Ranges", "bytes"}, {"ETag", "\"v2\""}};
    QTest::newRow("version changed: from zero") << dropAt40 << otherVersion << 2 << false;
    FixtureResponse noRanges = FixtureResponse::Literal(FixtureServer::PatternBytes(0, Size));
    noRanges.resetAfter = Size * 4 / 10;
    QTest::newRow("no ranges: from zero") << noRanges << FixtureResponse::Literal(FixtureServer::PatternBytes(0, Size)) << 2
                                          << false;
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
    AnswerFrom(std::size_t(requests), later);

    const TransferResult result = Run();

    QCOMPARE(result.outcome, TransferResult::Outcome::Finished);
    // What came before a restart from zero is gone; a resumed file is one version.
    QVERIFY(FileBytes(Target()) == later.body);
    QVERIFY(!QFile::exists(Target() + QStringLiteral(".part")));
    const std::vector<RecordedRequest> &seen = m_server->requests();
    QCOMPARE(int(seen.size()), requests);
    QVERIFY(seen.front().header("Range").isEmpty());
    QCOMPARE(seen[1].header("Range").startsWith("bytes="), resumed || !seen[1].header("If-Range").isEmpty());
    if (resumed) {
        QVERIFY(seen[1].header("Range") != "bytes=0-");
        QCOMPARE(seen[1].header("If-Range"), QByteArray("\"v1\""));
    }
    QCOMPARE(m_transfer->Progress().Received(), Size);
    QCOMPARE(m_transfer->Progress().Percent(), std::optional<int>(100));
}

// The file came whole, but its connection broke before the end was told: the server's
// 416 for the rest says there is nothing more.
void tst_SingleTransfer::partAlreadyWholeIsCompleted()
{
    FixtureResponse overstated = RangedFile();
    overstated.length = FixtureResponse::Length::Overstated;
    m_server->route("media.example/clip.flv", overstated);
    AnswerFrom(2, RangedFile());

    const TransferResult result = Run();

    QCOMPARE(result.outcome, TransferResult::Outcome::Finished);
    QCOMPARE(m_server->requests().size(), std::size_t(2));
    QCOMPARE(m_server->requests()[1].header("Range"), QByteArray("bytes=400000-"));
    QVERIFY(FileBytes(Target()) == FixtureServer::PatternBytes(0, Size));
}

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
    QCOMPARE(m_server->requests().size(), std::size_t(1 + MaxRetries));
    QVERIFY(!QFile::exists(Target()));
}

QTEST_MAIN(tst_SingleTransfer)
#include "tst_SingleTransfer.moc"
