/*
 * Runs the download window against a fixture server, from the watch page to the file on disk, and
 * checks the bytes saved, the prompts shown and the requests made. init builds a new harness for
 * each data row and routes a default watch page; a test then adds the media route that page points
 * to, or replaces the page. Routes, scripted answers and signal spies have to be in place before
 * RunWindow, which blocks until the window ends. What the window displays is read in a handler on
 * its finished signal, because the window is not available to the test afterwards.
 */
#include "core/TransferProgress.h"
#include "support/ClosedPort.h"
#include "support/MainWindowHarness.h"
#include "support/MpegTsWriter.h"
#include "net/LocalText.h"
#include "ui/BatchListModel.h"
#include "ui/TPercentProgressBar.h"
#include "ui/TfrmDownload.h"
#include "ui/TfrmMain.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Routes are keyed by host and path without the scheme. PageUrl is the same page as the window is
// given it, so the two have to change together.
const QByteArray PageKey = "www.youtube.com/watch?v=abc";
const std::string PageUrl = "http://www.youtube.com/watch?v=abc";
constexpr qint64 MediaSize = 5000000;
constexpr int Bound = 20000; // ms: no single download here takes this long

// A watch page carrying the low-quality address and the three formats.
QByteArray WatchPage(const QByteArray &lowAddress = "http:\\/\\/media.example\\/low.flv")
{
    // The markup writes each slash as \/, the escaped form used in script strings, so lowAddress
    // has to be passed in that form too. The img.src address serves the normal quality, while the
    // list pairs a format number with an address: 37 with /q37, 22 with /q22 and 18 with /q18.
    return "<html><head><title>YouTube - Name!</title></head><body><script>\n"
           "img.src = '" + lowAddress + "';\n"
           "var formats = \"itag=18 itag=22 itag=37 "
           "37|http:\\/\\/media.example\\/q37,22|http:\\/\\/media.example\\/q22,18|http:\\/\\/media.example\\/q18|\";\n"
           "var IS_HD_AVAILABLE = true;\n"
           "</script></body></html>";
}

QByteArray FileBytes(const QString &path)
{
    // A file that cannot be opened gives a marker instead of empty bytes, so a comparison can tell
    // a missing file from an empty one.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class tst_SingleDownload : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void savesTheMediaOfEachQualityLevel_data();
    void savesTheMediaOfEachQualityLevel();
    void startButtonRunsTheWholeRoad();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void streamIsSavedAsOneFile_data();
    void streamIsSavedAsOneFile();
    void failuresAreReportedAndSaveNothing_data();
    void failuresAreReportedAndSaveNothing();
    void endIsAnnouncedWithItsOutcome_data();
    void endIsAnnouncedWithItsOutcome();
    void recordingIsShownAndAnnouncedAsOne();
    void refusedConnectionIsReported();
    void stallIsTriedAgain();
    void stopKeepsThePartialFileSilently();
    void redirectsFollowedUpToFive();
    void missingContentLengthShowsNoPercentage();
    void pageWithoutAddressIsReported();
    void cacheLinkModeAsksTheServerForYouTube();
    void cacheLinkModeReportsOtherSitesDirectly();

private:
    // Runs a download window over the page list to its end (bounded); its result.
    int RunWindow(const std::vector<std::string> &urls, const std::function<void(TfrmDownload &)> &prepare = {});
    // Runs the window over the page; the file name and received size its panel showed last.
    std::pair<QString, QString> RunWindowReadingPanel();
    // Joins without adding a separator, so m_folder has to end with one already.
    QString Target(const QString &name) const { return m_folder + name; }

    std::unique_ptr<MainWindowHarness> m_harness;
    QString m_folder;
};

// QtTest calls this before each data row, so recorded requests, prompts and routes do not carry
// over. A test that needs another page routes PageKey again.
void tst_SingleDownload::init()
{
    m_harness = std::make_unique<MainWindowHarness>();
    m_folder = m_harness->Folder();
    TfrmMain &window = m_harness->Window();
    window.eOutputFolder->setText(m_folder);
    m_harness->server.route(PageKey, FixtureResponse::Literal(WatchPage()));
}

void tst_SingleDownload::cleanup()
{
    m_harness.reset();
}

int tst_SingleDownload::RunWindow(const std::vector<std::string> &urls, const std::function<void(TfrmDownload &)> &prepare)
{
    const auto created = m_harness->Window().CreateDownloadWindow(urls);
    TfrmDownload &download = *created;
    // Runs after the window exists and before exec, so that handlers connected here miss nothing
    // of the download.
    if (prepare)
        prepare(download);
    // Bounds the run: a window still open after 20 seconds ends with -1, a result the tests can
    // tell from mrAbort. With the window as context object, the timer cannot fire on one already
    // destroyed.
    QTimer::singleShot(Bound, &download, [&download] { download.done(-1); });
    return download.exec();
}

std::pair<QString, QString> tst_SingleDownload::RunWindowReadingPanel()
{
    std::pair<QString, QString> shown;
    RunWindow({PageUrl}, [&](TfrmDownload &download) {
        // The labels are copied as the window finishes, while it still exists. shown outlives the
        // handler because RunWindow returns only after exec.
        connect(&download, &QDialog::finished, &download,
                [&] { shown = {download.lFileName->text(), download.lReceiveData->text()}; });
    });
    return shown;
}

void tst_SingleDownload::savesTheMediaOfEachQualityLevel_data()
{
    // An index into miQualityLevels, not a format number: 1, 2 and 3 lead to formats 18, 22 and
    // 37. Level 4 takes the best one offered, which on this page is 37 again, and level 0 uses the
    // low-quality address and saves as .flv.
    QTest::addColumn<int>("quality");
    QTest::addColumn<QByteArray>("mediaPath");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("normal") << 0 << QByteArray("/low.flv") << QStringLiteral("Name.flv");
    QTest::newRow("HQ") << 1 << QByteArray("/q18") << QStringLiteral("Name.mp4");
    QTest::newRow("HD 720p") << 2 << QByteArray("/q22") << QStringLiteral("Name.mp4");
    QTest::newRow("HD 1080p") << 3 << QByteArray("/q37") << QStringLiteral("Name.mp4");
    QTest::newRow("best available") << 4 << QByteArray("/q37") << QStringLiteral("Name.mp4");
}

void tst_SingleDownload::savesTheMediaOfEachQualityLevel()
{
    QFETCH(int, quality);
    QFETCH(QByteArray, mediaPath);
    QFETCH(QString, fileName);
    m_harness->server.route("media.example" + mediaPath, FixtureResponse::Generated(MediaSize));
    m_harness->Window().miQualityLevels[static_cast<std::size_t>(quality)]->trigger();

    const auto [caption, received] = RunWindowReadingPanel();

    QCOMPARE(FileBytes(Target(fileName)), FixtureServer::PatternBytes(0, MediaSize));
    QCOMPARE(caption, QStringLiteral("Downloading: ") + fileName + QStringLiteral(" ..."));
    // 5,000,000 bytes divided by 1024 are 4,882.8, shown rounded as 4,883 KB. Both numbers agree
    // because the panel is read at the end.
    QCOMPARE(received, QStringLiteral("4,883 KB of 4,883 KB received"));
    QVERIFY(m_harness->prompts.shown.isEmpty());
    // The media has to be the last thing asked for, so any request made after it would fail the
    // path check.
    const RecordedRequest media = m_harness->server.requests().back();
    QCOMPARE(media.path, mediaPath);
    QCOMPARE(media.header("User-Agent"), QByteArray("Mozilla/3.0 (compatible)"));
}

void tst_SingleDownload::startButtonRunsTheWholeRoad()
{
    m_harness->server.route("media.example/low.flv", FixtureResponse::Generated(300000));
    TfrmMain &window = m_harness->Window();
    // The fixture has a route only for watch?v=abc, so the file can be saved only if the #! form
    // has been turned into that address.
    window.eUrl->setText(QStringLiteral("http://www.youtube.com/watch#!v=abc")); // normalised on the way
    QObject watchdog; // closes a window that outlives its test, and nothing else
    QTimer::singleShot(Bound, &watchdog, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });

    // The file is compared straight after this line, so the test counts on the click not returning
    // until the download window has closed. That is why the watchdog is started first.
    QTest::mouseClick(window.bStart, Qt::LeftButton);

    QCOMPARE(FileBytes(Target(QStringLiteral("Name.flv"))), FixtureServer::PatternBytes(0, 300000));
}

void tst_SingleDownload::overwriteQuestion_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("No keeps the file") << false;
    QTest::newRow("Yes replaces it") << true;
}

void tst_SingleDownload::overwriteQuestion()
{
    QFETCH(bool, answer);
    m_harness->server.route("media.example/low.flv", FixtureResponse::Generated(1000));
    QFile existing(Target(QStringLiteral("Name.flv")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();
    // Queued before the run, since the question comes up while the window is running and nobody is
    // there to answer it.
    m_harness->prompts.yesNoAnswers.enqueue(answer);

    RunWindow({PageUrl});

    QCOMPARE(m_harness->prompts.shown.size(), 1);
    const ScriptedPrompts::Shown question = m_harness->prompts.shown.front();
    QCOMPARE(question.text, Target(QStringLiteral("Name.flv")) + QStringLiteral(" has existed,overite it?"));
    QCOMPARE(question.caption, QStringLiteral("Quillmark"));
    // No is the default, so a careless Enter keeps the existing file.
    QVERIFY(!question.yesIsDefault);
    QCOMPARE(FileBytes(Target(QStringLiteral("Name.flv"))),
             answer ? FixtureServer::PatternBytes(0, 1000) : QByteArray("keep me"));
    // Shows when the question is asked: after the page, whose title gives the name, and before the
    // media. With No the page stays the last request, so nothing of the media is fetched.
    QCOMPARE(m_harness->server.requests().back().path, answer ? QByteArray("/low.flv") : QByteArray("/watch?v=abc"));
}

void tst_SingleDownload::streamIsSavedAsOneFile_data()
{
    QTest::addColumn<QByteArray>("address"); // in the watch page's markup
    QTest::addColumn<bool>("existing");      // a file stands at the stream's name
    QTest::addColumn<bool>("answer");
    const QByteArray byPath = "http:\\/\\/media.example\\/hls\\/index.m3u8";
    QTest::newRow("new name") << byPath << false << false;
    // This address has no .m3u8 ending, so only the Content-Type of the answer shows that it is a
    // playlist.
    QTest::newRow("playlist by its answer's type") << QByteArray("http:\\/\\/media.example\\/hls\\/play?id=7") << false << false;
    QTest::newRow("existing, Yes replaces it") << byPath << true << true;
    QTest::newRow("existing, No keeps it") << byPath << true << false;
}

void tst_SingleDownload::streamIsSavedAsOneFile()
{
    QFETCH(QByteArray, address);
    QFETCH(bool, existing);
    QFETCH(bool, answer);
    m_harness->server.route(PageKey, FixtureResponse::Literal(WatchPage(address)));
    MpegTsWriter writer;
    // Three distinct segments from one writer, so the saved file can be checked for their order as
    // well as their content.
    const QByteArrayList segments = {writer.Segment(3), writer.Segment(3), writer.Segment(3)};
    QByteArray playlist = "#EXTM3U\n";
    for (qsizetype i = 0; i < segments.size(); ++i) {
        m_harness->server.route("media.example/hls/s" + QByteArray::number(i) + ".ts", FixtureResponse::Literal(segments[i]));
        playlist += "#EXTINF:4,\ns" + QByteArray::number(i) + ".ts\n";
    }
    m_harness->server.route("media.example/hls/index.m3u8", FixtureResponse::Literal(playlist + "#EXT-X-ENDLIST\n"));
    FixtureResponse typed = FixtureResponse::Literal(playlist + "#EXT-X-ENDLIST\n");
    typed.headers = {{"Content-Type", "application/vnd.apple.mpegurl"}};
    // Both playlist routes are set up in every row; the address in the watch page decides which
    // one is used.
    m_harness->server.route("media.example/hls/play?id=7", typed);
    if (existing) {
        // The file object lives only in this block, so "keep me" is written out and the file
        // closed before the download starts.
        QFile old(Target(QStringLiteral("Name.ts")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("keep me");
    }
    // Queued in every row, but taken only when a file already stands at the name; the other rows
    // expect no question at all.
    m_harness->prompts.yesNoAnswers.enqueue(answer);

    const auto [caption, received] = RunWindowReadingPanel();

    // Only an existing file answered with No prevents saving: a new name is saved without asking,
    // and Yes replaces the old file.
    const bool saved = !existing || answer;
    QCOMPARE(m_harness->prompts.Texts(),
             existing ? QStringList{Target(QStringLiteral("Name.ts")) + QStringLiteral(" has existed,overite it?")} : QStringList());
    // A saved stream is its segments joined in playlist order with nothing between them.
    QVERIFY(FileBytes(Target(QStringLiteral("Name.ts"))) == (saved ? segments.join() : QByteArray("keep me")));
    QVERIFY(!QFile::exists(Target(QStringLiteral("Name.flv"))));
    if (saved) {
        QCOMPARE(caption, QStringLiteral("Downloading: Name.ts ..."));
        const QString size = QString::fromStdString(KBytesText(segments.join().size()));
        QCOMPARE(received, size + QStringLiteral(" of ") + size + QStringLiteral(" received"));
    }
}

void tst_SingleDownload::failuresAreReportedAndSaveNothing_data()
{
    QTest::addColumn<int>("status");
    // The number of body bytes sent before the connection is reset. With 0 the status line still
    // says 200, so the loss itself has to be reported; the rows with an error status use -1 and
    // fail by their status alone.
    QTest::addColumn<int>("resetAfter");
    QTest::addColumn<QString>("reason");
    QTest::newRow("404") << 404 << -1 << QStringLiteral("HTTP 404 Not Found");
    QTest::newRow("403") << 403 << -1 << QStringLiteral("HTTP 403 Forbidden");
    QTest::newRow("connection lost before the body") << 200 << 0 << QStringLiteral("Connection lost");
}

void tst_SingleDownload::failuresAreReportedAndSaveNothing()
{
    QFETCH(int, status);
    QFETCH(int, resetAfter);
    QFETCH(QString, reason);
    FixtureResponse failing = FixtureResponse::Generated(5000);
    failing.status = status;
    failing.resetAfter = resetAfter;
    m_harness->server.route("media.example/low.flv", failing);

    RunWindow({PageUrl});

    // Comparing the whole list also proves that a failure is told once and that nothing else is
    // asked.
    QCOMPARE(m_harness->prompts.Texts(), QStringList{reason});
    QCOMPARE(m_harness->prompts.shown.front().icon, PromptService::Icon::Error);
    QCOMPARE(m_harness->prompts.shown.front().caption, QStringLiteral("Quillmark"));
    QVERIFY(!QFile::exists(Target(QStringLiteral("Name.flv"))));
}

void tst_SingleDownload::endIsAnnouncedWithItsOutcome_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<std::string>("reason");
    QTest::newRow("saved") << 200 << int(TransferResult::Outcome::Finished) << std::string();
    QTest::newRow("failed") << 404 << int(TransferResult::Outcome::Failed) << std::string("HTTP 404 Not Found");
}

void tst_SingleDownload::endIsAnnouncedWithItsOutcome()
{
    QFETCH(int, status);
    QFETCH(int, outcome);
    QFETCH(std::string, reason);
    FixtureResponse media = FixtureResponse::Generated(5000);
    media.status = status;
    m_harness->server.route("media.example/low.flv", media);
    // downloadEnded carries the file name, the result and a text that is the recorded length for a
    // live stream. Exactly one signal is expected, and the name is given for a failed download
    // too.
    QSignalSpy ended(&m_harness->session, &DownloadSession::downloadEnded);

    RunWindow({PageUrl});

    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().at(0).value<std::string>(), std::string("Name.flv"));
    const auto result = ended.first().at(1).value<TransferResult>();
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(result.reason, reason);
}

// A live playlist that ends once its last segment has been asked for: the panel shows
// the recording, and its end tells the length recorded.
void tst_SingleDownload::recordingIsShownAndAnnouncedAsOne()
{
    m_harness->server.route(PageKey, FixtureResponse::Literal(WatchPage("http:\\/\\/media.example\\/live\\/index.m3u8")));
    MpegTsWriter writer;
    // There is no #EXT-X-ENDLIST yet, which is what makes this playlist a live one that the client
    // has to load again.
    QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
    for (int i = 0; i < 3; ++i) {
        m_harness->server.route("media.example/live/s" + QByteArray::number(i) + ".ts", FixtureResponse::Literal(writer.Segment(3)));
        playlist += "#EXTINF:4,\ns" + QByteArray::number(i) + ".ts\n";
    }
    m_harness->server.route("media.example/live/index.m3u8", FixtureResponse::Literal(playlist));
    // The list is closed only when the third segment is requested, so the recording sees a live
    // playlist first and the end marker on a later load. The handler keeps its own copy of the
    // text.
    connect(&m_harness->server, &FixtureServer::requestReceived, this, [this, playlist](const RecordedRequest &request) {
        if (request.path == "/live/s2.ts")
            m_harness->server.route("media.example/live/index.m3u8", FixtureResponse::Literal(playlist + "#EXT-X-ENDLIST\n"));
    });
    QSignalSpy ended(&m_harness->session, &DownloadSession::downloadEnded);
    QStringList shown;

    RunWindow({PageUrl}, [&](TfrmDownload &download) {
        connect(&download, &QDialog::finished, &download, [&] {
            // A dialog is already hidden when it emits finished, so isVisible() would be false for
            // every label. isVisibleTo asks whether Label3 would show if the window did, and an
            // empty text here means that it is hidden.
            shown = {download.Label2->text(), download.lReceiveData->text(), download.Label3->isVisibleTo(&download) ? u"remaining"_s : QString()};
        });
    });

    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().at(1).value<TransferResult>().outcome, TransferResult::Outcome::Finished);
    // Three segments of 4 seconds each, as the #EXTINF lines declare, make 12 seconds.
    QCOMPARE(ended.first().at(2).value<std::string>(), std::string("00:00:12"));
    const QString size = QString::fromStdString(KBytesText(QFileInfo(Target(u"Name.ts"_s)).size()));
    QCOMPARE(shown, (QStringList{u"Recorded: "_s, u"Recording 00:00:12, "_s + size, QString()}));
}

void tst_SingleDownload::refusedConnectionIsReported()
{
    // Straight to the media host, which refuses: the page comes from the fixture directly.
    m_harness->engine.SetProxySource([] { return ProxySettings{}; });
    const QByteArray media = "http:\\/\\/127.0.0.1:" + QByteArray::number(ClosedLoopbackPort()) + "\\/clip.flv";
    // The request now goes to the fixture's own origin, so the key starts with the loopback host
    // and youtube.com becomes part of the path.
    m_harness->server.route("127.0.0.1/youtube.com/watch?v=abc", FixtureResponse::Literal(WatchPage(media)));

    RunWindow({m_harness->server.origin().toStdString() + "/youtube.com/watch?v=abc"});

    QCOMPARE(m_harness->prompts.Texts(), QStringList{QStringLiteral("Connection refused")});
    QVERIFY(!QFile::exists(Target(QStringLiteral("Name.flv"))));
}

void tst_SingleDownload::stallIsTriedAgain()
{
    FixtureResponse stalled = FixtureResponse::Generated(MediaSize);
    stalled.stallAfter = 100000;
    m_harness->server.route("media.example/low.flv", stalled);
    // The server comes back for the second try.
    connect(&m_harness->server, &FixtureServer::requestReceived, this, [this] {
        // Works because a request is already counted when this signal arrives and is not answered
        // until the handler returns. The new route therefore serves the third request itself, not
        // only later ones.
        if (m_harness->server.requests().size() == 3) // the page, the stalled try, this one
            m_harness->server.route("media.example/low.flv", FixtureResponse::Generated(MediaSize));
    });
    // One second without data counts as a stall, which leaves ample time for the second try within
    // the 20 second bound.
    m_harness->session.SetStallSeconds(1);

    RunWindow({PageUrl});

    QVERIFY(m_harness->prompts.shown.isEmpty());
    QCOMPARE(FileBytes(Target(QStringLiteral("Name.flv"))), FixtureServer::PatternBytes(0, MediaSize));
    QVERIFY(!QFile::exists(Target(QStringLiteral("Name.flv.part"))));
    // Exactly one retry: the page, the stalled try and the one that succeeded. The pattern check
    // from byte 0 also shows that the two tries left no gap or repeated part in the file.
    QCOMPARE(m_harness->server.requests().size(), std::size_t(3));
}

void tst_SingleDownload::stopKeepsThePartialFileSilently()
{
    FixtureResponse stalled = FixtureResponse::Generated(MediaSize);
    stalled.stallAfter = 200000;
    m_harness->server.route("media.example/low.flv", stalled);

    DownloadSession &session = m_harness->session;
    const BatchListModel &batchList = m_harness->Window().BatchList();
    // Stays -1 if the handler never reaches the stall, so the later comparison with 0 also proves
    // that the count was taken.
    int listed = -1;
    const int result = RunWindow({PageUrl}, [&](TfrmDownload &download) {
        // Stop as soon as the data stand still at the stall.
        connect(&session, &DownloadSession::rowProgressed, &download, [&](RowId id) {
            // The server sends 200,000 bytes and then nothing, so this count marks the stall. A
            // row no longer known is read as an empty DownloadRow and does not match.
            if (session.Row(id).value_or(DownloadRow{}).received == 200000) {
                listed = batchList.rowCount();
                download.suiButton1->click();
            }
        });
    });

    QCOMPARE(result, TfrmDownload::mrAbort);
    QCOMPARE(listed, 0); // the job's row is never one of the batch list
    QVERIFY(m_harness->prompts.shown.isEmpty());
    // Stopping leaves the bytes received under the .part name, and the final name is not used for
    // an incomplete file.
    QCOMPARE(FileBytes(Target(QStringLiteral("Name.flv.part"))), FixtureServer::PatternBytes(0, 200000));
    QVERIFY(!QFile::exists(Target(QStringLiteral("Name.flv"))));
    // The server may notice the closed connection a little after the window has ended, so the
    // count is polled instead of read once.
    QTRY_COMPARE_WITH_TIMEOUT(m_harness->server.openConnections(), 0, Bound);
}

void tst_SingleDownload::redirectsFollowedUpToFive()
{
    // low.flv -> r1 -> r2 -> r3 -> r4 -> media: five redirects; r0 adds a sixth.
    m_harness->server.redirect("media.example/low.flv", "http://media.example/r1");
    // hop runs from 1 to 3 and links r1 to r2, r2 to r3 and r3 to r4. The last redirect stands
    // apart because it also changes the host.
    for (int hop = 1; hop < 4; ++hop)
        m_harness->server.redirect("media.example/r" + QByteArray::number(hop),
                                   "http://media.example/r" + QByteArray::number(hop + 1));
    m_harness->server.redirect("media.example/r4", "http://other.example/media");
    m_harness->server.route("other.example/media", FixtureResponse::Generated(4096));

    RunWindow({PageUrl});
    QCOMPARE(FileBytes(Target(QStringLiteral("Name.flv"))), FixtureServer::PatternBytes(0, 4096));

    // Without this the second run would find the first one's file and ask about overwriting, and
    // the final check that no file exists would fail.
    QVERIFY(QFile::remove(Target(QStringLiteral("Name.flv"))));
    m_harness->server.route(PageKey, FixtureResponse::Literal(WatchPage("http:\\/\\/media.example\\/r0")));
    m_harness->server.redirect("media.example/r0", "http://media.example/low.flv");
    RunWindow({PageUrl});
    // The list covers both runs, so it also shows that five redirects passed without a message.
    QCOMPARE(m_harness->prompts.Texts(), QStringList{QStringLiteral("Too many redirects")});
    QVERIFY(!QFile::exists(Target(QStringLiteral("Name.flv"))));
}

void tst_SingleDownload::missingContentLengthShowsNoPercentage()
{
    FixtureResponse unsized = FixtureResponse::Generated(300000);
    unsized.length = FixtureResponse::Length::Missing;
    m_harness->server.route("media.example/low.flv", unsized);

    bool busyBar = false;
    // A starting value other than empty, so the final comparison proves that the label was read
    // and was blank.
    QString remaining = QStringLiteral("unset");
    RunWindow({PageUrl}, [&](TfrmDownload &download) {
        connect(&download, &QDialog::finished, &download, [&] {
            // As with Qt's own progress bar, a maximum of 0 stands for a busy bar with no known
            // total.
            busyBar = download.suiProgressBar1->maximum() == 0;
            remaining = download.lEstimateTime->text();
        });
    });

    QVERIFY(m_harness->prompts.shown.isEmpty());
    QCOMPARE(FileBytes(Target(QStringLiteral("Name.flv"))), FixtureServer::PatternBytes(0, 300000));
    QVERIFY(busyBar);
    QCOMPARE(remaining, QString());
}

void tst_SingleDownload::pageWithoutAddressIsReported()
{
    // The unavailable page ends both attempts without an address.
    m_harness->server.route(PageKey, FixtureResponse::Literal("<html>This functionality is not available right now.</html>"));

    const int result = RunWindow({PageUrl});

    // The window ends itself with mrAbort; had the watchdog closed it, the result would be -1.
    // Both attempts together lead to a single message.
    QCOMPARE(result, TfrmDownload::mrAbort);
    QCOMPARE(m_harness->prompts.Texts(), QStringList{QStringLiteral("Unable get html from ") + QString::fromStdString(PageUrl)});
}

void tst_SingleDownload::cacheLinkModeAsksTheServerForYouTube()
{
    QTcpServer cacheServer;
    // No port is given, so the system picks a free one; it is passed to the session below through
    // serverPort().
    QVERIFY(cacheServer.listen(QHostAddress::LocalHost));
    QByteArray request;
    connect(&cacheServer, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *socket = cacheServer.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [&request, socket] {
            request += socket->readAll();
            // TCP may deliver the request in pieces, so they are collected until the blank line
            // that ends the headers, and only then answered.
            if (request.endsWith("\r\n\r\n")) {
                socket->write("HTTP/1.0 303 See Other\r\nLocation: http://cache.example/v.flv\r\n\r\n");
                socket->disconnectFromHost();
            }
        });
    });
    TfrmMain &window = m_harness->Window();
    // Switches to the mode that finds an address instead of saving a file. The result appears in
    // eOutputFolder, replacing the folder that init wrote there.
    window.suiRadioButton2->click();

    TGetDownloadUrlThread::Server local;
    local.Host = "127.0.0.1";
    local.Port = cacheServer.serverPort();
    m_harness->session.SetCacheServer(local);
    RunWindow({PageUrl});

    QCOMPARE(window.eOutputFolder->text(), QStringLiteral("http://cache.example/v.flv"));
    // Compared byte for byte, including the three spaces before HTTP/1.0. The video_id is the
    // v=abc of the page address.
    QCOMPARE(request, QByteArray("GET /get_video?asv=&video_id=abc   HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n"));
}

void tst_SingleDownload::cacheLinkModeReportsOtherSitesDirectly()
{
    m_harness->server.route("www.metacafe.com/watch/1/clip/",
                            FixtureResponse::Literal("<html><title>Clip - Video</title>x%2520My%2520Clip.flv</html>"));
    TfrmMain &window = m_harness->Window();
    window.suiRadioButton2->click();

    RunWindow({"http://www.metacafe.com/watch/1/clip/"});

    QCOMPARE(window.eOutputFolder->text(),
             QStringLiteral("http://akvideos.metacafe.com/ItemFiles/%5BFrom%20www.metacafe.com%5D%20Clip.flv"));
    // The page is the only request, so the address is worked out from its text and the media
    // itself is not fetched.
    QCOMPARE(m_harness->server.requests().size(), std::size_t{1});
}

QTEST_MAIN(tst_SingleDownload)
#include "tst_SingleDownload.moc"
