/*
 * Runs the program as a child process against a local fixture server and judges it by what it
 * prints, its exit code and the files it leaves. One copy of the program and one claim on the
 * single-instance server serve the whole suite, while the server, its routes and the output folder
 * are made afresh for each test and each data row. A test may replace some routes first, then
 * calls Run, which waits for the process to end, or Start and WaitFor when it has to act on the
 * live process. Output is compared as sorted lines, since transfers running side by side may
 * finish in any order.
 */
#include "app/SingleInstance.h"

#include "support/FileBytes.h"
#include "support/FixtureServer.h"
#include "support/MediaProbe.h"
#include "support/MpegTsWriter.h"
#include "support/StreamMedia.h"
#include "support/TerminalProgram.h"
#include "support/WatchPage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <utility>

namespace {

// The limit for waiting on the transfers of a running process, kept equal to the limit for the
// process itself.
constexpr int Bound = ProgramCopy::ProcessTimeoutMs;

const QString WatchAddress = QStringLiteral("http://www.youtube.com/watch?v=one");
const QString VideoPage = QStringLiteral("http://blog.example/2023/film.html");
// The saved name comes from the decoded last part of the address, so %20 turns into a space: "Sea
// waves.ogv".
const QString DirectLink = QStringLiteral("http://files.example/clips/Sea%20waves.ogv");
const QString Stream = QStringLiteral("http://streams.example/v/Evening.m3u8");
const QString DeadPage = QStringLiteral("http://pages.example/gone");
const QString Feed = QStringLiteral("http://feeds.example/water.xml");
const QString ListPage = QStringLiteral("http://blog.example/films.html");
const QString LongListPage = QStringLiteral("http://blog.example/all-films.html");
const QString AtomFeed = QStringLiteral("http://feeds.example/waves.atom");
const QString FeedNamingPage = QStringLiteral("http://blog.example/water.html");

// A Media RSS feed of the named items, newest first: each "name" is an .mp4 of its own
// size on media.example, dated a day after the one below it.
QByteArray FeedOf(const QByteArrayList &names)
{
    // The channel title matters beyond decoration: with ListSubfolders on, it names the folder the
    // items go into.
    QByteArray feed = R"(<?xml version="1.0"?><rss version="2.0" xmlns:media="http://search.yahoo.com/mrss/"><channel><title>Water</title>)";
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Days count down from 28, so {"Sea", "River", "Rain"} gives 28, 27 and 26. Adding a name
        // in front moves the later items back a day, though their guid and media address stay the
        // same.
        const QByteArray day = QByteArray::number(28 - i);
        // The guid and title keep the case of the name while the address is in lower case: "River"
        // gives guid water-River, address media.example/river.mp4 and, through the title, the file
        // River.mp4.
        feed += "<item><title>" + names[i] + "</title><guid>water-" + names[i] + "</guid><pubDate>Sat, " + day
                + " Dec 2024 08:30:00 GMT</pubDate><media:content url=\"http://media.example/" + names[i].toLower()
                + ".mp4\" type=\"video/mp4\"/></item>";
    }
    return feed + "</channel></rss>";
}

// Makes output comparable whatever order the results came in. The sort is by bytes, so expected
// lists must be written that way: "failed" before "saved" before "skipped", and "One (2).flv"
// before "One.flv" before "one.flv".
QByteArrayList SortedLines(const QByteArray &output)
{
    // Output ending in a newline splits into one empty piece too many: "a\nb\n" gives "a", "b" and
    // "". Just that last piece is dropped, so a stray blank line elsewhere still fails the
    // comparison.
    QByteArrayList lines = output.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    std::sort(lines.begin(), lines.end());
    return lines;
}

using Finished = TerminalProgram::Finished;

} // namespace

// The program without a window, a real process with no display: addresses in, files on
// disk, a line per address on standard output, the exit status.
class tst_TerminalRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init() and cleanup() around each data row as well as each plain test, so a
    // route replaced in one row does not reach the next.
    void init();
    void cleanup();
    void mixedListSavesEachFileAndFailsTheDeadPage_data();
    void mixedListSavesEachFileAndFailsTheDeadPage();
    void everyAddressSavedExitsZero_data();
    void everyAddressSavedExitsZero();
    void keepsFilesAndSavesEveryVideo();
    void aTabInAnAddressStaysInItsField();
    void pageFileTakesWhatThePageSays_data();
    void pageFileTakesWhatThePageSays();
    void usageErrorsExitTwo_data();
    void usageErrorsExitTwo();
    void feedSavesOnlyWhatIsNew();
    void savedPageIsSkippedWhileItsFileStands();
    void listItemsGoIntoAFolderOfTheListsTitle();
    void pagesNamingEachOtherAsTheirFeedEnd();
    void listChoiceTakesTheChosenItems_data();
    void listChoiceTakesTheChosenItems();
    void interruptStopsTheTransfers_data();
    void interruptStopsTheTransfers();

private:
    // Returns while the process is still running, for a test that has to signal it. Run is the
    // form that waits.
    QProcess &Start(const QStringList &arguments) { return m_program->Start(arguments, m_server->port()); }
    static Finished WaitFor(QProcess &process) { return TerminalProgram::WaitFor(process); }
    Finished Run(const QStringList &arguments, const QByteArray &input = {});
    // A path inside the temporary folder that init() does not create. Unless a test makes it
    // first, the program has to.
    QString Out() const { return m_folder->filePath(QStringLiteral("out")); }
    // Lies in the folder of the program's copy, which outlives the single test, hence its removal
    // in cleanup().
    QString SettingsFile() const { return m_program->Folder() + QStringLiteral("/settings.ini"); }
    // The name may hold a subfolder, as in "Water/Rain.mp4".
    QString Saved(const char *name) const { return Out() + QLatin1Char('/') + QString::fromUtf8(name); }
    // Builds the expected line for a finished file: the word, the full path and the size in bytes,
    // parted by tabs.
    QByteArray SavedLine(const char *name, qint64 bytes) const
    {
        return "saved\t" + Saved(name).toUtf8() + '\t' + QByteArray::number(bytes);
    }

    // Made once in initTestCase() and shared by all tests, together with the claim below. The
    // server and the folder are replaced for each test.
    std::unique_ptr<TerminalProgram> m_program;
    std::unique_ptr<SingleInstance> m_running;
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<QTemporaryDir> m_folder;
    // The bytes Evening.ts must hold: the playlist's segments joined, set again by each init().
    QByteArray m_stream;
};

// Holds the instance claim in this process for the whole suite, so the program is run while
// another instance is known to be there.
void tst_TerminalRun::initTestCase()
{
    // The runs must not need a display, nor mind the copy that runs in this session.
    m_program = std::make_unique<TerminalProgram>(QStringLiteral(QUILLMARK_EXECUTABLE));
    QVERIFY(m_program->Copied());
    m_running = std::make_unique<SingleInstance>(SingleInstance::DefaultServerPath());
    // If the claim went to someone else, the runs would no longer show that the program works
    // beside an instance held here, so the suite stops at this point.
    QCOMPARE(m_running->Claim({}), SingleInstance::Outcome::Running);
}

// Lays out a small web of hosts on one server. Routes are keyed by host and path, with the query
// where there is one. Routing a key again replaces its response, and several tests count on that
// to change a feed or slow down a file.
void tst_TerminalRun::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<FixtureServer>();
    FixtureServer &server = *m_server;
    // The titles are chosen to clash. "One!" is saved as One.flv; "again" differs from it in case
    // alone, "other" has the same title but a file of its own, and "rerun" has its own title but
    // points at the same one.flv.
    server.route("www.youtube.com/watch?v=one", FixtureResponse::Literal(WatchPage("One!", "one.flv")));
    server.route("www.youtube.com/watch?v=two", FixtureResponse::Literal(WatchPage("Two!", "two.flv")));
    server.route("www.youtube.com/watch?v=again", FixtureResponse::Literal(WatchPage("one!", "again.flv")));
    server.route("www.youtube.com/watch?v=other", FixtureResponse::Literal(WatchPage("One!", "other.flv")));
    server.route("www.youtube.com/watch?v=rerun", FixtureResponse::Literal(WatchPage("Rerun!", "one.flv")));
    // These four sizes differ, so the byte count in a saved line tells which of the files arrived.
    server.route("media.example/one.flv", FixtureResponse::Generated(300000));
    server.route("media.example/two.flv", FixtureResponse::Generated(200000));
    server.route("media.example/again.flv", FixtureResponse::Generated(100000));
    server.route("media.example/other.flv", FixtureResponse::Generated(50000));
    server.route("blog.example/2023/film.html", FixtureResponse::Literal(R"(<html><head>
<title>Our film</title></head><body><video src="/media/film.mp4" controls></video></body></html>)"));
    server.route("blog.example/media/film.mp4", FixtureResponse::Generated(250001));
    server.route("files.example/clips/Sea%20waves.ogv", FixtureResponse::Generated(300001));
    // One writer makes both segments, and the braces guarantee that the calls run from left to
    // right, in playlist order.
    MpegTsWriter writer;
    const QByteArrayList segments = {writer.Segment(2), writer.Segment(3)};
    QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n";
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QByteArray path = "streams.example/v/seg" + QByteArray::number(i) + ".ts";
        server.route(path, FixtureResponse::Literal(segments[i]));
        playlist += "#EXTINF:4,\nhttp://" + path + "\n";
    }
    // The end marker makes this a finished recording. Without it a playlist counts as live, and a
    // client would go on asking for more segments.
    server.route("streams.example/v/Evening.m3u8", FixtureResponse::Literal(playlist + "#EXT-X-ENDLIST\n"));
    m_stream = segments.join();
    // The body is a normal HTML page, so the failure has to come from the status and not from an
    // empty answer.
    FixtureResponse gone = FixtureResponse::Literal("<html><body>Not here.</body></html>");
    gone.status = 404;
    server.route("pages.example/gone", gone);
    // The length of the name sets the size: rain is 100004 bytes, river 100005 and sea 100003.
    for (const QByteArray name : {"rain", "river", "sea"})
        server.route("media.example/" + name + ".mp4", FixtureResponse::Generated(100000 + name.size()));
    // Sea has a file but is left out of the feed here. Tests that need a third item route the feed
    // again with it on top.
    server.route("feeds.example/water.xml", FixtureResponse::Literal(FeedOf({"River", "Rain"})));
    // The list page has no video of its own, and its entries are paths without a host, to be
    // resolved against the page: /2023/film.html becomes blog.example/2023/film.html.
    server.route("blog.example/films.html", FixtureResponse::Literal(R"(<html><head><title>Films</title>
<script type="application/ld+json">{"@type":"ItemList","itemListElement":[
{"@type":"ListItem","position":1,"url":"/2023/film.html"},{"@type":"ListItem","position":2,"url":"/2024/short.html"}]}
</script></head><body>Two films.</body></html>)"));
    server.route("blog.example/2024/short.html", FixtureResponse::Literal(R"(<html><head>
<title>A short</title></head><body><video src="/media/short.mp4"></video></body></html>)"));
    server.route("blog.example/media/short.mp4", FixtureResponse::Generated(120000));
    // The third entry nests its address in an "item" object while the others carry it on the list
    // entry itself, so both forms have to be read.
    server.route("blog.example/all-films.html", FixtureResponse::Literal(R"(<html><head><title>All films</title>
<script type="application/ld+json">{"@type":"ItemList","itemListElement":[
{"@type":"ListItem","position":1,"url":"/2023/film.html"},{"@type":"ListItem","position":2,"url":"/2024/short.html"},
{"@type":"ListItem","position":3,"item":{"@type":"VideoObject","url":"/2024/third.html"}},
{"@type":"ListItem","position":4,"url":"/2024/fourth.html"}]}
</script></head><body>Four films.</body></html>)"));
    // As above, the name's length makes the size: third is 130005 bytes and fourth 130006.
    for (const QByteArray name : {"third", "fourth"}) {
        server.route("blog.example/2024/" + name + ".html",
                     FixtureResponse::Literal("<html><head><title>The " + name + " film</title></head><body><video src=\"/media/"
                                              + name + ".mp4\"></video></body></html>"));
        server.route("blog.example/media/" + name + ".mp4", FixtureResponse::Generated(130000 + name.size()));
    }
    // The Surf entry puts a link to an ordinary page before its enclosure. That page has no route,
    // so taking the first link instead of the enclosure would fail the run.
    server.route("feeds.example/waves.atom", FixtureResponse::Literal(R"(<?xml version="1.0"?>
<feed xmlns="http://www.w3.org/2005/Atom"><title>Waves</title>
<entry><title>Tide</title><id>urn:waves:tide</id><updated>2024-12-20T08:00:00Z</updated>
<link rel="enclosure" type="video/mp4" href="http://media.example/tide.mp4"/></entry>
<entry><title>Surf</title><id>urn:waves:surf</id><updated>2024-12-19T08:00:00Z</updated>
<link rel="alternate" href="http://feeds.example/surf.html"/><link rel="enclosure" type="video/mp4" href="http://media.example/surf.mp4"/></entry>
</feed>)"));
    // Both names have four letters, so both files are 110004 bytes and only the name tells them
    // apart in a saved line.
    for (const QByteArray name : {"tide", "surf"})
        server.route("media.example/" + name + ".mp4", FixtureResponse::Generated(110000 + name.size()));
    // A page without a video that merely points at the feed, whose items are then expected as if
    // the feed had been given.
    server.route("blog.example/water.html", FixtureResponse::Literal(R"(<html><head><title>Water blog</title>
<link rel="alternate" type="application/rss+xml" title="Water" href="http://feeds.example/water.xml">
</head><body>Our videos are in the feed.</body></html>)"));
}

void tst_TerminalRun::cleanup()
{
    // Otherwise a setting written by one test, such as ListSubfolders=1, would change where the
    // next one finds its files. When there is no such file the call just returns false, which does
    // not matter here.
    QFile::remove(SettingsFile());
    m_server.reset();
    m_folder.reset();
}

// Starts the program, hands it the input and returns when it has ended. The server must exist by
// then, since its port goes along with the arguments.
Finished tst_TerminalRun::Run(const QStringList &arguments, const QByteArray &input)
{
    return WaitFor(m_program->Start(arguments, m_server->port(), input));
}

void tst_TerminalRun::mixedListSavesEachFileAndFailsTheDeadPage_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("tab-separated") << false;
    QTest::newRow("json") << true;
}

// Five kinds of address in one run: a watch page, a page with a video tag, a direct link, a stream
// and a page that answers 404. The dead one must not keep the other four from being saved.
void tst_TerminalRun::mixedListSavesEachFileAndFailsTheDeadPage()
{
    QFETCH(bool, json);
    QStringList arguments{QStringLiteral("--save-to"), Out(), WatchAddress, VideoPage, DirectLink, Stream, DeadPage};
    if (json)
        arguments.prepend(QStringLiteral("--json"));

    const Finished run = Run(arguments);

    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    // One failure among five is enough for exit code 1, even with four files saved.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errorOutput, QByteArray()); // not a terminal: no progress
    QVERIFY(FileBytes(Saved("One.flv")) == FixtureServer::PatternBytes(0, 300000));
    QVERIFY(FileBytes(Saved("Our film.mp4")) == FixtureServer::PatternBytes(0, 250001));
    QVERIFY(FileBytes(Saved("Sea waves.ogv")) == FixtureServer::PatternBytes(0, 300001));
    QVERIFY(FileBytes(Saved("Evening.ts")) == m_stream);
    // Both output forms must give this same reason, one as the third field and the other under
    // "reason".
    const QByteArray deadReason = "HTTP 404 from " + DeadPage.toUtf8();
    if (!json) {
        QCOMPARE(SortedLines(run.output),
                 (QByteArrayList{"failed\t" + DeadPage.toUtf8() + '\t' + deadReason, SavedLine("Evening.ts", m_stream.size()),
                                 SavedLine("One.flv", 300000), SavedLine("Our film.mp4", 250001),
                                 SavedLine("Sea waves.ogv", 300001)}));
        return;
    }
    // JSON lines cannot be put in a useful order by sorting, so they are looked up by address. An
    // address that got no line leaves the map with fewer than five entries.
    QMap<QString, QJsonObject> byAddress;
    for (const QByteArray &line : SortedLines(run.output)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), line.constData());
        byAddress.insert(document.object().value(QStringLiteral("address")).toString(), document.object());
    }
    QCOMPARE(byAddress.size(), 5);
    // Whole objects are compared below, so a key added to the program's JSON fails the test just
    // as a missing one does.
    const auto saved = [this](const char *name, qint64 bytes) {
        return QJsonObject{{QStringLiteral("result"), QStringLiteral("saved")},
                           {QStringLiteral("path"), Saved(name)},
                           {QStringLiteral("bytes"), bytes}};
    };
    // Takes the object by value, so the address goes into a copy.
    const auto withAddress = [](QJsonObject object, const QString &address) {
        object.insert(QStringLiteral("address"), address);
        return object;
    };
    QCOMPARE(byAddress.value(WatchAddress), withAddress(saved("One.flv", 300000), WatchAddress));
    QCOMPARE(byAddress.value(VideoPage), withAddress(saved("Our film.mp4", 250001), VideoPage));
    QCOMPARE(byAddress.value(DirectLink), withAddress(saved("Sea waves.ogv", 300001), DirectLink));
    QCOMPARE(byAddress.value(Stream), withAddress(saved("Evening.ts", m_stream.size()), Stream));
    QCOMPARE(byAddress.value(DeadPage), (QJsonObject{{QStringLiteral("result"), QStringLiteral("failed")},
                                                     {QStringLiteral("address"), DeadPage},
                                                     {QStringLiteral("reason"), QString::fromUtf8(deadReason)}}));
}

// Run again (from cron, say), the same feed saves only what it did not save before, and
// a file the user removed is saved anew; what was saved is a skipped line, not a failure.
void tst_TerminalRun::feedSavesOnlyWhatIsNew()
{
    const QStringList arguments{QStringLiteral("--save-to"), Out(), Feed};
    // A skipped feed item is reported under its media address, not the feed's, with the path of
    // the file that stands. For rain that is media.example/rain.mp4 and .../Rain.mp4.
    const auto skipped = [this](const char *name, const char *file) {
        return "skipped\thttp://media.example/" + QByteArray(name) + ".mp4\t" + Saved(file).toUtf8();
    };

    Finished run = Run(arguments);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(SortedLines(run.output), (QByteArrayList{SavedLine("Rain.mp4", 100004), SavedLine("River.mp4", 100005)}));

    // Sea joins on top, which moves River from the 28th to the 27th and Rain from the 27th to the
    // 26th. Both must still be known as saved, so the date cannot be what identifies an item.
    m_server->route("feeds.example/water.xml", FixtureResponse::Literal(FeedOf({"Sea", "River", "Rain"})));
    run = Run(arguments);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(SortedLines(run.output),
             (QByteArrayList{SavedLine("Sea.mp4", 100003), skipped("rain", "Rain.mp4"), skipped("river", "River.mp4")}));

    // Having been saved once is not enough to be skipped: the file must still be there. River and
    // Sea stay skipped in the same run.
    QVERIFY(QFile::remove(Saved("Rain.mp4")));
    run = Run(arguments);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(SortedLines(run.output),
             (QByteArrayList{SavedLine("Rain.mp4", 100004), skipped("river", "River.mp4"), skipped("sea", "Sea.mp4")}));
    QVERIFY(FileBytes(Saved("Rain.mp4")) == FixtureServer::PatternBytes(0, 100004));
}

// As for a feed's items: the same command twice saves once, and again once the file is gone.
void tst_TerminalRun::savedPageIsSkippedWhileItsFileStands()
{
    const QStringList arguments{QStringLiteral("--save-to"), Out(), WatchAddress};
    const QByteArrayList saved{SavedLine("One.flv", 300000)};
    // Counts the loads of the watch page since init(). The recorded path has the query but not the
    // host.
    const auto pageLoads = [this] {
        const std::vector<RecordedRequest> requests = m_server->requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const RecordedRequest &request) { return request.path == "/watch?v=one"; });
    };

    Finished run = Run(arguments);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(SortedLines(run.output), saved);
    // The first run's count is kept as the measure instead of assuming one load. What matters is
    // that the second run adds nothing to it.
    const auto loadedOnce = pageLoads();

    run = Run(arguments);
    QCOMPARE(run.exitCode, 0);
    // For a page the skipped line carries the address as it was given, unlike a feed item, which
    // is reported under its media address.
    QCOMPARE(SortedLines(run.output), QByteArrayList{"skipped\t" + WatchAddress.toUtf8() + '\t' + Saved("One.flv").toUtf8()});
    QCOMPARE(pageLoads(), loadedOnce); // not loaded again

    QVERIFY(QFile::remove(Saved("One.flv")));
    run = Run(arguments);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(SortedLines(run.output), saved);
}

// With lists in folders of their own, a feed's items go into a folder named after it, and
// the next run finds them there.
void tst_TerminalRun::listItemsGoIntoAFolderOfTheListsTitle()
{
    // The setting has no part in the command line here, so it is written to the program's settings
    // file before the first run.
    QFile ini(SettingsFile());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Options]\nListSubfolders=1\n");
    // Closing flushes the text to disk, and that must happen before the program starts and reads
    // it.
    ini.close();
    const QStringList arguments{QStringLiteral("--save-to"), Out(), Feed};

    Finished run = Run(arguments);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(SortedLines(run.output), (QByteArrayList{SavedLine("Water/Rain.mp4", 100004), SavedLine("Water/River.mp4", 100005)}));
    QVERIFY(FileBytes(Saved("Water/River.mp4")) == FixtureServer::PatternBytes(0, 100005));

    // The second run has to look inside Water/ to find the files; looking in the output folder
    // itself would fetch both again.
    run = Run(arguments);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(SortedLines(run.output),
             (QByteArrayList{"skipped\thttp://media.example/rain.mp4\t" + Saved("Water/Rain.mp4").toUtf8(),
                             "skipped\thttp://media.example/river.mp4\t" + Saved("Water/River.mp4").toUtf8()}));
}

// A page's feed is followed once: two pages that each name the other as their feed end
// as a page without a video, and the run exits.
void tst_TerminalRun::pagesNamingEachOtherAsTheirFeedEnd()
{
    // Gives loop-a a feed link to loop-b and loop-b one back to loop-a. Neither holds a video, so
    // following the links without a limit would never end.
    for (const auto &[page, other] : {std::pair{"a", "b"}, std::pair{"b", "a"}})
        m_server->route(QByteArray("blog.example/loop-") + page + ".html",
                        FixtureResponse::Literal(QByteArray("<html><head><link rel=\"alternate\" type=\"application/rss+xml\" "
                                                            "href=\"/loop-") + other + ".html\"></head><body>No video.</body></html>"));

    const Finished run = Run({QStringLiteral("--save-to"), Out(), QStringLiteral("http://blog.example/loop-a.html")});

    QCOMPARE(run.exitCode, 1);
    // The failure is reported under the address that was asked for, wherever the search ended. The
    // wording of the reason is left open.
    QVERIFY2(run.output.startsWith("failed\thttp://blog.example/loop-a.html\t"), run.output.constData());
    // Up to two loads of loop-b are accepted: the test sets a bound on the chase without fixing
    // how often the page is read.
    const std::vector<RecordedRequest> requests = m_server->requests();
    QVERIFY(std::count_if(requests.begin(), requests.end(),
                          [](const RecordedRequest &request) { return request.path == "/loop-b.html"; })
            <= 2);
}

// Qt Test fills this table before init() has made the folder for a row, so Out() cannot be used
// here. The lines carry PATH instead, and the test puts the real folder in.
void tst_TerminalRun::listChoiceTakesTheChosenItems_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArrayList>("lines"); // sorted; PATH stands for the output folder
    QTest::addColumn<QStringList>("files");

    // Items are numbered from 1 in feed order: Sea is 1, River 2 and Rain 3, so "1,3" takes Sea
    // and Rain.
    QTest::newRow("a feed, the items numbered")
        << QStringList{QStringLiteral("--items"), QStringLiteral("1,3")} << Feed
        << QByteArrayList{"saved\tPATH/Rain.mp4\t100004", "saved\tPATH/Sea.mp4\t100003"}
        << QStringList{QStringLiteral("Rain.mp4"), QStringLiteral("Sea.mp4")};
    // Sea is dated the 28th, the latest of the three.
    QTest::newRow("a feed, the newest") << QStringList{QStringLiteral("--newest"), QStringLiteral("1")} << Feed
                                        << QByteArrayList{"saved\tPATH/Sea.mp4\t100003"}
                                        << QStringList{QStringLiteral("Sea.mp4")};
    // Listing prints number, guid, title and media address for each item and saves nothing, hence
    // the empty list of files.
    QTest::newRow("a feed, only listed")
        << QStringList{QStringLiteral("--list")} << Feed
        << QByteArrayList{"1\twater-Sea\tSea\thttp://media.example/sea.mp4", "2\twater-River\tRiver\thttp://media.example/river.mp4",
                          "3\twater-Rain\tRain\thttp://media.example/rain.mp4"}
        << QStringList();
    // The files take the titles of the pages listed, "Our film" and "A short", not the title of
    // the list page.
    QTest::newRow("a page listing two video pages") << QStringList() << ListPage
                                                    << QByteArrayList{"saved\tPATH/A short.mp4\t120000",
                                                                      "saved\tPATH/Our film.mp4\t250001"}
                                                    << QStringList{QStringLiteral("A short.mp4"), QStringLiteral("Our film.mp4")};
    QTest::newRow("a page listing four video pages")
        << QStringList() << LongListPage
        << QByteArrayList{"saved\tPATH/A short.mp4\t120000", "saved\tPATH/Our film.mp4\t250001",
                          "saved\tPATH/The fourth film.mp4\t130006", "saved\tPATH/The third film.mp4\t130005"}
        << QStringList{QStringLiteral("A short.mp4"), QStringLiteral("Our film.mp4"), QStringLiteral("The fourth film.mp4"),
                       QStringLiteral("The third film.mp4")};
    QTest::newRow("an Atom feed") << QStringList() << AtomFeed
                                  << QByteArrayList{"saved\tPATH/Surf.mp4\t110004", "saved\tPATH/Tide.mp4\t110004"}
                                  << QStringList{QStringLiteral("Surf.mp4"), QStringLiteral("Tide.mp4")};
    // Three items, not the two that init() serves, because the test routes the feed again before
    // it runs.
    QTest::newRow("a page naming its feed")
        << QStringList() << FeedNamingPage
        << QByteArrayList{"saved\tPATH/Rain.mp4\t100004", "saved\tPATH/River.mp4\t100005", "saved\tPATH/Sea.mp4\t100003"}
        << QStringList{QStringLiteral("Rain.mp4"), QStringLiteral("River.mp4"), QStringLiteral("Sea.mp4")};
}

void tst_TerminalRun::listChoiceTakesTheChosenItems()
{
    QFETCH(QStringList, options);
    QFETCH(QString, address);
    QFETCH(QByteArrayList, lines);
    QFETCH(QStringList, files);
    // Must come before Run. Rows that do not use this feed are not affected.
    m_server->route("feeds.example/water.xml", FixtureResponse::Literal(FeedOf({"Sea", "River", "Rain"})));

    const Finished run = Run(QStringList{QStringLiteral("--save-to"), Out()} + options + QStringList{address});

    QCOMPARE(run.exitCode, 0);
    QByteArrayList expected;
    // replace() changes the array in place, so it works on a copy of the table's line.
    for (const QByteArray &line : lines)
        expected.append(QByteArray(line).replace("PATH", Out().toUtf8()));
    QCOMPARE(SortedLines(run.output), expected);
    // Also shows that nothing else was left behind, such as a .part file or an item that was not
    // chosen.
    QCOMPARE(QDir(Out()).entryList(QDir::Files, QDir::Name), files);
}

void tst_TerminalRun::everyAddressSavedExitsZero_data()
{
    QTest::addColumn<QStringList>("arguments"); // after --save-to DIR
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArrayList>("savedNames"); // one per address, in any order

    QTest::newRow("on the command line") << QStringList{WatchAddress, DirectLink} << QByteArray()
                                         << QByteArrayList{"One.flv", "Sea waves.ogv"};
    // Quality 0 and 16 connections are the ends of the accepted ranges, so both bounds must be let
    // through.
    QTest::newRow("with every option") << QStringList{QStringLiteral("--quality"), QStringLiteral("0"),
                                                      QStringLiteral("--connections"), QStringLiteral("16"),
                                                      DirectLink}
                                       << QByteArray() << QByteArrayList{"Sea waves.ogv"};
    // Comment lines and blank lines are passed over, and spaces and the carriage return around an
    // address are trimmed. The stream's address stands behind a "#", so no Evening.ts is expected.
    QTest::newRow("standard input") << QStringList{QStringLiteral("-")}
                                    << ("# my list\n\n  " + WatchAddress.toUtf8() + "  \r\n#" + Stream.toUtf8()
                                        + "\n\n" + DirectLink.toUtf8() + "\n")
                                    << QByteArrayList{"One.flv", "Sea waves.ogv"};
    // The same page twice is loaded once; both addresses name its file.
    QTest::newRow("both, the same link twice") << QStringList{DirectLink, QStringLiteral("-")}
                                               << (Stream.toUtf8() + "\n" + DirectLink.toUtf8())
                                               << QByteArrayList{"Evening.ts", "Sea waves.ogv", "Sea waves.ogv"};
}

// Checks that every address given gets its own saved line, repeats included. In the last row the
// input ends without a newline, and the address on that line must count too.
void tst_TerminalRun::everyAddressSavedExitsZero()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QByteArrayList, savedNames);

    const Finished run = Run(QStringList{QStringLiteral("--save-to"), Out()} + arguments, input);

    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    QByteArrayList expected;
    // The size is read from the disk, so this checks that the report agrees with the file, not
    // what the file contains. A missing file counts as 0 bytes and would not match.
    for (const QByteArray &name : savedNames) {
        const QString path = Saved(name.constData());
        expected.append("saved\t" + path.toUtf8() + '\t' + QByteArray::number(QFileInfo(path).size()));
    }
    std::sort(expected.begin(), expected.end());
    QCOMPARE(SortedLines(run.output), expected);
}

// A file in the folder is never replaced, not even under the name a stream's container
// gives it; "One" and "one" are two files, a second video titled "One" takes a free
// name, and the same video from another page is fetched once.
void tst_TerminalRun::keepsFilesAndSavesEveryVideo()
{
    // The folder has to exist before the run so that the old files can be put in it.
    QVERIFY(QDir().mkpath(Out()));
    // Two.flv stands in the way of a name taken from a page title. Evening.ts does so for a stream
    // whose address ends in .m3u8, so its clash is with the name the container gives.
    for (const char *name : {"Two.flv", "Evening.ts"}) {
        QFile old(Saved(name));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // Still coming when the later pages resolve.
    FixtureResponse slow = FixtureResponse::Generated(300000);
    // one.flv has to be unfinished when the "rerun" page turns out to lead to it. That is the case
    // in which the program answers that it is already on the list.
    slow.pieces = {{1000, 0}, {1000, 3000}};
    m_server->route("media.example/one.flv", slow);
    const QString two = QStringLiteral("http://www.youtube.com/watch?v=two");
    const QString again = QStringLiteral("http://www.youtube.com/watch?v=again");
    const QString other = QStringLiteral("http://www.youtube.com/watch?v=other");
    const QString rerun = QStringLiteral("http://www.youtube.com/watch?v=rerun");

    const Finished run = Run({QStringLiteral("--save-to"), Out(), WatchAddress, two, again, other, rerun, Stream});

    // Three of the seven addresses fail: the two whose names are taken and the one that repeats a
    // video.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(SortedLines(run.output),
             (QByteArrayList{"failed\t" + Stream.toUtf8() + "\tKept the file that stands at " + Saved("Evening.ts").toUtf8(),
                             "failed\t" + rerun.toUtf8() + "\tAlready on the list as One.flv",
                             "failed\t" + two.toUtf8() + "\tKept the file that stands at " + Saved("Two.flv").toUtf8(),
                             SavedLine("One (2).flv", 50000), SavedLine("One.flv", 300000), SavedLine("one.flv", 100000)}));
    QCOMPARE(FileBytes(Saved("Two.flv")), QByteArray("old"));
    QCOMPARE(FileBytes(Saved("Evening.ts")), QByteArray("old"));
    QVERIFY(FileBytes(Saved("One.flv")) == FixtureServer::PatternBytes(0, 300000));
    QVERIFY(FileBytes(Saved("one.flv")) == FixtureServer::PatternBytes(0, 100000));
    QVERIFY(FileBytes(Saved("One (2).flv")) == FixtureServer::PatternBytes(0, 50000));
    // One.flv and one.flv side by side need a file system that tells case apart. The list also
    // rules out leftover .part files.
    QCOMPARE(QDir(Out()).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("Evening.ts"), QStringLiteral("One (2).flv"), QStringLiteral("One.flv"),
                          QStringLiteral("Two.flv"), QStringLiteral("one.flv")}));
}

// Output fields are parted by tabs and results by lines, so a tab or carriage return echoed from
// an address would break them for a reader. Both come out as spaces: "not\tan\raddress" is printed
// as "not an address".
void tst_TerminalRun::aTabInAnAddressStaysInItsField()
{
    const Finished run = Run({QStringLiteral("--save-to"), Out(), QStringLiteral("-")}, "not\tan\raddress\n");

    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.output, QByteArray("failed\tnot an address\tNot a video page or web address\n"));
}

// asServed tells whether the saved file must match the served one byte for byte.
void tst_TerminalRun::pageFileTakesWhatThePageSays_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("asServed");
    QTest::newRow("the page's title and poster") << QStringList() << false;
    QTest::newRow("--no-metadata: as served") << QStringList{QStringLiteral("--no-metadata")} << true;
}

// A page's plain MP4 through the whole program: its title and poster go into the file,
// unless the files are to be saved as they come.
void tst_TerminalRun::pageFileTakesWhatThePageSays()
{
    QFETCH(QStringList, options);
    QFETCH(bool, asServed);
    // A real MP4 is needed here: the pattern bytes the other tests serve are no container that
    // could take a title or a cover.
    StreamMedia media;
    QVERIFY2(media.Make(), qPrintable(media.Error()));
    const QByteArray film = FileBytes(media.FilePath(QStringLiteral("muxed.mp4")));
    // The poster is painted and encoded in memory, which QImage can do without a GUI application.
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    QBuffer poster;
    QVERIFY(poster.open(QIODevice::WriteOnly) && picture.save(&poster, "PNG"));
    m_server->route("blog.example/2025/sea.html",
                    FixtureResponse::Literal("<html><head><title>Sea at night</title></head><body>"
                                             "<video poster=\"/media/sea.png\" src=\"/media/sea.mp4\"></video></body></html>"));
    m_server->route("blog.example/media/sea.mp4", FixtureResponse::Literal(film));
    m_server->route("blog.example/media/sea.png", FixtureResponse::Literal(poster.data()));

    const Finished run = Run(QStringList{QStringLiteral("--save-to"), Out()} + options
                             + QStringList{QStringLiteral("http://blog.example/2025/sea.html")});
    QCOMPARE(run.exitCode, 0);
    const QStringList files = QDir(Out()).entryList(QDir::Files);
    QCOMPARE(files, QStringList{QStringLiteral("Sea at night.mp4")});
    const QString saved = Out() + QStringLiteral("/Sea at night.mp4");
    // Checks both ways: with --no-metadata the bytes must be identical, and without it they must
    // differ, since title and cover were added.
    QCOMPARE(FileBytes(saved) == film, asServed);
    // With --no-metadata no title may be found, which also means the source film must not carry
    // one of its own.
    QCOMPARE(ProbeTitle(saved), asServed ? QString() : QStringLiteral("Sea at night"));
    QCOMPARE(ProbeCover(saved), !asServed);
}

// Each row gives a command line that must be refused and the start of the message expected. The
// numbers lie just outside the ranges, such as 5 for 0 to 4, or 0 and 17 for 1 to 16.
void tst_TerminalRun::usageErrorsExitTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("error");

    const QString out = QStringLiteral("out");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--save-to"), out, QStringLiteral("--fast"), DirectLink}
                                    << QByteArray("Unknown option '--fast'.");
    QTest::newRow("quality too high") << QStringList{QStringLiteral("--save-to"), out, QStringLiteral("--quality"), QStringLiteral("5"), DirectLink}
                                      << QByteArray("--quality takes a number from 0 to 4.");
    QTest::newRow("quality not a number") << QStringList{QStringLiteral("--save-to"), out, QStringLiteral("--quality=hd"), DirectLink}
                                          << QByteArray("--quality takes a number from 0 to 4.");
    QTest::newRow("no connections") << QStringList{QStringLiteral("--save-to"), out, QStringLiteral("--connections"), QStringLiteral("0"), DirectLink}
                                    << QByteArray("--connections takes a number from 1 to 16.");
    QTest::newRow("too many connections") << QStringList{QStringLiteral("--connections=17"), QStringLiteral("--save-to"), out, DirectLink}
                                          << QByteArray("--connections takes a number from 1 to 16.");
    QTest::newRow("proxy of another scheme") << QStringList{QStringLiteral("--save-to"), out, QStringLiteral("--proxy"), QStringLiteral("ftp://127.0.0.1:21"), DirectLink}
                                             << QByteArray("--proxy takes an address such as http://host:3128");
    // --save-to stands last, so there is nothing left to take as its value.
    QTest::newRow("folder missing") << QStringList{DirectLink, QStringLiteral("--save-to")}
                                    << QByteArray("Missing value after '--save-to'.");
    QTest::newRow("no address") << QStringList{QStringLiteral("--save-to"), out}
                                << QByteArray("--save-to needs at least one address, or - to read them from standard input.");
    QTest::newRow("json without a folder") << QStringList{QStringLiteral("--json"), DirectLink}
                                           << QByteArray("--quality, --connections, --proxy, --subtitles, --limit-rate and --json go with --save-to.");
    // "quillmark" is the program file itself, so no folder can be made beneath it. The message
    // goes on with details the row does not fix.
    QTest::newRow("folder inside a file") << QStringList{QStringLiteral("--save-to"), QStringLiteral("quillmark/out"), DirectLink}
                                          << QByteArray("Cannot create ");
}

// A refused command line must leave no trace: nothing on standard output, no request to the server
// and no folder made.
void tst_TerminalRun::usageErrorsExitTwo()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, error);

    // Relative folders lie beside the copy of the program, which is a file.
    const Finished run = Run(arguments);

    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.output, QByteArray());
    // Compares the beginning alone, so text after the expected message, such as a path, is
    // allowed.
    QVERIFY2(run.errorOutput.startsWith("quillmark: " + error), run.errorOutput.constData());
    QVERIFY(m_server->requests().empty());
    QVERIFY(!QFileInfo::exists(m_program->Folder() + QStringLiteral("/out")));
}

// SIGTERM and SIGHUP must end the run just as a single SIGINT does. The row with two interrupts is
// held to less, as the test shows.
void tst_TerminalRun::interruptStopsTheTransfers_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("interrupts");
    QTest::newRow("once: stopped cleanly") << SIGINT << 1;
    QTest::newRow("twice: at once") << SIGINT << 2;
    QTest::newRow("terminated: as Ctrl-C") << SIGTERM << 1;
    QTest::newRow("terminal closed: as Ctrl-C") << SIGHUP << 1;
}

void tst_TerminalRun::interruptStopsTheTransfers()
{
    QFETCH(int, signal);
    QFETCH(int, interrupts);
    // The server stops after 100000 of 1000000 bytes, so neither transfer can finish on its own
    // before the signal comes.
    FixtureResponse stalled = FixtureResponse::Generated(1000000);
    stalled.stallAfter = 100000;
    m_server->route("files.example/clips/Sea%20waves.ogv", stalled);
    m_server->route("media.example/one.flv", stalled);
    QProcess &process = Start({QStringLiteral("--save-to"), Out(), DirectLink, WatchAddress});
    // Both transfers have begun to write.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(Saved("One.flv.part")) && QFileInfo::exists(Saved("Sea waves.ogv.part")),
                             Bound);

    for (int i = 0; i < interrupts; ++i)
        QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    const Finished run = WaitFor(process);

    // A process killed by the signal itself would count as a crash. A normal exit shows that the
    // program caught it and left by its own path, with 130 (128 plus 2, the number of SIGINT) for
    // the other signals as well.
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 130);
    // After a second interrupt the program may leave at once, so its lines and files are not
    // checked, just the exit code and the closed connections.
    if (interrupts == 1) {
        QCOMPARE(SortedLines(run.output), (QByteArrayList{"failed\t" + DirectLink.toUtf8() + "\tStopped",
                                                          "failed\t" + WatchAddress.toUtf8() + "\tStopped"}));
        // What arrived stays in the .part files; nothing stands under the final names.
        QCOMPARE(QDir(Out()).entryList(QDir::Files),
                 (QStringList{QStringLiteral("One.flv.part"), QStringLiteral("Sea waves.ogv.part")}));
        // How much had arrived is not known, so what was kept is compared with a pattern of its
        // own length. It must be a true beginning of the file and not empty.
        const QByteArray kept = FileBytes(Saved("One.flv.part"));
        QVERIFY(!kept.isEmpty() && kept == FixtureServer::PatternBytes(0, kept.size()));
    }
    // The server may notice the closed sockets a little after the process is gone, so this waits
    // instead of checking once.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, Bound);
}

// The test itself runs on a plain QCoreApplication and needs no display either. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_TerminalRun)
#include "tst_TerminalRun.moc"
