/*
 * Checks how many transfers a download session runs at once, in which order waiting rows start,
 * and what a deleted row leaves behind. A test routes canned answers on a local fixture server,
 * queues rows, and lets the event loop run until the list, the connections or the files are as
 * expected. The engine takes its proxy from that server, so made-up hosts such as media.example
 * are answered locally and their requests recorded. Results are read from the session's rows, the
 * server's record and the folder.
 */
#include "core/TimeSection.h"
#include "net/BatchStore.h"
#include "net/DownloadSession.h"
#include "net/MediaDownload.h"
#include "net/HttpEngine.h"
#include "net/SessionPrompts.h"
#include "support/FileBytes.h"
#include "support/FixedCookies.h"
#include "support/FixtureServer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <string>

namespace {

constexpr int Bound = 30000;
constexpr qint64 Size = 100000;

class KeepingPrompts final : public SessionPrompts
{
public:
    bool ConfirmReplace(const std::string &) override { return false; }
    bool ConfirmCreateFolder(const std::string &) override { return false; }
};

// Index 0 gives clipa.flv, 3 gives clipd.flv; past 25 the character is no longer a letter. The
// same text serves as route, row name and file name, which is what lets IdOf and MediaRequested be
// compared with it.
QByteArray Name(int index)
{
    return "clip" + QByteArray(1, char('a' + index)) + ".flv";
}

QByteArray MediaBytes(int index)
{
    return FixtureServer::PatternBytes(index * 1000, Size);
}

// The whole file, in pieces, so the transfers overlap.
FixtureResponse Trickled(int index)
{
    FixtureResponse response = FixtureResponse::Literal(MediaBytes(index));
    response.pieces = {{20000, 0}, {20000, 50}, {20000, 50}, {20000, 50}};
    return response;
}

// The first bytes, then nothing: the row runs until it is deleted.
FixtureResponse Held()
{
    FixtureResponse response = FixtureResponse::Generated(Size);
    response.stallAfter = 1000;
    return response;
}

} // namespace

// With a cap on the rows that run at once, the others wait as queued and start in the
// list's order, which the user may change.
class tst_BatchQueue final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void capHoldsAndRowsStartInListOrder();
    void movedRowsStartInTheirNewOrder();
    void deleteRemovesThePartOnlyWhenAsked_data();
    void deleteRemovesThePartOnlyWhenAsked();
    void aSectionsRowIsNeverKept();
    void streamSegmentsKeepToTheHostsBudget();

private:
    void Queue(int index);
    QList<QByteArray> MediaRequested() const;
    RowId IdOf(int index) const;

    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<HttpEngine> m_engine;
    std::unique_ptr<QTemporaryDir> m_folder;
    KeepingPrompts m_prompts;
    FixedCookies m_cookies;
    std::unique_ptr<DownloadSession> m_session;
};

// Qt Test calls this before each test function and each row of a data table, so no list,
// connection count or file carries over.
void tst_BatchQueue::init()
{
    m_server = std::make_unique<FixtureServer>();
    m_engine = std::make_unique<HttpEngine>(std::string());
    m_engine->SetProxySource(m_server->proxySource());
    m_folder = std::make_unique<QTemporaryDir>();
    m_session = std::make_unique<DownloadSession>(*m_engine, m_prompts, m_cookies);
}

// Runs after a failed test too. The session goes before the engine it uses, and the engine before
// the server its connections lead to.
void tst_BatchQueue::cleanup()
{
    m_session.reset();
    m_engine.reset();
    m_server.reset();
    m_folder.reset();
}

// Queues the media address itself, with no page to resolve first, so a row's first request is for
// its file.
void tst_BatchQueue::Queue(int index)
{
    DownloadJob job;
    job.mode = TDownloadMode::Batch;
    job.outputFolder = (m_folder->path() + QLatin1Char('/')).toStdString();
    m_session->QueueItem(TMy_Download{"http://media.example/" + Name(index).toStdString(), Name(index).toStdString()}, job);
}

// Paths in order of arrival, "/clipa.flv" as "clipa.flv". Repeats are kept, so a file asked for
// twice fails a comparison with a plain list of names.
QList<QByteArray> tst_BatchQueue::MediaRequested() const
{
    QList<QByteArray> names;
    for (const RecordedRequest &request : m_server->requests())
        names.append(request.path.mid(1));
    return names;
}

// Looks the row up by name, as its place changes with moves and finished rows leave the list.
// Gives 0 when no row has the name.
RowId tst_BatchQueue::IdOf(int index) const
{
    for (const DownloadRow &row : m_session->Rows()) {
        if (row.name == Name(index).toStdString())
            return row.id;
    }
    return 0;
}

void tst_BatchQueue::capHoldsAndRowsStartInListOrder()
{
    m_session->SetMaxDownloads(2);
    for (int i = 0; i < 6; ++i) {
        m_server->route("media.example/" + Name(i), Trickled(i));
        Queue(i);
    }
    // Checked without a wait: the two places are given out while the rows are being queued.
    QCOMPARE(m_session->RunningCount(), 2);
    QCOMPARE(m_session->Row(IdOf(2))->state, DownloadRow::State::Queued);

    QTRY_COMPARE_WITH_TIMEOUT(m_session->Rows().size(), std::size_t(0), Bound);

    // The highest count over the whole run: 2 shows that two transfers did overlap and that a
    // third never joined them.
    QCOMPARE(m_server->mostOpenConnections(), 2);
    QList<QByteArray> all;
    for (int i = 0; i < 6; ++i) {
        QVERIFY(FileBytes(m_folder->filePath(QString::fromLatin1(Name(i)))) == MediaBytes(i));
        all.append(Name(i));
    }
    QCOMPARE(MediaRequested(), all);
}

// Segments of many streams from one host share its connections with every other transfer.
void tst_BatchQueue::streamSegmentsKeepToTheHostsBudget()
{
    // This limit is the engine's, for one host; the session's own cap on rows is left as it is.
    m_engine->Hosts().SetPerHost(2);
    constexpr int Streams = 3;
    constexpr int Segments = 5;
    DownloadJob job;
    job.mode = TDownloadMode::Batch;
    job.outputFolder = (m_folder->path() + QLatin1Char('/')).toStdString();
    std::vector<QByteArray> expected(Streams);
    for (int stream = 0; stream < Streams; ++stream) {
        QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n";
        for (int segment = 0; segment < Segments; ++segment) {
            const QByteArray path = "cdn.example/" + QByteArray::number(stream) + "/" + QByteArray::number(segment) + ".ts";
            // Start positions do not repeat across streams: stream 1, segment 2 starts at (1 * 5 +
            // 2) * 4000 = 28000. That way a segment from another stream or out of order can be
            // noticed.
            FixtureResponse trickled = FixtureResponse::Literal(FixtureServer::PatternBytes((stream * Segments + segment) * 4000, 4000));
            trickled.pieces = {{1000, 0}, {1000, 30}, {1000, 30}};
            m_server->route(path, trickled);
            // Grows in playlist order, to 5 * 4000 = 20000 bytes per stream, whatever order the
            // segments arrive in.
            expected[stream] += trickled.body;
            playlist += "#EXTINF:4,\nhttp://" + path + "\n";
        }
        // Playlists come from another host than the segments, so their requests stay out of the
        // count for cdn.example.
        const QByteArray address = "site.example/" + QByteArray::number(stream) + "/index.m3u8";
        m_server->route(address, FixtureResponse::Literal(playlist + "#EXT-X-ENDLIST\n"));
        m_session->QueueItem(TMy_Download{"http://" + address.toStdString(), "Stream" + std::to_string(stream) + ".ts"}, job);
    }

    QTRY_COMPARE_WITH_TIMEOUT(m_session->Rows().size(), std::size_t(0), Bound);

    // Exactly 2: fewer would mean the segments came one by one, more that the streams did not
    // share the budget.
    QCOMPARE(m_server->mostOpenConnectionsTo("cdn.example"), 2);
    for (int stream = 0; stream < Streams; ++stream)
        QVERIFY(FileBytes(m_folder->filePath(QStringLiteral("Stream%1.ts").arg(stream))) == expected[stream]);
}

// "To top" and "Move up" change which queued row takes the next free place.
void tst_BatchQueue::movedRowsStartInTheirNewOrder()
{
    m_session->SetMaxDownloads(1);
    for (int i = 0; i < 4; ++i) {
        m_server->route("media.example/" + Name(i), Held());
        Queue(i);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 1, Bound);
    QSignalSpy moved(m_session.get(), &DownloadSession::rowMoved);

    m_session->Move(IdOf(3), 0); // d a b c
    m_session->Move(IdOf(2), 2); // d a c b

    QCOMPARE(moved.count(), 2);
    QStringList names;
    for (const DownloadRow &row : m_session->Rows())
        names.append(QString::fromStdString(row.name));
    QCOMPARE(names, (QStringList{QStringLiteral("clipd.flv"), QStringLiteral("clipa.flv"), QStringLiteral("clipc.flv"),
                                 QStringLiteral("clipb.flv")}));
    // Each deleted running row gives its place to the first queued one.
    std::size_t requested = 1;
    // clipa runs first; deleting it starts clipd, deleting that starts clipc, and clipb comes
    // last. Held answers do not end by themselves, so it is Delete that frees the place.
    for (const int running : {0, 3, 2}) {
        m_session->Delete(IdOf(running));
        ++requested;
        // The row to delete next must have sent its request first, or the recorded order would not
        // show who took the free place.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), requested, Bound);
    }
    QCOMPARE(MediaRequested(), (QList<QByteArray>{Name(0), Name(3), Name(2), Name(1)}));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 1, Bound);
}

void tst_BatchQueue::deleteRemovesThePartOnlyWhenAsked_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("withPart");
    QTest::addColumn<QStringList>("left");

    // Above the size from which a file is fetched in parts, which adds a .ranges file next to the
    // .part file.
    constexpr qint64 inParts = MediaDownload::PartsFromSize + 1000000;
    const QString part = QString::fromLatin1(Name(0) + ".part");
    QTest::newRow("one file, kept") << Size << false << QStringList{part};
    QTest::newRow("one file, removed") << Size << true << QStringList();
    QTest::newRow("in parts, kept") << inParts << false << QStringList{part, part + QStringLiteral(".ranges")};
    QTest::newRow("in parts, removed") << inParts << true << QStringList();
}

// The part stays for a later Add to go on from, unless the user would have it gone: then
// the record of its ranges goes with it.
void tst_BatchQueue::deleteRemovesThePartOnlyWhenAsked()
{
    QFETCH(qint64, size);
    QFETCH(bool, withPart);
    QFETCH(QStringList, left);
    FixtureResponse media = FixtureResponse::Generated(size);
    media.servesRanges = true;
    media.headers = {{"Accept-Ranges", "bytes"}, {"ETag", "\"v1\""}};
    media.stallAfter = 1000;
    m_server->route("media.example/" + Name(0), media);
    Queue(0);
    const RowId id = IdOf(0);
    QTRY_VERIFY_WITH_TIMEOUT(m_session->HasPart(id), Bound);
    const qsizetype before = size > MediaDownload::PartsFromSize ? 2 : 1; // the part, and its ranges
    // Without this wait the folder could be empty because nothing had been written yet, and the
    // cases with removal would pass for the wrong reason.
    QTRY_COMPARE_WITH_TIMEOUT(QDir(m_folder->path()).entryList(QDir::Files).size(), before, Bound);

    m_session->Delete(id, withPart);

    // The row leaves the list at once; the connection and the files may follow later, hence the
    // waits.
    QCOMPARE(m_session->Rows().size(), std::size_t(0));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, Bound);
    QTRY_COMPARE_WITH_TIMEOUT(QDir(m_folder->path()).entryList(QDir::Files, QDir::Name), left, Bound);
}

// A section's resume point counts the section's own segments: a later run with another
// section, or none, must never go on from it, so such a row is not kept at all.
void tst_BatchQueue::aSectionsRowIsNeverKept()
{
    BatchStore store(m_folder->filePath(QStringLiteral("batch.sqlite")));
    m_session->KeepBatchIn(store, "batch");
    for (int i = 0; i < 2; ++i)
        m_server->route("media.example/" + Name(i), Held());

    // The section belongs to the rows queued while it is set: clearing it before the second Queue
    // does not turn the first into a plain row.
    m_session->SetSection(ParseTimeSection("0:01-0:02"));
    Queue(0);
    m_session->SetSection(std::nullopt);
    Queue(1);

    QCOMPARE(m_session->Rows().size(), std::size_t(2));
    // Both have started: the section's file after a first request for its head.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->requestedRanges("media.example/" + Name(0)).size() >= 2
                                 && m_server->requestedRanges("media.example/" + Name(1)).size() >= 1,
                             Bound);
    // Both rows are in the session, so the one missing here was left out of the store, not ended
    // early.
    const std::vector<StoredRow> kept = store.Rows("batch");
    QCOMPARE(kept.size(), std::size_t(1));
    QCOMPARE(kept.front().fileName, Name(1).toStdString());
}

// Provides a main with an event loop but no display. The .moc include comes after the class, as a
// class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(tst_BatchQueue)
#include "tst_BatchQueue.moc"
