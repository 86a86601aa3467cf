/*
 * Runs DownloadSession end to end against a local FixtureServer: the engine takes that server as
 * its proxy, so requests for any host name in these tests arrive there. Before each test or data
 * row init builds a new server, engine, folder and session, and cleanup takes them down. The
 * download tests hand the session a job or an item, then let the event loop run until a signal or
 * an emptied list shows the end. What counts afterwards is the files on disk, the signals, the
 * questions put to m_prompts and the requests the server recorded.
 */
#include "core/PageRoad.h"
#include "net/DownloadSession.h"
#include "net/HttpEngine.h"
#include "net/SessionPrompts.h"
#include "support/FileBytes.h"
#include "support/FixedCookies.h"
#include "support/FixtureServer.h"
#include "support/WatchPage.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <memory>

namespace {

// Longest wait in milliseconds. A wait ends as soon as its condition holds, but the limit has to
// stay well above the 3000 ms pause that init puts into one.flv.
constexpr int Bound = 20000;

// What a request says of its client: its agent, its HTTP version and its Connection header.
QByteArrayList Look(const RecordedRequest &request)
{
    // The expected lists in eachRoadAsksAsItsClient_data follow this order. header() gives an
    // empty value for a header that was not sent, so an empty third entry there means no
    // Connection header.
    return {request.header("User-Agent"), request.version, request.header("Connection")};
}

// Answers the overwrite question as told and counts the questions.
class AnsweringPrompts final : public SessionPrompts
{
public:
    bool ConfirmReplace(const std::string &path) override
    {
        asked.push_back(path);
        return replace;
    }
    bool ConfirmCreateFolder(const std::string &folder) override
    {
        foldersAsked.push_back(folder);
        return create;
    }

    // Both answers start as no, so a test has to agree before a file is replaced or a folder made.
    // They are read when the question comes and can be set after the session is built.
    bool replace = false;
    bool create = false;
    std::vector<std::string> asked;
    std::vector<std::string> foldersAsked;
};

} // namespace

// The whole flow without a window: pages resolved, files named and saved, duplicates and
// overwrites decided by the session alone.
class tst_DownloadSession final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void batchJobSavesEachPageOnce();
    void singleJobAsksBeforeReplacing_data();
    void singleJobAsksBeforeReplacing();
    void jobTakesEachAddressItsWay_data();
    void jobTakesEachAddressItsWay();
    void folderIsReadiedOnlyWhenAgreed_data();
    void folderIsReadiedOnlyWhenAgreed();
    void streamsContainerNameIsAskedOnce_data();
    void streamsContainerNameIsAskedOnce();
    void eachRoadAsksAsItsClient_data();
    void eachRoadAsksAsItsClient();

private:
    DownloadJob Job(TDownloadMode mode, const std::vector<std::string> &urls,
                    DownloadSession::Addresses taken = DownloadSession::Addresses::AsGiven);
    QString Target(const char *name) const { return m_folder->filePath(QString::fromLatin1(name)); }

    // Declared in the order they are needed: members are destroyed last to first, so m_session
    // goes before the cookies, prompts and engine it was built with.
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<HttpEngine> m_engine;
    std::unique_ptr<QTemporaryDir> m_folder;
    AnsweringPrompts m_prompts;
    FixedCookies m_cookies;
    std::unique_ptr<DownloadSession> m_session;
};

void tst_DownloadSession::init()
{
    m_server = std::make_unique<FixtureServer>();
    m_engine = std::make_unique<HttpEngine>(std::string());
    // Sends the engine's requests to the fixture server in proxy form, with the full address as
    // target. That is why routes can be keyed by names such as media.example.
    m_engine->SetProxySource(m_server->proxySource());
    m_folder = std::make_unique<QTemporaryDir>();
    // Clears the answers and recorded questions of the previous row; otherwise the counts of asked
    // would run on from row to row.
    m_prompts = {};
    m_session = std::make_unique<DownloadSession>(*m_engine, m_prompts, m_cookies);
    // The arguments are the page's title and the name of its media file. The titles are made to
    // clash: "One!" gives One.flv, "one!" differs from it in case alone, and the second "One!" is
    // another video. "Rerun!" is the reverse, a new title over the first page's media file.
    m_server->route("www.youtube.com/watch?v=one", FixtureResponse::Literal(WatchPage("One!", "one.flv")));
    m_server->route("www.youtube.com/watch?v=two", FixtureResponse::Literal(WatchPage("Two!", "two.flv")));
    m_server->route("www.youtube.com/watch?v=again", FixtureResponse::Literal(WatchPage("one!", "again.flv")));
    m_server->route("www.youtube.com/watch?v=other", FixtureResponse::Literal(WatchPage("One!", "other.flv")));
    m_server->route("www.youtube.com/watch?v=rerun", FixtureResponse::Literal(WatchPage("Rerun!", "one.flv")));
    // Still coming when a later page of the job resolves.
    FixtureResponse slow = FixtureResponse::Generated(300000);
    // A pair is a size and the pause in milliseconds before it: 1000 bytes go out at once, and
    // after 3000 ms the next 1000 with the remaining 298000 right behind. So one.flv is still on
    // the list when the rerun page names it again.
    slow.pieces = {{1000, 0}, {1000, 3000}};
    m_server->route("media.example/one.flv", slow);
    // Generated bodies all begin with the same pattern, so their length is what tells the saved
    // files apart; the four sizes have to stay different.
    m_server->route("media.example/two.flv", FixtureResponse::Generated(200000));
    m_server->route("media.example/again.flv", FixtureResponse::Generated(100000));
    m_server->route("media.example/other.flv", FixtureResponse::Generated(50000));
}

void tst_DownloadSession::cleanup()
{
    // The session goes before the engine it works with, and the engine before the server it uses
    // as proxy. The folder is last, because QTemporaryDir deletes its contents when destroyed and
    // the session and engine must have finished with them.
    m_session.reset();
    m_engine.reset();
    m_server.reset();
    m_folder.reset();
}

DownloadJob tst_DownloadSession::Job(TDownloadMode mode, const std::vector<std::string> &urls,
                                     DownloadSession::Addresses taken)
{
    return m_session->MakeJob(urls, taken, mode, true, (m_folder->path() + QLatin1Char('/')).toStdString());
}

void tst_DownloadSession::batchJobSavesEachPageOnce()
{
    QSignalSpy completed(m_session.get(), &DownloadSession::listCompleted);
    QSignalSpy ended(m_session.get(), &DownloadSession::downloadEnded);
    QSignalSpy pagesEnded(m_session.get(), &DownloadSession::pageEnded);

    // "One" and "one" are two files; a second video titled "One" takes a free name; the
    // same video from another page is fetched once.
    m_session->StartJob(Job(TDownloadMode::Batch, {"http://www.youtube.com/watch?v=one", "http://www.youtube.com/watch?v=two",
                                                   "http://www.youtube.com/watch?v=again", "http://www.youtube.com/watch?v=other",
                                                   "http://www.youtube.com/watch?v=rerun"}));

    // wait sees only signals sent after it is called, so this relies on the list completing from
    // the event loop and not inside StartJob.
    QVERIFY(completed.wait(Bound));
    // Transfers may still be running when listCompleted comes, so the rows are polled until none
    // is left; a file read earlier could be short.
    QTRY_COMPARE_WITH_TIMEOUT(m_session->Rows().size(), std::size_t(0), Bound);
    QCOMPARE(ended.size(), 1); // the last transfer tells the end
    // Comparing the whole listing also catches left-over files. The sort goes by character code:
    // the space in "One (2)" comes before the dot in "One.", and capitals before small letters, so
    // one.flv is last. Keeping One.flv and one.flv side by side needs a file system that tells
    // case apart.
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("One (2).flv"), QStringLiteral("One.flv"), QStringLiteral("Two.flv"),
                          QStringLiteral("one.flv")}));
    QVERIFY(FileBytes(Target("One.flv")) == FixtureServer::PatternBytes(0, 300000));
    QVERIFY(FileBytes(Target("one.flv")) == FixtureServer::PatternBytes(0, 100000));
    QVERIFY(FileBytes(Target("One (2).flv")) == FixtureServer::PatternBytes(0, 50000));
    QVERIFY(FileBytes(Target("Two.flv")) == FixtureServer::PatternBytes(0, 200000));
    QVERIFY(m_prompts.asked.empty());
    // Every page ends once, with its file or why it has none.
    std::map<std::string, DownloadSession::PageEnd> pages;
    for (const QList<QVariant> &signal : pagesEnded) {
        const auto end = signal.first().value<DownloadSession::PageEnd>();
        // emplace gives false for an address already in the map, so a page that ends twice fails
        // here; the count of five below then shows that none is missing.
        QVERIFY(pages.emplace(end.pageUrl, end).second);
    }
    QCOMPARE(pages.size(), std::size_t(5));
    const DownloadSession::PageEnd &one = pages["http://www.youtube.com/watch?v=one"];
    QCOMPARE(one.result.outcome, TransferResult::Outcome::Finished);
    QCOMPARE(one.path, Target("One.flv").toStdString());
    QCOMPARE(one.bytes, std::int64_t(300000));
    QCOMPARE(pages["http://www.youtube.com/watch?v=two"].bytes, std::int64_t(200000));
    QCOMPARE(pages["http://www.youtube.com/watch?v=again"].path, Target("one.flv").toStdString());
    QCOMPARE(pages["http://www.youtube.com/watch?v=other"].path, Target("One (2).flv").toStdString());
    // This page has its own title but the first page's media. It ends as Failed, and the reason
    // names the file that media is already saved under, not one made from "Rerun!".
    const DownloadSession::PageEnd &rerun = pages["http://www.youtube.com/watch?v=rerun"];
    QCOMPARE(rerun.result.outcome, TransferResult::Outcome::Failed);
    QCOMPARE(rerun.result.reason, std::string("Already on the list as One.flv"));
}

void tst_DownloadSession::singleJobAsksBeforeReplacing_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("nothing there") << false << false << FixtureServer::PatternBytes(0, 300000);
    QTest::newRow("there, replaced") << true << true << FixtureServer::PatternBytes(0, 300000);
    QTest::newRow("there, kept") << true << false << QByteArray("old");
}

void tst_DownloadSession::singleJobAsksBeforeReplacing()
{
    QFETCH(bool, fileThere);
    QFETCH(bool, replace);
    QFETCH(QByteArray, saved);
    if (fileThere) {
        QFile old(Target("One.flv"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    m_prompts.replace = replace;
    // The job's row, as it came; never one of the batch list.
    std::vector<DownloadRow> added;
    // The row is copied when it is announced, since Row(id) finds nothing once it has ended. A
    // failing check in here leaves only the lambda, but still marks the test as failed.
    connect(m_session.get(), &DownloadSession::rowAdded, this, [this, &added](RowId id) {
        added.push_back(m_session->Row(id).value_or(DownloadRow{}));
        QVERIFY(m_session->Rows().empty());
    });
    QSignalSpy declined(m_session.get(), &DownloadSession::singleDeclined);
    QSignalSpy ended(m_session.get(), &DownloadSession::rowEnded);

    m_session->StartJob(Job(TDownloadMode::Single, {"http://www.youtube.com/watch?v=one"}));

    // A declined job gets no row, so waiting for rowEnded alone would run into the time limit in
    // that case.
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty() || !declined.isEmpty(), Bound);
    // For "there, kept" this means one question, one singleDeclined, no row, and the block below
    // skipped; for "nothing there" no question, no refusal and one row.
    QCOMPARE(m_prompts.asked.size(), std::size_t(fileThere ? 1 : 0));
    QCOMPARE(declined.size(), fileThere && !replace ? 1 : 0);
    QCOMPARE(added.size(), std::size_t(declined.isEmpty() ? 1 : 0));
    if (declined.isEmpty()) {
        QVERIFY(added.front().single);
        QCOMPARE(added.front().name, std::string("One.flv"));
        QCOMPARE(ended.first().at(0).value<DownloadRow>().id, added.front().id);
        QCOMPARE(ended.first().at(1).value<TransferResult>().outcome, TransferResult::Outcome::Finished);
        QVERIFY(!m_session->Row(added.front().id));
    }
    QVERIFY(FileBytes(Target("One.flv")) == saved);
}

void tst_DownloadSession::jobTakesEachAddressItsWay_data()
{
    QTest::addColumn<bool>("pagesOnce");
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("pages"); // the job's, in order
    QTest::addColumn<QStringList>("named"); // each given address's page; empty: refused

    const QString watch = QStringLiteral("http://www.youtube.com/watch?v=abc");
    const QStringList twice{watch, QStringLiteral("http://www.youtube.com/watch#!v=abc")};
    const QStringList media{QStringLiteral("https://example.org/page.html"), QStringLiteral("http://media.example/clip.mp4")};
    const QStringList odd{QStringLiteral("not an address"), QString(), watch};
    // Two addresses go in and one page comes out: the job holds watch once, while both given
    // entries still point to it.
    QTest::newRow("pages once: same page twice, in two shapes") << true << twice << QStringList{watch}
                                                                << QStringList{watch, watch};
    QTest::newRow("pages once: any web page and a media link") << true << media << media << media;
    QTest::newRow("pages once: not an address, a blank, a page") << true << odd << QStringList{watch}
                                                                 << QStringList{QString(), QString(), watch};
    // The second shape is still normalised here, but not folded, so watch stands in the job twice.
    QTest::newRow("as given: each in its place") << false << twice << QStringList{watch, watch}
                                                 << QStringList{watch, watch};
    QTest::newRow("as given: a blank line stays") << false << odd << odd << odd;
}

// The session checks, normalises and folds the addresses; the front-ends only show it.
void tst_DownloadSession::jobTakesEachAddressItsWay()
{
    QFETCH(bool, pagesOnce);
    QFETCH(QStringList, given);
    QFETCH(QStringList, pages);
    QFETCH(QStringList, named);
    std::vector<std::string> addresses;
    for (const QString &address : given)
        addresses.push_back(address.toStdString());

    const DownloadJob job = Job(TDownloadMode::Batch, addresses,
                                pagesOnce ? DownloadSession::Addresses::PagesOnce : DownloadSession::Addresses::AsGiven);

    QStringList jobPages;
    for (const std::string &url : job.urls)
        jobPages.append(QString::fromStdString(url));
    QCOMPARE(jobPages, pages);
    // given keeps one entry per address in input order, refused and folded ones included; the loop
    // below relies on that to index both lists alike.
    QCOMPARE(job.given.size(), addresses.size());
    for (std::size_t at = 0; at < addresses.size(); ++at) {
        QCOMPARE(job.given[at].address, addresses[at]);
        QCOMPARE(QString::fromStdString(job.given[at].page), named[qsizetype(at)]);
    }
}

void tst_DownloadSession::folderIsReadiedOnlyWhenAgreed_data()
{
    QTest::addColumn<QString>("folder"); // under the temporary folder
    QTest::addColumn<bool>("agree");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<bool>("failureTold");
    QTest::newRow("there: nothing asked") << QString() << false << false << true << false;
    QTest::newRow("missing, created") << QStringLiteral("new/deeper") << true << true << true << false;
    QTest::newRow("missing, declined") << QStringLiteral("new") << false << true << false << false;
    // Agreeing does not help in this row: file is a regular file, so no folder can be made beneath
    // it.
    QTest::newRow("under a file: why not") << QStringLiteral("file/inside") << true << true << false << true;
}

void tst_DownloadSession::folderIsReadiedOnlyWhenAgreed()
{
    QFETCH(QString, folder);
    QFETCH(bool, agree);
    QFETCH(bool, asked);
    QFETCH(bool, ready);
    QFETCH(bool, failureTold);
    QFile file(Target("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    m_prompts.create = agree;
    const std::string path = (m_folder->path() + QLatin1Char('/') + folder).toStdString();

    // The result has three forms: no value when the folder is ready, an empty text when the
    // question was declined, and a text with the reason when creating it failed. So "missing,
    // declined" expects both ready and failureTold to be false.
    const std::optional<std::string> failure = m_session->PrepareFolder(path);

    QCOMPARE(m_prompts.foldersAsked.size(), std::size_t(asked ? 1 : 0));
    QCOMPARE(!failure.has_value(), ready);
    QCOMPARE(failure && !failure->empty(), failureTold);
    QCOMPARE(QFileInfo(QString::fromStdString(path)).isDir(), ready);
}

void tst_DownloadSession::streamsContainerNameIsAskedOnce_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("saved");
    QTest::newRow("free: nothing asked") << false << false << true;
    QTest::newRow("there, replaced") << true << true << true;
    QTest::newRow("there, kept") << true << false << false;
}

// A stream learns its container once its playlist is read: the session names the file
// then, asking as for any other, and the transfer waits for the answer.
void tst_DownloadSession::streamsContainerNameIsAskedOnce()
{
    QFETCH(bool, fileThere);
    QFETCH(bool, replace);
    QFETCH(bool, saved);
    // Segment names are relative to the playlist, so seg0.ts is fetched from
    // stream.example/x/seg0.ts. The end marker says that the list is complete and no further
    // segments will follow.
    m_server->route("stream.example/x/index.m3u8",
                    FixtureResponse::Literal("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nseg0.ts\n#EXTINF:2,\nseg1.ts\n"
                                             "#EXT-X-ENDLIST\n"));
    // Different letters make the order of the segments visible in the joined file: 188 times G,
    // then 188 times H, 376 bytes in all.
    m_server->route("stream.example/x/seg0.ts", FixtureResponse::Literal(QByteArray(188, 'G')));
    m_server->route("stream.example/x/seg1.ts", FixtureResponse::Literal(QByteArray(188, 'H')));
    if (fileThere) {
        QFile old(Target("Clip.ts"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    m_prompts.replace = replace;
    QSignalSpy pagesEnded(m_session.get(), &DownloadSession::pageEnded);

    // The item is already resolved, so the job carries no addresses and only lends its mode and
    // folder; the page address has no route here. The offered name ends in .mp4, and the saved one
    // must end in .ts.
    m_session->QueueItem({"http://stream.example/x/index.m3u8", "Clip.mp4", PageRoad::AnyPage},
                         Job(TDownloadMode::Batch, {}), "http://stream.example/x/page.html");

    QVERIFY(pagesEnded.wait(Bound));
    const auto end = pagesEnded.first().first().value<DownloadSession::PageEnd>();
    const std::string target = Target("Clip.ts").toStdString();
    // Comparing the list itself shows both that there was a single question and that it was about
    // Clip.ts, not the offered Clip.mp4.
    QCOMPARE(m_prompts.asked, fileThere ? std::vector<std::string>{target} : std::vector<std::string>{});
    QCOMPARE(end.result.outcome, saved ? TransferResult::Outcome::Finished : TransferResult::Outcome::Stopped);
    QCOMPARE(end.result.reason, saved ? std::string() : KeptFileReason(target));
    QVERIFY(FileBytes(Target("Clip.ts")) == (saved ? QByteArray(188, 'G') + QByteArray(188, 'H') : QByteArray("old")));
    QVERIFY(!QFile::exists(Target("Clip.mp4")));
    // There is no polling here: the row must have left the list by the time pageEnded is seen.
    QCOMPARE(m_session->Rows().size(), std::size_t(0));
}

void tst_DownloadSession::eachRoadAsksAsItsClient_data()
{
    QTest::addColumn<bool>("batch");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("media");
    QTest::addColumn<QByteArrayList>("pageLook");
    QTest::addColumn<QByteArrayList>("mediaLook");

    const QByteArrayList today{TodaysBrowserAgent, "HTTP/1.1", "keep-alive"};
    const QByteArrayList explorer{"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)", "HTTP/1.1", {}};
    const QString watch = QStringLiteral("http://www.youtube.com/watch?v=two");
    const QString page = QStringLiteral("http://pages.example/film.html");
    const QString link = QStringLiteral("http://media.example/clip.mp4");
    // The media lies on media.example in all six rows, so the expected look can follow only from
    // the kind of page and the mode, not from the file's host.
    QTest::newRow("site page, single mode") << false << watch << QStringLiteral("http://media.example/two.flv")
                                            << explorer
                                            << QByteArrayList{"Mozilla/3.0 (compatible)", "HTTP/1.0", {}};
    QTest::newRow("site page, batch") << true << watch << QStringLiteral("http://media.example/two.flv") << explorer
                                      << QByteArrayList{"Mozilla/4.0 (compatible; ICS)", "HTTP/1.0", {}};
    QTest::newRow("other page, single mode") << false << page << QStringLiteral("http://media.example/film.mp4")
                                             << today << today;
    QTest::newRow("other page, batch") << true << page << QStringLiteral("http://media.example/film.mp4") << today
                                       << today;
    QTest::newRow("direct link, single mode") << false << link << link << today << today;
    QTest::newRow("direct link, batch") << true << link << link << today << today;
}

// The sites' pages and files are asked for as their original clients asked; any other
// page and its file as today's browser asks, whatever host the file lies on.
void tst_DownloadSession::eachRoadAsksAsItsClient()
{
    QFETCH(bool, batch);
    QFETCH(QString, page);
    QFETCH(QString, media);
    QFETCH(QByteArrayList, pageLook);
    QFETCH(QByteArrayList, mediaLook);
    m_server->route("pages.example/film.html",
                    FixtureResponse::Literal("<html><title>Film</title><video src=\"http://media.example/film.mp4\"></video></html>"));
    m_server->route("media.example/film.mp4", FixtureResponse::Generated(70000));
    m_server->route("media.example/clip.mp4", FixtureResponse::Generated(60000));
    QSignalSpy ended(m_session.get(), &DownloadSession::downloadEnded);

    m_session->StartJob(Job(batch ? TDownloadMode::Batch : TDownloadMode::Single, {page.toStdString()}));

    QVERIFY(ended.wait(Bound));
    QCOMPARE(ended.first().at(1).value<TransferResult>().outcome, TransferResult::Outcome::Finished);
    const std::vector<RecordedRequest> requests = m_server->requests();
    QVERIFY(!requests.empty()); // a direct link is its own page
    QCOMPARE(requests.front().target, page.toLatin1());
    QCOMPARE(Look(requests.front()), pageLook);
    // Requests are kept in order of arrival. With one address in the job the page comes first and
    // the media last; for a direct link both checks expect the same target.
    const RecordedRequest &file = requests.back();
    QCOMPARE(file.target, media.toLatin1());
    QCOMPARE(Look(file), mediaLook);
}

// The class with Q_OBJECT is defined in this .cpp, so its generated .moc has to be included below
// for the test to link.
QTEST_MAIN(tst_DownloadSession)
#include "tst_DownloadSession.moc"
