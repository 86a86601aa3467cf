/*
 * Checks what survives when a download stops half way, through an exit, a pause, an expired
 * address, a write error or a broken connection. Ending one DownloadSession and building another
 * on the same store and folder plays a restart of the program. What carries over is split in two:
 * the store has the row with its version and counts, the folder has the .part file, and the two
 * have to agree. Range and If-Range headers at the fixture server show whether a transfer went on.
 * Sessions are locals of the tests, gone before cleanup closes store and engine.
 */
#include "net/BatchStore.h"
#include "net/DownloadSession.h"
#include "net/HttpEngine.h"
#include "net/SessionPrompts.h"
#include "support/FileBytes.h"
#include "support/FixedCookies.h"
#include "support/FixtureServer.h"
#include "support/WatchPage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <map>
#include <memory>

namespace {

constexpr int Bound = 30000;
constexpr qint64 Size = 300000;
// The name the rows are stored under; NewSession writes with it and the tests read with it.
const std::string List = "window";

class KeepingPrompts final : public SessionPrompts
{
public:
    bool ConfirmReplace(const std::string &) override { return false; }
    bool ConfirmCreateFolder(const std::string &) override { return false; }
};

// The file at the path, in pieces so a run can be stopped half way, ranges of it, and its version.
FixtureResponse RangedFile(const QByteArray &bytes, bool slow = false)
{
    FixtureResponse response = FixtureResponse::Literal(bytes);
    response.servesRanges = true;
    // The ETag, quotes included, is the version that later stands in the stored row and goes back
    // in If-Range; if it no longer matched, a server would send the whole file instead of the
    // rest.
    response.headers = {{"Accept-Ranges", "bytes"}, {"ETag", "\"v1\""}};
    // The slow form begins with 20000 of the 300000 bytes, which leaves time to find a .part file
    // and stop the run.
    if (slow)
        response.pieces = {{20000, 0}, {20000, 400}};
    return response;
}

QByteArray MediaBytes(int index)
{
    return FixtureServer::PatternBytes(index * 1000, Size);
}

} // namespace

// The batch list outlives the program: rows wait in the database when it ends, come back
// at the next start and go on from their .part files; nothing short ever stands under a
// file's final name, and a write error ends only its own row.
class tst_BatchResume final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rowsWaitForTheNextStartAndGoOn();
    void restoredRowKeepsItsNameFromAnotherVideo();
    // A slot ending in _data is no test itself: Qt Test calls it to fill a table, then runs the
    // slot of the same name without the ending once per row, with init and cleanup around each
    // run.
    void expiredAddressIsAskedOfItsPage_data();
    void expiredAddressIsAskedOfItsPage();
    void deleteForgetsTheRowAndKeepsThePart();
    void pausedRowHoldsAndGoesOnByRange_data();
    void pausedRowHoldsAndGoesOnByRange();
    void writeErrorEndsOnlyItsRow();
    void noShortFileUnderAFinalName();
    void stoppedSingleDownloadGoesOnInALaterRun();
    void aBrowserRowGoesOnWithItsCookiesAfterARestart();

private:
    std::unique_ptr<DownloadSession> NewSession();
    DownloadJob Job(std::vector<std::string> urls, TDownloadMode mode = TDownloadMode::Batch) const;
    QString Target(const QString &name) const { return m_folder->filePath(name); }
    // Jobs, the stored row made by hand and RowFor all get this form with the closing slash, so
    // that they name the folder in the same way.
    std::string Folder() const { return (m_folder->path() + QLatin1Char('/')).toStdString(); }
    void RoutePages(int count, bool slow);
    static std::string PageUrl(int index) { return "http://www.youtube.com/watch?v=p" + std::to_string(index); }
    // The file of page index: "clipa.flv", "clipb.flv", ...
    static QString Name(int index) { return QStringLiteral("clip%1.flv").arg(QChar(u'a' + index)); }

    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<HttpEngine> m_engine;
    std::unique_ptr<QTemporaryDir> m_folder;
    // Apart from m_folder, so the database does not show up when a test counts the downloaded
    // files.
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<BatchStore> m_store;
    KeepingPrompts m_prompts;
    FixedCookies m_cookies;
};

void tst_BatchResume::init()
{
    m_server = std::make_unique<FixtureServer>();
    m_engine = std::make_unique<HttpEngine>(std::string());
    m_engine->SetProxySource(m_server->proxySource());
    m_folder = std::make_unique<QTemporaryDir>();
    m_data = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<BatchStore>(m_data->filePath(QStringLiteral("batch.sqlite")));
    // When a check in init fails, Qt Test skips the test function, so no test runs on a store that
    // did not open.
    QVERIFY(m_store->IsOpen());
}

void tst_BatchResume::cleanup()
{
    // The store is closed before m_data, last of all, removes the folder its database lies in.
    m_store.reset();
    m_engine.reset();
    m_server.reset();
    m_folder.reset();
    m_data.reset();
}

// One run of the program: a fresh session on the shared engine and store. The store is attached
// before a job can start, so rows are recorded from the beginning.
std::unique_ptr<DownloadSession> tst_BatchResume::NewSession()
{
    auto session = std::make_unique<DownloadSession>(*m_engine, m_prompts, m_cookies);
    session->KeepBatchIn(*m_store, List);
    // A unit of 5 ms keeps the retries after answers that break off on purpose from slowing the
    // tests down.
    session->SetRetryUnit(std::chrono::milliseconds(5));
    return session;
}

DownloadJob tst_BatchResume::Job(std::vector<std::string> urls, TDownloadMode mode) const
{
    DownloadJob job;
    job.urls = std::move(urls);
    job.mode = mode;
    job.outputFolder = Folder();
    return job;
}

void tst_BatchResume::RoutePages(int count, bool slow)
{
    for (int i = 0; i < count; ++i) {
        // The page's title is the name without its last four characters, plus '!': clipa.flv gives
        // "clipa!". The saved file is clipa.flv again, so the '!' does not reach the file name.
        const QByteArray name = Name(i).toUtf8();
        m_server->route("www.youtube.com/watch?v=p" + QByteArray::number(i),
                        FixtureResponse::Literal(WatchPage(name.chopped(4) + '!', name)));
        m_server->route("media.example/" + name, RangedFile(MediaBytes(i), slow));
    }
}

void tst_BatchResume::rowsWaitForTheNextStartAndGoOn()
{
    RoutePages(3, true);
    {
        // The block ends the first session before the second is made, as a real exit would.
        const std::unique_ptr<DownloadSession> first = NewSession();
        first->StartJob(Job({PageUrl(0), PageUrl(1), PageUrl(2)}));
        QTRY_VERIFY_WITH_TIMEOUT(QDir(m_folder->path()).entryList(QDir::Files).size() == 3, Bound);
        // Exit: the transfers stop, their rows wait.
        first->StopRows();
        // StopRows asks the transfers to end; the wait lets them do so before the session is
        // destroyed.
        QTRY_COMPARE_WITH_TIMEOUT(first->RunningCount(), 0, Bound);
    }
    // Read after the session is gone, so this is what reached the database, not what a session
    // remembers.
    const std::vector<StoredRow> kept = m_store->Rows(List);
    QCOMPARE(kept.size(), std::size_t(3));
    for (const StoredRow &row : kept) {
        QCOMPARE(row.state, StoredRow::State::Waiting);
        QCOMPARE(row.resume.validator, std::string("\"v1\""));
        QCOMPARE(row.resume.total, std::optional<std::int64_t>(Size));
        // More than nothing and less than all, or the second run would have nothing to go on from
        // or nothing left to ask for.
        QVERIFY(row.received > 0 && row.received < Size);
    }
    const std::size_t before = m_server->requests().size();
    // Same bytes and ETag without the delays: the version still matches, so the server may answer
    // with the rest.
    for (int i = 0; i < 3; ++i)
        m_server->route("media.example/" + Name(i).toUtf8(), RangedFile(MediaBytes(i)));

    const std::unique_ptr<DownloadSession> second = NewSession();
    second->RestoreBatch(kept);

    QCOMPARE(second->Rows().size(), std::size_t(3));
    QTRY_COMPARE_WITH_TIMEOUT(second->Rows().size(), 0, Bound);
    for (int i = 0; i < 3; ++i)
        QVERIFY(FileBytes(Target(Name(i))) == MediaBytes(i));
    // Three files and no more: no .part file is left beside the final ones.
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files).size(), 3);
    // Only the rest of each file was asked for, and no page again.
    const std::vector<RecordedRequest> seen = m_server->requests();
    QCOMPARE(seen.size() - before, std::size_t(3));
    for (std::size_t i = before; i < seen.size(); ++i) {
        QVERIFY(seen[i].path.endsWith(".flv"));
        // "bytes=0-" is a range too, but asks for the whole file, so it has to be ruled out by
        // itself.
        QVERIFY(seen[i].header("Range").startsWith("bytes=") && seen[i].header("Range") != "bytes=0-");
        QCOMPARE(seen[i].header("If-Range"), QByteArray("\"v1\""));
    }
    QVERIFY(m_store->Rows(List).empty());
}

void tst_BatchResume::pausedRowHoldsAndGoesOnByRange_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("in the same run") << false;
    QTest::newRow("after a restart") << true;
}

// A paused row lets its connection go and asks for nothing while held; it is kept as
// paused, and goes on from its .part by range only when resumed.
void tst_BatchResume::pausedRowHoldsAndGoesOnByRange()
{
    QFETCH(bool, restart);
    // The server goes silent after exactly this many bytes, so the row's count, the .part file and
    // the later Range header can be compared with one number.
    constexpr qint64 Sent = 20000;
    RoutePages(1, false);
    const QByteArray media = "media.example/" + Name(0).toUtf8();
    FixtureResponse stalling = RangedFile(MediaBytes(0));
    stalling.stallAfter = Sent;
    m_server->route(media, stalling);
    std::unique_ptr<DownloadSession> session = NewSession();
    session->StartJob(Job({PageUrl(0)}));
    QTRY_VERIFY_WITH_TIMEOUT(session->Rows().size() == 1 && session->Rows().front().received == Sent, Bound);
    const RowId first = session->Rows().front().id;

    session->Pause(first);

    QCOMPARE(session->Row(first)->state, DownloadRow::State::Paused);
    // The row says Paused at once; the transfer and its connection may end a little later.
    QTRY_COMPARE_WITH_TIMEOUT(session->RunningCount(), 0, Bound);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, Bound);
    const std::size_t heldAt = m_server->requests().size();
    QCOMPARE(QFileInfo(Target(Name(0) + QStringLiteral(".part"))).size(), Sent);
    const std::vector<StoredRow> kept = m_store->Rows(List);
    QCOMPARE(kept.size(), std::size_t(1));
    QCOMPARE(kept.front().state, StoredRow::State::Paused);
    QCOMPARE(kept.front().received, Sent);
    if (restart) {
        // Ends the old session first. A plain assignment would build the new one while the old
        // still lives, and two would share the store.
        session.reset();
        session = NewSession();
        session->RestoreBatch(kept);
    }
    // Looked up again, as a restored row belongs to a new session and need not have its old id.
    const RowId id = session->Rows().front().id;
    QCOMPARE(session->Row(id)->state, DownloadRow::State::Paused);
    QCOMPARE(session->Row(id)->received, Sent);
    QCOMPARE(session->RunningCount(), 0);
    QCOMPARE(m_server->requests().size(), heldAt);
    QCOMPARE(m_server->openConnections(), 0);

    m_server->route(media, RangedFile(MediaBytes(0)));
    session->Resume(id);

    QTRY_VERIFY_WITH_TIMEOUT(!session->Row(id), Bound);
    QVERIFY(FileBytes(Target(Name(0))) == MediaBytes(0));
    const std::vector<RecordedRequest> seen = m_server->requests();
    // One request more than while paused: the page is not read again.
    QCOMPARE(seen.size(), heldAt + 1);
    QCOMPARE(seen.back().header("Range"), QByteArray("bytes=20000-"));
    QCOMPARE(seen.back().header("If-Range"), QByteArray("\"v1\""));
    QVERIFY(m_store->Rows(List).empty());
}

// A row brought back writes its file as any other: another video of its title takes a
// free name and never its .part file.
void tst_BatchResume::restoredRowKeepsItsNameFromAnotherVideo()
{
    RoutePages(1, true);
    // Same title as the first page but another file behind it, so both videos would be saved as
    // clipa.flv.
    m_server->route("www.youtube.com/watch?v=other", FixtureResponse::Literal(WatchPage("clipa!", "other.flv")));
    m_server->route("media.example/other.flv", RangedFile(MediaBytes(7)));
    {
        const std::unique_ptr<DownloadSession> first = NewSession();
        first->StartJob(Job({PageUrl(0)}));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(Target(Name(0) + QStringLiteral(".part"))), Bound);
        first->StopRows();
        QTRY_COMPARE_WITH_TIMEOUT(first->RunningCount(), 0, Bound);
    }
    // Still coming when the other page resolves.
    FixtureResponse slow = RangedFile(MediaBytes(0));
    slow.pieces = {{20000, 0}, {20000, 1500}};
    m_server->route("media.example/" + Name(0).toUtf8(), slow);
    const std::unique_ptr<DownloadSession> second = NewSession();
    second->RestoreBatch(m_store->Rows(List));
    QCOMPARE(second->RunningCount(), 1);
    QSignalSpy pagesEnded(second.get(), &DownloadSession::pageEnded);

    second->StartJob(Job({"http://www.youtube.com/watch?v=other"}));

    QTRY_COMPARE_WITH_TIMEOUT(second->Rows().size(), 0, Bound);
    QVERIFY(FileBytes(Target(Name(0))) == MediaBytes(0));
    QVERIFY(FileBytes(Target(QStringLiteral("clipa (2).flv"))) == MediaBytes(7));
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files).size(), 2);
    // The restored row reports its end as a page as well, hence two.
    QCOMPARE(pagesEnded.size(), 2);
}

void tst_BatchResume::expiredAddressIsAskedOfItsPage_data()
{
    QTest::addColumn<int>("expiredStatus");
    QTest::addColumn<bool>("pageGone");
    QTest::addColumn<QString>("reason"); // empty: saved

    QTest::newRow("403, a new address") << 403 << false << QString();
    QTest::newRow("410, a new address") << 410 << false << QString();
    // The reason names the page, not the media address that failed first, as the page is the last
    // place asked.
    QTest::newRow("404, page gone too") << 404 << true << QStringLiteral("HTTP 404 from http://blog.example/film.html");
}

void tst_BatchResume::expiredAddressIsAskedOfItsPage()
{
    QFETCH(int, expiredStatus);
    QFETCH(bool, pageGone);
    QFETCH(QString, reason);
    FixtureResponse expired = FixtureResponse::Literal("Expired\n");
    expired.status = expiredStatus;
    m_server->route("media.example/signed-old.mp4", expired);
    FixtureResponse page = FixtureResponse::Literal(
        "<html><head><title>Clip</title></head><body><video src=\"http://media.example/signed-new.mp4\"></video></body></html>");
    if (pageGone) {
        page = FixtureResponse::Literal("<html><body>Not here.</body></html>");
        page.status = 404;
    }
    m_server->route("blog.example/film.html", page);
    m_server->route("media.example/signed-new.mp4", RangedFile(MediaBytes(0)));
    // Makes by hand what an earlier run would have left: the first 300000 / 3 = 100000 bytes of
    // the file.
    QFile part(Target(QStringLiteral("Clip.mp4.part")));
    QVERIFY(part.open(QIODevice::WriteOnly));
    part.write(MediaBytes(0).left(Size / 3));
    part.close();
    // The row has to fit the part and the routes: its count is the part's length, and its ETag and
    // total are those RangedFile sends. The media address is the old one, so the first try meets
    // the expired answer.
    StoredRow row{0, List, "http://blog.example/film.html", "http://media.example/signed-old.mp4", "Clip.mp4", Folder(),
                  0, int(PageRoad::AnyPage), Size / 3, {"\"v1\"", Size, 0, 0}, StoredRow::State::Waiting, {}, {}};
    QVERIFY(m_store->Add(row));
    const std::unique_ptr<DownloadSession> session = NewSession();
    QSignalSpy ended(session.get(), &DownloadSession::pageEnded);

    session->RestoreBatch(m_store->Rows(List));

    QVERIFY(ended.wait(Bound));
    const auto end = ended.first().first().value<DownloadSession::PageEnd>();
    QCOMPARE(QString::fromStdString(end.result.reason), reason);
    if (reason.isEmpty()) {
        QVERIFY(FileBytes(Target(QStringLiteral("Clip.mp4"))) == MediaBytes(0));
        // The last request starts at byte 100000: the part begun under the old address still
        // counts, as the new one gives the version stored with the row.
        QCOMPARE(m_server->requests().back().header("Range"), QByteArray("bytes=100000-"));
        QVERIFY(m_store->Rows(List).empty());
        return;
    }
    // It stays a failed row, in the list and in the database, with its part.
    QCOMPARE(session->Rows().size(), std::size_t(1));
    QCOMPARE(session->Rows().at(0).state, DownloadRow::State::Failed);
    const std::vector<StoredRow> kept = m_store->Rows(List);
    QCOMPARE(kept.size(), std::size_t(1));
    QCOMPARE(kept.front().state, StoredRow::State::Failed);
    QCOMPARE(QString::fromStdString(kept.front().reason), reason);
    QCOMPARE(QFileInfo(part).size(), Size / 3);
}

void tst_BatchResume::deleteForgetsTheRowAndKeepsThePart()
{
    RoutePages(1, true);
    const std::unique_ptr<DownloadSession> session = NewSession();
    session->StartJob(Job({PageUrl(0)}));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(Target(Name(0) + QStringLiteral(".part"))).size() > 0, Bound);
    QCOMPARE(m_store->Rows(List).size(), std::size_t(1));

    session->Delete(session->Rows().at(0).id);

    QVERIFY(m_store->Rows(List).empty());
    // The row is forgotten at once but the transfer may end later; the files are looked at after
    // its connection has closed.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, Bound);
    QVERIFY(QFileInfo(Target(Name(0) + QStringLiteral(".part"))).size() > 0);
    QVERIFY(!QFileInfo::exists(Target(Name(0))));
}

// One file cannot be written (its .part name is taken by a link, which is never
// followed): that row fails and says so, the others finish.
void tst_BatchResume::writeErrorEndsOnlyItsRow()
{
    RoutePages(3, false);
    // The link clipb.flv.part points to /dev/full. Opening it without following links fails with
    // the text expected below; were it followed, writes would fail for lack of space instead, so
    // the reason tells the two apart.
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), Target(Name(1) + QStringLiteral(".part"))));
    const std::string reason = "Cannot write " + Name(1).toStdString() + " in " + m_folder->path().toStdString()
                               + ": Too many levels of symbolic links";
    const std::unique_ptr<DownloadSession> session = NewSession();
    std::map<std::string, TransferResult> ends;
    connect(session.get(), &DownloadSession::pageEnded, this,
            [&ends](const DownloadSession::PageEnd &end) { ends[end.pageUrl] = end.result; });

    session->StartJob(Job({PageUrl(0), PageUrl(1), PageUrl(2)}));

    QTRY_COMPARE_WITH_TIMEOUT(ends.size(), std::size_t(3), Bound);
    QCOMPARE(ends[PageUrl(1)].outcome, TransferResult::Outcome::Failed);
    QCOMPARE(ends[PageUrl(1)].reason, reason);
    QCOMPARE(ends[PageUrl(0)].outcome, TransferResult::Outcome::Finished);
    QCOMPARE(ends[PageUrl(2)].outcome, TransferResult::Outcome::Finished);
    QVERIFY(FileBytes(Target(Name(0))) == MediaBytes(0));
    QVERIFY(FileBytes(Target(Name(2))) == MediaBytes(2));
    // Finished rows leave the list; the failed one stays with its reason, in the store as well.
    QCOMPARE(session->Rows().size(), std::size_t(1));
    QCOMPARE(session->Rows().at(0).reason, reason);
    const std::vector<StoredRow> kept = m_store->Rows(List);
    QCOMPARE(kept.size(), std::size_t(1));
    QCOMPARE(kept.front().reason, reason);
}

// Ten files, each dropped twice on its way: the folder is looked at all along, and a
// file under its final name always has all its bytes.
void tst_BatchResume::noShortFileUnderAFinalName()
{
    constexpr int Files = 10;
    std::map<QByteArray, int> asked;
    // The slot sets the route while the request is being handled, so it decides the answer to this
    // very request and not to the next.
    connect(m_server.get(), &FixtureServer::requestReceived, this, [this, &asked](const RecordedRequest &request) {
        const int count = ++asked[request.path];
        // "/media3.bin" has its digit at position 6, giving index 3. One digit is read, so Files
        // cannot go beyond 10.
        FixtureResponse response = RangedFile(MediaBytes(request.path.mid(6, 1).toInt()));
        response.pieces = {{30000, 0}, {30000, 20}};
        // Two answers cut at 75000 bytes leave at least 150000 of 300000 to fetch, so a third
        // request is needed, and being the first without a reset it can complete the file.
        if (count <= 2)
            response.resetAfter = Size / 4; // of what this answer sends
        m_server->route("media.example" + request.path, response);
    });
    for (int i = 0; i < Files; ++i)
        m_server->route("media.example/media" + QByteArray::number(i) + ".bin", RangedFile(MediaBytes(i)));
    int looks = 0;
    QStringList shortFiles;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        ++looks;
        for (const QFileInfo &file : QDir(m_folder->path()).entryInfoList(QDir::Files)) {
            // suffix() is what follows the last dot, so media3.bin.part counts as a part and
            // media3.bin as final.
            if (file.suffix() != QStringLiteral("part") && file.size() != Size)
                shortFiles.append(file.fileName());
        }
    });
    watch.start(1);
    const std::unique_ptr<DownloadSession> session = NewSession();
    const DownloadJob job = Job({});

    for (int i = 0; i < Files; ++i) {
        const std::string name = "media" + std::to_string(i) + ".bin";
        session->QueueItem({"http://media.example/" + name, name}, job);
    }

    QTRY_COMPARE_WITH_TIMEOUT(session->Rows().size(), std::size_t(0), Bound);
    watch.stop();
    // An empty list of short files proves something only if the folder was really looked at.
    QVERIFY(looks > 10);
    QCOMPARE(shortFiles, QStringList());
    for (int i = 0; i < Files; ++i) {
        QVERIFY(FileBytes(Target(QStringLiteral("media%1.bin").arg(i))) == MediaBytes(i));
        QCOMPARE(asked["/media" + QByteArray::number(i) + ".bin"], 3);
    }
}

// Stop keeps the .part file and the version it is of; the same page started in a later
// run goes on from it.
void tst_BatchResume::stoppedSingleDownloadGoesOnInALaterRun()
{
    RoutePages(1, true);
    {
        const std::unique_ptr<DownloadSession> first = NewSession();
        QSignalSpy ended(first.get(), &DownloadSession::rowEnded);
        first->StartJob(Job({PageUrl(0)}, TDownloadMode::Single));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(Target(Name(0) + QStringLiteral(".part"))).size() > 0, Bound);
        first->StopJob();
        QVERIFY(ended.wait(Bound));
        QVERIFY(ended.first().at(0).value<DownloadRow>().single);
        QCOMPARE(ended.first().at(1).value<TransferResult>().outcome, TransferResult::Outcome::Stopped);
    }
    // Read after the session is gone, so the size no longer changes and can be expected in the
    // Range header: 20000 bytes kept give "bytes=20000-".
    const qint64 kept = QFileInfo(Target(Name(0) + QStringLiteral(".part"))).size();
    QVERIFY(m_store->Rows(List).empty()); // no row of the batch list
    const std::unique_ptr<DownloadSession> second = NewSession();
    // A start brings back the batch list's rows only.
    second->RestoreBatch(m_store->Rows(List));
    QVERIFY(second->Rows().empty());
    QSignalSpy ended(second.get(), &DownloadSession::rowEnded);

    second->StartJob(Job({PageUrl(0)}, TDownloadMode::Single));

    QVERIFY(ended.wait(Bound));
    QCOMPARE(ended.first().at(1).value<TransferResult>().outcome, TransferResult::Outcome::Finished);
    QVERIFY(FileBytes(Target(Name(0))) == MediaBytes(0));
    const RecordedRequest last = m_server->requests().back();
    QCOMPARE(last.header("Range"), "bytes=" + QByteArray::number(kept) + '-');
    QCOMPARE(last.header("If-Range"), QByteArray("\"v1\""));
    // Asks by folder and file name, not by list, so it covers a record that Rows(List) does not
    // show.
    QVERIFY(!m_store->RowFor(Folder(), Name(0).toStdString()));
}

// A row of a job from the browser waits with the browser's cookies for the next start,
// goes on with them, and leaves no trace of them in the list's files once it has ended.
void tst_BatchResume::aBrowserRowGoesOnWithItsCookiesAfterARestart()
{
    const std::string address = "http://members.example/talk.mp4";
    // The value has an equals sign, a space, quotes and a comma, which careless splitting or
    // quoting would change.
    const QByteArray secret = "s3cr=t \"sign-in\",x";
    BrowserContext browser{{{"session", secret.toStdString(), ".members.example", "/", false, false}},
                           "http://www.members.example/watch/talk",
                           "Mozilla/5.0 (X11; Linux x86_64) Chromium/156"};
    // Shared with the slot by reference: setting it to false later makes the second run's answers
    // quick.
    bool slow = true;
    // The media host answers 403 to a request without the cookie.
    connect(m_server.get(), &FixtureServer::requestReceived, this, [&](const RecordedRequest &request) {
        if (request.path != "/talk.mp4")
            return;
        FixtureResponse answer = RangedFile(MediaBytes(0), slow);
        // Compares the whole header: one cookie, its value unchanged, with nothing added.
        if (request.header("Cookie") != "session=" + secret) {
            answer = FixtureResponse::Literal("members only");
            answer.status = 403;
        }
        m_server->route("members.example/talk.mp4", answer);
    });
    DownloadJob job = Job({address});
    job.browser = browser;
    {
        const std::unique_ptr<DownloadSession> first = NewSession();
        first->StartJob(job);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(Target(QStringLiteral("talk.mp4.part"))).size() > 0, Bound);
        first->StopRows();
        QTRY_COMPARE_WITH_TIMEOUT(first->RunningCount(), 0, Bound);
    }
    const std::vector<StoredRow> kept = m_store->Rows(List);
    QCOMPARE(kept.size(), std::size_t(1));
    QCOMPARE(kept.front().state, StoredRow::State::Waiting);
    // The cookie, the referrer and the user agent come back from the database as they went in.
    QCOMPARE(kept.front().browser, browser);
    slow = false;

    const std::unique_ptr<DownloadSession> second = NewSession();
    QSignalSpy ended(second.get(), &DownloadSession::rowEnded);
    second->RestoreBatch(kept);

    QVERIFY(ended.wait(Bound));
    QCOMPARE(ended.first().at(1).value<TransferResult>().outcome, TransferResult::Outcome::Finished);
    QVERIFY(FileBytes(Target(QStringLiteral("talk.mp4"))) == MediaBytes(0));
    const RecordedRequest last = m_server->requests().back();
    QVERIFY(last.header("Range").startsWith("bytes=") && last.header("Range") != "bytes=0-");
    QCOMPARE(last.header("Referer"), QByteArray::fromStdString(browser.referrer));
    QVERIFY(m_store->Rows(List).empty());
    // Searches the raw bytes of all files in the data folder, since SQLite can leave a deleted
    // row's content in free pages or in its journal, where a query would not show it.
    for (const QString &name : QDir(m_data->path()).entryList(QDir::Files)) {
        QFile file(m_data->filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains(secret), qPrintable(name));
    }
}

QTEST_GUILESS_MAIN(tst_BatchResume)
#include "tst_BatchResume.moc"
