/*
 * Downloads from sites without rules of their own, end to end, through the main window's download
 * window and a fixture server. Each test gets a fresh harness with routed pages, runs a list of
 * addresses through RunWindow, then compares the saved files, the prompts and the recorded
 * requests. Single mode tests cover one address at a time: plain media, pages leading to media,
 * playlists and failures. The last test replaces the harness with one in batch mode and mixes
 * successes, a failure and a YouTube page in one run.
 */
#include "core/PageRoad.h"
#include "ui/BatchListModel.h"
#include "support/MainWindowHarness.h"
#include "support/MpegTsWriter.h"
#include "net/LocalText.h"
#include "ui/TfrmDownload.h"
#include "ui/TfrmMain.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QtTest>

namespace {

constexpr int Bound = 20000; // ms: no download here takes this long
// Handed to the harness's cookie source so that the empty Cookie headers checked below show the
// cookie was held back, not that there was none to send.
const QString Cookie = QStringLiteral("VISITOR_INFO1_LIVE=AbC-12_x;");

// Pages of sites with no rules of their own, each written the way such a site writes it,
// and the media files they lead to (sizes differ, so a file shows where it came from).
void RouteOtherSites(FixtureServer &server)
{
    server.route("files.example/clips/Sea%20waves.ogv", FixtureResponse::Generated(300001));

    // The two titles differ on purpose: the expected name, "Night of the Example.webm", comes from
    // og:title and not from the title element. The video address is relative to the host.
    server.route("archive.example/details/night", FixtureResponse::Literal(R"(<html><head>
<title>Internet Archive: Night of the Example</title>
<meta property="og:title" content="Night of the Example">
<meta property="og:video" content="/download/night/night.webm">
<meta property="og:video:type" content="video/webm">
</head><body><div id="theatre"></div></body></html>)"));
    server.route("archive.example/download/night/night.webm", FixtureResponse::Generated(300002));

    // The media address sits in contentUrl with JSON-escaped slashes, so it has to be unescaped
    // before the request. embedUrl leads to a player address that has no route here.
    server.route("news.example/2024/storm", FixtureResponse::Literal(R"(<html><head>
<title>Storm hits the coast | Daily Example</title>
<meta property="og:title" content="Storm hits the coast">
<script type="application/ld+json">{"@context":"https://schema.org","@type":"NewsArticle",
"video":{"@type":"VideoObject","embedUrl":"http://player.example/8812",
"contentUrl":"http:\/\/media.example\/storm\/footage.mp4"}}</script>
</head><body><article>Winds of 140 km/h...</article></body></html>)"));
    server.route("media.example/storm/footage.mp4", FixtureResponse::Generated(300003));

    // Three heights of one film, with sizes that echo them: 300480, 300720 and 301080 bytes. The
    // saved size therefore tells which source was picked.
    server.route("blog.example/2023/fjords.html", FixtureResponse::Literal(R"(<html><head>
<title>Our trip to the fjords</title></head><body><p>Here is the film:</p>
<video controls><source src="/media/fjord-480.mp4" type="video/mp4" size="480">
<source src="/media/fjord-720.mp4" type="video/mp4" size="720">
<source src="/media/fjord-1080.mp4" type="video/mp4" size="1080"></video></body></html>)"));
    server.route("blog.example/media/fjord-480.mp4", FixtureResponse::Generated(300480));
    server.route("blog.example/media/fjord-720.mp4", FixtureResponse::Generated(300720));
    server.route("blog.example/media/fjord-1080.mp4", FixtureResponse::Generated(301080));

    // Nothing in this address looks like a media file. The Content-Type marks the answer as video,
    // and the name Talk.mp4 comes from Content-Disposition.
    FixtureResponse talk = FixtureResponse::Generated(300005);
    talk.headers = {{"Content-Type", "video/mp4"}, {"Content-Disposition", "attachment; filename=\"Talk.mp4\""}};
    server.route("files.example/get?id=7", talk);

    server.route("pages.example/empty", FixtureResponse::Literal("<html><body>Only words here.</body></html>"));
    // The body is an ordinary page, so it is the status that sets this case apart from the page
    // without a video.
    FixtureResponse gone = FixtureResponse::Literal("<html><body>Not here.</body></html>");
    gone.status = 404;
    server.route("pages.example/gone", gone);
}

// The title ends in an exclamation mark that the saved name, Name.flv, does not have. The page
// also claims HD is available, while the batch test, at its normal quality, expects low.flv.
QByteArray WatchPage()
{
    return "<html><head><title>YouTube - Name!</title></head><body><script>\n"
           "img.src = 'http:\\/\\/media.example\\/low.flv';\nvar IS_HD_AVAILABLE = true;\n"
           "</script></body></html>";
}

// A file that cannot be opened gives a marker text and not an empty array, so a missing file is
// not mistaken for an empty one.
QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Sorted by name, so the result can be compared with a fixed list.
QStringList FilesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

class tst_AnyPageDownload : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void singleModeSavesEachKindOfPage_data();
    void singleModeSavesEachKindOfPage();
    void singleModeSavesStreams_data();
    void singleModeSavesStreams();
    void singleModeTellsOfAPageWithoutVideo_data();
    void singleModeTellsOfAPageWithoutVideo();
    void mixedBatchSavesEveryFileAndKeepsAFailedRow();

private:
    // Runs a download window over the page list to its end (bounded); its result.
    int RunWindow(const std::vector<std::string> &urls);
    // The media request for that path; its Cookie header among them.
    RecordedRequest MediaRequest(const QByteArray &path) const;

    std::unique_ptr<MainWindowHarness> m_harness;
};

void tst_AnyPageDownload::init()
{
    // Built anew for each data row, so requests, prompts and saved files from one row cannot count
    // in another.
    m_harness = std::make_unique<MainWindowHarness>();
    RouteOtherSites(m_harness->server);
    m_harness->Window().eOutputFolder->setText(m_harness->Folder());
    // The answer is set before a download starts, so the cookie is there to be had from the first
    // request on.
    m_harness->cookies.answer = ToBytes(Cookie);
}

void tst_AnyPageDownload::cleanup()
{
    m_harness.reset();
}

// exec() runs a nested event loop until the window closes, which also gives the fixture server its
// chance to answer. The result is the dialog's own, or -1 when the time limit closed it.
int tst_AnyPageDownload::RunWindow(const std::vector<std::string> &urls)
{
    const auto download = m_harness->Window().CreateDownloadWindow(urls);
    // The window is the timer's context object, so once it is destroyed the callback is dropped
    // and the captured pointer is not used.
    QTimer::singleShot(Bound, download.get(), [window = download.get()] { window->done(-1); });
    return download->exec();
}

// Looks at the last recorded request alone, since the media is fetched after the page that leads
// to it. A different last path gives an empty record, so callers compare the path before they
// trust the headers.
RecordedRequest tst_AnyPageDownload::MediaRequest(const QByteArray &path) const
{
    const std::vector<RecordedRequest> requests = m_harness->server.requests();
    return requests.empty() || requests.back().path != path ? RecordedRequest{} : requests.back();
}

void tst_AnyPageDownload::singleModeSavesEachKindOfPage_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("quality");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("mediaPath");
    QTest::addColumn<qint64>("size");
    // The quality picks among heights but never changes the extension on this road.
    QTest::newRow("direct link") << QStringLiteral("http://files.example/clips/Sea%20waves.ogv") << 4
                                 << QStringLiteral("Sea waves.ogv") << QByteArray("/clips/Sea%20waves.ogv")
                                 << qint64(300001);
    QTest::newRow("Open Graph page") << QStringLiteral("http://archive.example/details/night") << 4
                                     << QStringLiteral("Night of the Example.webm")
                                     << QByteArray("/download/night/night.webm") << qint64(300002);
    QTest::newRow("JSON-LD page") << QStringLiteral("http://news.example/2024/storm") << 1
                                  << QStringLiteral("Storm hits the coast.mp4") << QByteArray("/storm/footage.mp4")
                                  << qint64(300003);
    // Level 2 selects the 720 source out of 480, 720 and 1080, hence 300720 bytes.
    QTest::newRow("video element page") << QStringLiteral("http://blog.example/2023/fjords.html") << 2
                                        << QStringLiteral("Our trip to the fjords.mp4")
                                        << QByteArray("/media/fjord-720.mp4") << qint64(300720);
    QTest::newRow("media answer") << QStringLiteral("http://files.example/get?id=7") << 0
                                  << QStringLiteral("Talk.mp4") << QByteArray("/get?id=7") << qint64(300005);
}

void tst_AnyPageDownload::singleModeSavesEachKindOfPage()
{
    QFETCH(QString, address);
    QFETCH(int, quality);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, mediaPath);
    QFETCH(qint64, size);
    // Triggers the menu action as a user's click would; it has to come before the download window
    // is created for the choice to count.
    m_harness->Window().miQualityLevels[static_cast<std::size_t>(quality)]->trigger();

    RunWindow({ToBytes(address)});

    QVERIFY(m_harness->prompts.shown.isEmpty());
    // The expected bytes are the server's pattern from offset 0 for the given length, so a
    // truncated file, a wrong source or damaged content fails alike.
    QCOMPARE(FileBytes(m_harness->Folder() + fileName), FixtureServer::PatternBytes(0, size));
    const RecordedRequest media = MediaRequest(mediaPath);
    // Needed ahead of the header checks: an empty record has no Cookie either, and would satisfy
    // the last comparison without any media request.
    QCOMPARE(media.path, mediaPath);
    QCOMPARE(media.header("User-Agent"), QByteArray(TodaysBrowserAgent));
    QCOMPARE(media.header("Cookie"), QByteArray());
}

void tst_AnyPageDownload::singleModeSavesStreams_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("fileName");
    // The names show three origins: Evening.m3u8 becomes Evening.ts, the page gives its title, and
    // play?id=9 gives its last path part without the query.
    QTest::newRow("direct playlist link") << QStringLiteral("http://streams.example/v/Evening.m3u8")
                                          << QStringLiteral("Evening.ts");
    QTest::newRow("page with a playlist source") << QStringLiteral("http://streams.example/show")
                                                 << QStringLiteral("Evening show.ts");
    QTest::newRow("playlist by its answer's type") << QStringLiteral("http://streams.example/play?id=9")
                                                   << QStringLiteral("play.ts");
}

void tst_AnyPageDownload::singleModeSavesStreams()
{
    QFETCH(QString, address);
    QFETCH(QString, fileName);
    MpegTsWriter writer;
    const QByteArrayList segments = {writer.Segment(2), writer.Segment(2)};
    QByteArray playlist = "#EXTM3U\n";
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QByteArray path = "streams.example/v/seg" + QByteArray::number(i) + ".ts";
        m_harness->server.route(path, FixtureResponse::Literal(segments[i]));
        playlist += "#EXTINF:4,\nhttp://" + path + "\n";
    }
    // The end tag marks the playlist as complete. Without it HLS treats the stream as live, and a
    // client goes on reloading the playlist for more segments.
    playlist += "#EXT-X-ENDLIST\n";
    m_harness->server.route("streams.example/v/Evening.m3u8", FixtureResponse::Literal(playlist));
    // The same playlist under an address without .m3u8, so the Content-Type is the sign in the
    // headers that this is a stream.
    FixtureResponse typed = FixtureResponse::Literal(playlist);
    typed.headers = {{"Content-Type", "application/vnd.apple.mpegurl"}};
    m_harness->server.route("streams.example/play?id=9", typed);
    m_harness->server.route("streams.example/show",
                            FixtureResponse::Literal(R"(<html><head><title>Evening show</title></head><body>
<video controls><source src="/v/Evening.m3u8" type="application/x-mpegURL"></video></body></html>)"));

    RunWindow({ToBytes(address)});

    QVERIFY2(m_harness->prompts.shown.isEmpty(), qPrintable(m_harness->prompts.Texts().join(u'\n')));
    // Comparing the whole filtered list also catches a segment file left behind next to the
    // result.
    QCOMPARE(FilesIn(m_harness->Folder()).filter(QStringLiteral(".ts")), QStringList{fileName});
    // The segments joined in playlist order must equal the file byte for byte: nothing lost,
    // repeated or rewritten.
    QVERIFY(FileBytes(m_harness->Folder() + fileName) == segments.join());
}

void tst_AnyPageDownload::singleModeTellsOfAPageWithoutVideo_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    QTest::newRow("no video") << QStringLiteral("http://pages.example/empty")
                              << QStringLiteral("No video found on http://pages.example/empty");
    QTest::newRow("HTTP error") << QStringLiteral("http://pages.example/gone")
                                << QStringLiteral("HTTP 404 from http://pages.example/gone");
}

void tst_AnyPageDownload::singleModeTellsOfAPageWithoutVideo()
{
    QFETCH(QString, address);
    QFETCH(QString, message);

    const int result = RunWindow({ToBytes(address)});

    QCOMPARE(result, TfrmDownload::mrAbort);
    // Comparing the whole list proves that exactly one message was shown, so front() below has an
    // entry to read.
    QCOMPARE(m_harness->prompts.Texts(), QStringList{message});
    QCOMPARE(m_harness->prompts.shown.front().caption, QStringLiteral("Quillmark"));
    QCOMPARE(m_harness->prompts.shown.front().icon, PromptService::Icon::Information);
}

void tst_AnyPageDownload::mixedBatchSavesEveryFileAndKeepsAFailedRow()
{
    // Replaces the harness made by init(), because the mode is given when the harness is
    // constructed. The routes, the cookie and the output folder set there belonged to the old one
    // and are set again below.
    m_harness = std::make_unique<MainWindowHarness>("[Mode]\nSwitch Mode=1\n");
    FixtureServer &server = m_harness->server;
    RouteOtherSites(server);
    server.route("www.youtube.com/watch?v=abc", FixtureResponse::Literal(WatchPage()));
    server.route("media.example/low.flv", FixtureResponse::Generated(300100));
    TfrmMain &window = m_harness->Window();
    m_harness->cookies.answer = ToBytes(Cookie);
    // A subfolder of its own lets the final listing be compared exactly with the expected files.
    const QString folder = m_harness->Folder() + QStringLiteral("batch/");
    QVERIFY(QDir().mkpath(folder));
    window.eOutputFolder1->setText(folder);

    // Seven addresses, of which the empty page is the one that must fail. It stands third, so the
    // rows after it also show that a failure does not stop the batch.
    RunWindow({"http://www.youtube.com/watch?v=abc", "http://files.example/clips/Sea%20waves.ogv",
               "http://pages.example/empty", "http://archive.example/details/night", "http://news.example/2024/storm",
               "http://blog.example/2023/fjords.html", "http://files.example/get?id=7"});

    const BatchListModel &list = window.BatchList();
    // Six of the seven succeed and leave the list, so one row remains. The count is polled, as
    // rows may go while events are still being handled.
    QTRY_COMPARE_WITH_TIMEOUT(list.rowCount(), 1, Bound);
    QCOMPARE(list.index(0, BatchListModel::NameColumn).data().toString(), QStringLiteral("http://pages.example/empty"));
    QCOMPARE(list.index(0, 0).data(BatchListModel::FailureRole).toString(),
             QStringLiteral("No video found on http://pages.example/empty"));
    // Keep these in name order: the names gathered from them are compared with the sorted folder
    // listing.
    const QList<std::pair<QString, qint64>> saved{
        {QStringLiteral("Name.flv"), 300100},
        {QStringLiteral("Night of the Example.webm"), 300002},
        {QStringLiteral("Our trip to the fjords.mp4"), 300480}, // the normal level takes the smallest
        {QStringLiteral("Sea waves.ogv"), 300001},
        {QStringLiteral("Storm hits the coast.mp4"), 300003},
        {QStringLiteral("Talk.mp4"), 300005},
    };
    QStringList names;
    for (const auto &[name, size] : saved) {
        names.append(name);
        QVERIFY2(FileBytes(folder + name) == FixtureServer::PatternBytes(0, size), qPrintable(name));
    }
    // An exact match, so a partial file or anything saved for the failed address would show up
    // here.
    QCOMPARE(FilesIn(folder), names);
    // In a batch the failure is told in its row, not in a message that would hold up the remaining
    // downloads.
    QVERIFY(m_harness->prompts.shown.isEmpty());
    // Covers all recorded requests, pages as well as media, and the YouTube address among them.
    for (const RecordedRequest &request : server.requests())
        QCOMPARE(request.header("Cookie"), QByteArray());
}

QTEST_MAIN(tst_AnyPageDownload)
#include "tst_AnyPageDownload.moc"
