/*
 * Drives a ResolutionRun over lists of page addresses and checks what it dispatches, how often it
 * asks the server, and which signal ends it. Requests go from one of two browsers through a shared
 * engine to a local fixture server, which answers by host and path. MakeRun records the dispatched
 * actions in m_dispatched, and the tests start the run, wait for a closing signal and compare.
 * Timers tick in real time, but the polling window is measured on a hand-moved clock, so a test
 * that leaves the clock alone also proves that no window had to run out.
 */
#include "net/CurlBrowser.h"
#include "net/HttpEngine.h"
#include "net/ResolutionRun.h"
#include "support/FixtureServer.h"
#include "support/ManualClock.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Routes are keyed by host and path without a scheme, while the run gets the full address, so
// WatchKey and WatchUrl must change together.
const QByteArray WatchKey = "www.youtube.com/watch?v=abc";
const std::string WatchUrl = "http://www.youtube.com/watch?v=abc";

// Builds a watch page whose address is written with escaped slashes, as in a script. With complete
// set it also carries the IS_HD_AVAILABLE line; without that line the run keeps polling until its
// window ends, even though the address is already there.
QByteArray YouTubePage(const QByteArray &title, bool complete)
{
    return "<html><head><title>YouTube - " + title + "</title></head><body>\n"
           "<script>img.src = 'http:\\/\\/media.example\\/get_video?id=abc&x=generate_204';</script>\n" +
           (complete ? QByteArray("var IS_HD_AVAILABLE = false;\n") : QByteArray()) + "</body></html>";
}

// A navigation that fails without any page: the answer head, then a reset.
FixtureResponse BrokenPage()
{
    FixtureResponse response;
    response.body = QByteArray(100, 'x');
    // Since the head does arrive, this counts as a failed snapshot and moves the run to the other
    // browser. A reset before the head, as in pageWithoutAnswerEndsItsAttemptsAtOnce, leaves the
    // browser as it is.
    response.resetAfter = 0;
    return response;
}

// Holds copies of what a DispatchAction reported, because the signal passes it by reference and
// the tests compare only after the run has ended. MakeRun fills it by position, so the order of
// the fields matters there.
struct Dispatched
{
    std::string pageUrl;
    ResultSlots result;
    DispatchAction::Kind kind;
    std::string failure;
    PageFacts facts;
};

} // namespace

// Lets a FixtureResponse travel through QVariant, which addColumn and QFETCH need for the page
// column.
Q_DECLARE_METATYPE(FixtureResponse)

class tst_ResolutionRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pageCompletingInItsLastPieceIsResolved();
    void unavailablePageIsTriedOnceMore();
    void pageWithoutAnswerEndsItsAttemptsAtOnce();
    void pageWithoutVideoIsReportedAfterItsAttempts_data();
    void pageWithoutVideoIsReportedAfterItsAttempts();
    void pollingWindowEndsAttemptWithAddressFoundEarlier();
    void passAtExactlyTheLimitStillSnapshots();
    void pageThatStopsGrowingIsNotPassedAgain();
    void snapshotFailureSwitchesBrowserForGood();
    void secondSnapshotFailureRequestsClose();
    void stopDuringReadinessWaitEndsTheRun();
    void ageGateEndsTheRun();
    void pagesAreDispatchedInOrderSkippingUnsupported();
    void pagesOfOtherSitesTakeTheGenericRoad();
    void pageOfOtherSiteIsPassedAgainWhenItsLoadEnds();

private:
    // quality, when given, is asked once per pass of the YouTube rules.
    std::unique_ptr<ResolutionRun> MakeRun(std::vector<std::string> urls, std::function<TVideoQuality()> quality = {});
    int RequestsFor(const QByteArray &path) const;
    // The first request for the page gets its route as set; later ones get this answer.
    void RouteSecondRequest(const QByteArray &path, const FixtureResponse &response);

    // Declared in order of dependence: the engine takes its proxy source from the server, and both
    // browsers are built on the engine. Both init and cleanup follow this order, one forwards and
    // the other backwards.
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<HttpEngine> m_engine;
    std::unique_ptr<CurlBrowser> m_first;
    std::unique_ptr<CurlBrowser> m_second;
    // Read by the run for its polling window. It moves only when a test adds to it, so a window
    // can be ended at an exact millisecond.
    ManualClock m_clock;
    // Filled in the order of the signals, so index 0 is the first page that was dispatched, not
    // necessarily the first address of the list.
    std::vector<Dispatched> m_dispatched;
};

// Qt Test uses one object for all test functions and calls this before each of them and each data
// row. The clock and the dispatched list are plain members that outlive a test, so they have to be
// set back by hand.
void tst_ResolutionRun::init()
{
    m_server = std::make_unique<FixtureServer>();
    m_engine = std::make_unique<HttpEngine>(std::string());
    m_first = std::make_unique<CurlBrowser>(*m_engine);
    m_second = std::make_unique<CurlBrowser>(*m_engine);
    m_engine->SetProxySource(m_server->proxySource());
    m_clock.now = 1000;
    m_dispatched.clear();
}

// The browsers go before the engine they were given by reference, and the engine before the server
// it talks to. The run is a local of its test and is already gone by now.
void tst_ResolutionRun::cleanup()
{
    m_first.reset();
    m_second.reset();
    m_engine.reset();
    m_server.reset();
}

std::unique_ptr<ResolutionRun> tst_ResolutionRun::MakeRun(std::vector<std::string> urls, std::function<TVideoQuality()> quality)
{
    // Batch mode: no page's result ends the run.
    ResolutionRun::Routing routing{TDownloadMode::Batch, true,
                                   quality ? std::move(quality) : std::function<TVideoQuality()>([] { return vqNormal; })};
    auto run = std::make_unique<ResolutionRun>(std::move(urls), *m_first, *m_second, m_clock, std::move(routing));
    // Connected before the caller can call Start, so no dispatch is missed. Tests that must see
    // nothing dispatched depend on this too.
    connect(run.get(), &ResolutionRun::pageDispatched, this,
            [this](const DispatchAction &action) {
                m_dispatched.push_back({action.pageUrl, action.result, action.kind, action.failure, action.facts});
            });
    return run;
}

// Counts the requests the server has recorded for a path with its query, such as "/watch?v=abc".
// The host is not compared, so equal paths on two hosts would be added together.
int tst_ResolutionRun::RequestsFor(const QByteArray &path) const
{
    int count = 0;
    for (const RecordedRequest &request : m_server->requests())
        count += request.path == path ? 1 : 0;
    return count;
}

void tst_ResolutionRun::RouteSecondRequest(const QByteArray &path, const FixtureResponse &response)
{
    // Works because the request is already recorded when the signal comes and its route is looked
    // up afterwards: the count is 2 while the second request is being handled, and that same
    // request gets the new answer. The connection ends with the server, which init replaces.
    connect(m_server.get(), &FixtureServer::requestReceived, this, [this, path, response](const RecordedRequest &request) {
        if (request.path == path && RequestsFor(path) == 2)
            m_server->route(request.host + request.path, response);
    });
}

// The completeness line lies in the last piece, so passes over the earlier pieces must not settle
// the page.
void tst_ResolutionRun::pageCompletingInItsLastPieceIsResolved()
{
    FixtureResponse response = FixtureResponse::Literal(YouTubePage("My Clip!", true));
    const qint64 size = response.body.size();
    // The last piece takes what the division leaves over. This page has 188 bytes, which makes
    // pieces of 62, 62 and 64; the address spans bytes 78 to 132 and so is cut at 124, and the
    // completeness line starts at 145.
    response.pieces = {{size / 3, 50}, {size / 3, 100}, {size - 2 * (size / 3), 100}};
    m_server->route(WatchKey, response);

    auto run = MakeRun({WatchUrl});
    QSignalSpy completed(run.get(), &ResolutionRun::listCompleted);
    run->Start();
    QVERIFY(completed.wait(10000));

    QCOMPARE(m_dispatched.size(), 1u);
    // The escaped slashes are undone and generate_204 has become videoplayback.
    QCOMPARE(m_dispatched[0].result.DownloadUrl, "http://media.example/get_video?id=abc&x=videoplayback");
    // The expected name is the title without the site prefix and without its last character: "My
    // Clip!" gives "My Clip.flv", and further down "Second" gives "Secon.flv".
    QCOMPARE(m_dispatched[0].result.FileName, "My Clip.flv");
    QCOMPARE(RequestsFor("/watch?v=abc"), 1);
}

// The notice ends the first attempt by itself. The clock stands still, so the second request
// cannot come from a polling window that ran out.
void tst_ResolutionRun::unavailablePageIsTriedOnceMore()
{
    m_server->route(WatchKey, FixtureResponse::Literal("<html>This functionality is not available right now.</html>"));
    RouteSecondRequest("/watch?v=abc", FixtureResponse::Literal(YouTubePage("Second", true)));

    auto run = MakeRun({WatchUrl});
    QSignalSpy completed(run.get(), &ResolutionRun::listCompleted);
    run->Start();
    QVERIFY(completed.wait(10000));

    QCOMPARE(RequestsFor("/watch?v=abc"), 2);
    QCOMPARE(m_dispatched.size(), 1u);
    QCOMPARE(m_dispatched[0].result.FileName, "Secon.flv");
    QVERIFY(!m_dispatched[0].result.DownloadUrl.empty());
}

void tst_ResolutionRun::pageWithoutAnswerEndsItsAttemptsAtOnce()
{
    FixtureResponse dead;
    // Not even a head arrives, so there is no page to poll. The attempt fails with the
    // connection's own reason instead of the one for a page without video.
    dead.resetBeforeHead = true;
    m_server->route(WatchKey, dead);
    const std::string next = "http://www.youtube.com/watch?v=def";
    m_server->route("www.youtube.com/watch?v=def", FixtureResponse::Literal(YouTubePage("Next", true)));

    auto run = MakeRun({WatchUrl, next});
    QSignalSpy completed(run.get(), &ResolutionRun::listCompleted);
    run->Start();
    QVERIFY(completed.wait(10000)); // the clock never moved: no polling window was waited out

    QCOMPARE(RequestsFor("/watch?v=abc"), 2); // both attempts, each on the first browser
    QCOMPARE(m_dispatched.size(), 2u);
    QCOMPARE(m_dispatched[0].kind, DispatchAction::Kind::PageFailed);
    QCOMPARE(m_dispatched[0].failure, "Connection lost");
    // A page that failed both attempts is reported and the list goes on, so the failure must not
    // keep the next address from being queued.
    QCOMPARE(m_dispatched[1].kind, DispatchAction::Kind::QueueItem);
    QCOMPARE(&run->ActiveBrowser(), m_first.get());
}

void tst_ResolutionRun::pageWithoutVideoIsReportedAfterItsAttempts_data()
{
    QTest::addColumn<FixtureResponse>("page");
    FixtureResponse notFound = FixtureResponse::Literal("<html>no such video</html>");
    notFound.status = 404;
    QTest::newRow("404 page") << notFound;
    // The length is given because the literal would otherwise end at its zero byte: six characters
    // and the zero make 7. A complete page with an address follows, yet the expected result is a
    // page without video, so text behind the zero must not be found.
    QTest::newRow("zero byte early") << FixtureResponse::Literal(QByteArray("<html>\0", 7) + YouTubePage("Cut", true));
}

// Pages that load but hold no address use up a whole polling window per attempt, so the clock has
// to be moved once for each of the two.
void tst_ResolutionRun::pageWithoutVideoIsReportedAfterItsAttempts()
{
    QFETCH(FixtureResponse, page);
    m_server->route(WatchKey, page);

    auto run = MakeRun({WatchUrl});
    QSignalSpy completed(run.get(), &ResolutionRun::listCompleted);
    run->Start();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        // The request count is awaited before the ready state, because Complete could still belong
        // to the previous attempt's load.
        QTRY_COMPARE_WITH_TIMEOUT(RequestsFor("/watch?v=abc"), attempt, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_first->ReadyState() == ReadyState::Complete, 10000);
        // One millisecond past the limit, since a window that has lasted exactly the limit is
        // still open.
        m_clock.now += ResolutionRun::PollLimitMs + 1;
    }
    QVERIFY(completed.wait(10000));

    QCOMPARE(m_dispatched.size(), 1u);
    QCOMPARE(m_dispatched[0].kind, DispatchAction::Kind::PageFailed);
    QCOMPARE(m_dispatched[0].failure, "No video found on the page");
}

void tst_ResolutionRun::pollingWindowEndsAttemptWithAddressFoundEarlier()
{
    m_server->route(WatchKey, FixtureResponse::Literal(YouTubePage("Never complete", false)));

    auto run = MakeRun({WatchUrl});
    QSignalSpy completed(run.get(), &ResolutionRun::listCompleted);
    run->Start();
    QTRY_VERIFY_WITH_TIMEOUT(m_first->ReadyState() == ReadyState::Complete, 10000);
    // Real time for several timer ticks while the clock stands still, so an early dispatch would
    // have had its chance to show.
    QTest::qWait(3 * ResolutionRun::PollIntervalMs);
    QVERIFY(m_dispatched.empty()); // no completeness marker: the run keeps polling

    m_clock.now += ResolutionRun::PollLimitMs + 1;
    QVERIFY(completed.wait(10000));
    QCOMPARE(m_dispatched.size(), 1u);
    QVERIFY(!m_dispatched[0].result.DownloadUrl.empty());
    QCOMPARE(RequestsFor("/watch?v=abc"), 1); // the address was found: no second attempt
}

void tst_ResolutionRun::passAtExactlyTheLimitStillSnapshots()
{
    // The address arrives only in the last piece, when exactly the limit has passed.
    FixtureResponse response = FixtureResponse::Literal(YouTubePage("Late", false));
    const qint64 split = response.body.indexOf("img.src");
    // Cuts the page just before the address. The first piece makes the browser Interactive with
    // nothing to find in it, and the delay of the second leaves time to move the clock in between.
    response.pieces = {{split, 0}, {response.body.size() - split, 600}};
    m_server->route(WatchKey, response);

    auto run = MakeRun({WatchUrl});
    QSignalSpy completed(run.get(), &ResolutionRun::listCompleted);
    run->Start();
    QTRY_VERIFY_WITH_TIMEOUT(m_first->ReadyState() >= ReadyState::Interactive, 10000);
    // The clock stood at 1000 until here, so a window opened then has now lasted exactly
    // PollLimitMs. That must still count as inside the window, and only the extra millisecond
    // further down ends it.
    m_clock.now += ResolutionRun::PollLimitMs;
    QTRY_VERIFY_WITH_TIMEOUT(m_first->ReadyState() == ReadyState::Complete, 10000);
    QTest::qWait(3 * ResolutionRun::PollIntervalMs);
    QVERIFY(m_dispatched.empty());

    m_clock.now += 1;
    QVERIFY(completed.wait(10000));
    QCOMPARE(m_dispatched.size(), 1u);
    QVERIFY(!m_dispatched[0].result.DownloadUrl.empty());
    // A single request shows that the late address was found, because a page without one would
    // have been asked for again.
    QCOMPARE(RequestsFor("/watch?v=abc"), 1);
}

// A loaded page that never completes: the timer keeps the polling window's count, but the
// rules do not run again over text they have seen.
void tst_ResolutionRun::pageThatStopsGrowingIsNotPassedAgain()
{
    m_server->route(WatchKey, FixtureResponse::Literal(YouTubePage("Never complete", false)));
    int passes = 0;
    // The quality callback serves as a pass counter. The counter is declared before the run, so it
    // outlives the callback that refers to it.
    auto run = MakeRun({WatchUrl}, [&passes] {
        ++passes;
        return vqNormal;
    });
    QSignalSpy completed(run.get(), &ResolutionRun::listCompleted);
    run->Start();
    QTRY_VERIFY_WITH_TIMEOUT(m_first->ReadyState() == ReadyState::Complete, 10000);
    // Lets the passes still due after the load has ended take place, so the number kept next is a
    // settled one.
    QTest::qWait(3 * ResolutionRun::PollIntervalMs);
    const int passesOverTheWholePage = passes;
    QVERIFY(passesOverTheWholePage >= 1);

    // Many more ticks over unchanged text. The count must stand still even though the timer goes
    // on watching the window.
    QTest::qWait(10 * ResolutionRun::PollIntervalMs);
    QCOMPARE(passes, passesOverTheWholePage);

    m_clock.now += ResolutionRun::PollLimitMs + 1; // the window still ends on time
    QVERIFY(completed.wait(10000));
    QCOMPARE(m_dispatched.size(), 1u);
}

// The first browser's snapshot fails, and the second attempt finds the page in the other browser.
// The next address must then start there too, rather than go back to the first.
void tst_ResolutionRun::snapshotFailureSwitchesBrowserForGood()
{
    const QByteArray secondKey = "www.youtube.com/watch?v=def";
    m_server->route(WatchKey, BrokenPage());
    m_server->route(secondKey, FixtureResponse::Literal(YouTubePage("Other", true)));
    RouteSecondRequest("/watch?v=abc", FixtureResponse::Literal(YouTubePage("Fine", true)));

    auto run = MakeRun({WatchUrl, "http://www.youtube.com/watch?v=def"});
    QSignalSpy completed(run.get(), &ResolutionRun::listCompleted);
    run->Start();
    QVERIFY(completed.wait(10000));

    QCOMPARE(RequestsFor("/watch?v=abc"), 2);
    QCOMPARE(m_dispatched.size(), 2u);
    QCOMPARE(m_dispatched[0].result.FileName, "Fin.flv");
    QCOMPARE(m_dispatched[1].result.FileName, "Othe.flv");
    QCOMPARE(&run->ActiveBrowser(), static_cast<Browser *>(m_second.get()));
}

// Once both browsers have failed, the run stops and asks to be closed instead of reporting the
// page or completing the list.
void tst_ResolutionRun::secondSnapshotFailureRequestsClose()
{
    m_server->route(WatchKey, BrokenPage());

    // The same address stands twice, so the count tells the entries apart: 2 requests are one per
    // browser for the first entry, and a third would mean the run had gone on to the second.
    auto run = MakeRun({WatchUrl, WatchUrl});
    QSignalSpy close(run.get(), &ResolutionRun::closeRequested);
    QSignalSpy completed(run.get(), &ResolutionRun::listCompleted);
    run->Start();
    QVERIFY(close.wait(10000));

    QCOMPARE(RequestsFor("/watch?v=abc"), 2);
    QVERIFY(m_dispatched.empty());
    QVERIFY(!run->IsRunning());
    QTest::qWait(3 * ResolutionRun::PollIntervalMs);
    QCOMPARE(completed.count(), 0);
}

void tst_ResolutionRun::stopDuringReadinessWaitEndsTheRun()
{
    FixtureResponse silent = FixtureResponse::Literal(YouTubePage("Slow", true));
    // Holds back the head long enough for the browser to be still Loading when the run is stopped.
    silent.headerDelayMs = 5000;
    m_server->route(WatchKey, silent);

    auto run = MakeRun({WatchUrl, "http://www.youtube.com/watch?v=def"});
    QSignalSpy completed(run.get(), &ResolutionRun::listCompleted);
    QSignalSpy requested(m_server.get(), &FixtureServer::requestReceived);
    run->Start();
    // Waiting for the request makes sure that Abort meets a load under way and not a run that has
    // yet to begin.
    QVERIFY(requested.wait(10000));
    QCOMPARE(m_first->ReadyState(), ReadyState::Loading);

    run->Abort();
    QVERIFY(!run->IsRunning());
    // Gives a leftover timer the chance to fire. An aborted run must neither dispatch, nor
    // complete its list, nor ask for the next address.
    QTest::qWait(3 * ResolutionRun::PollIntervalMs);
    QVERIFY(m_dispatched.empty());
    QCOMPARE(completed.count(), 0);
    QCOMPARE(RequestsFor("/watch?v=def"), 0);
}

// Unlike a page without video, this one is neither tried again nor reported as failed: the whole
// list ends with its own signal, and the second address is never requested.
void tst_ResolutionRun::ageGateEndsTheRun()
{
    m_server->route(WatchKey, FixtureResponse::Literal("<html>Please confirm BIRTH DATE to continue</html>"));

    auto run = MakeRun({WatchUrl, "http://www.youtube.com/watch?v=def"});
    QSignalSpy ageGate(run.get(), &ResolutionRun::ageGateReached);
    run->Start();
    QVERIFY(ageGate.wait(10000));
    QVERIFY(!run->IsRunning());
    QVERIFY(m_dispatched.empty());
    QCOMPARE(RequestsFor("/watch?v=def"), 0);
}

void tst_ResolutionRun::pagesAreDispatchedInOrderSkippingUnsupported()
{
    m_server->route("www.youtube.com/watch?v=one", FixtureResponse::Literal(YouTubePage("One!", true)));
    m_server->route("www.youtube.com/watch?v=three", FixtureResponse::Literal(YouTubePage("Three!", true)));

    auto run = MakeRun({"http://www.youtube.com/watch?v=one", "http://www.youtube.com/user/someone",
                        "http://www.youtube.com/watch?v=three"});
    QSignalSpy shown(run.get(), &ResolutionRun::addressShown);
    QSignalSpy completed(run.get(), &ResolutionRun::listCompleted);
    run->Start();
    QVERIFY(completed.wait(10000));

    // The user page is shown like the others but not dispatched, which is why three addresses lead
    // to two results.
    QCOMPARE(shown.count(), 3);
    QCOMPARE(m_dispatched.size(), 2u);
    QCOMPARE(m_dispatched[0].result.FileName, "One.flv");
    QCOMPARE(m_dispatched[1].result.FileName, "Three.flv");
}

void tst_ResolutionRun::pagesOfOtherSitesTakeTheGenericRoad()
{
    // A page that moved: its relative video address resolves against where it went.
    m_server->redirect("pages.example/old", "http://pages.example/new/item.html");
    m_server->route("pages.example/new/item.html",
                    FixtureResponse::Literal("<html><head><title>Moved &amp; found</title>"
                                             "<meta property=\"og:video\" content=\"clip.webm\"></head></html>"));
    // An address whose answer is the media file itself: far more than a page may hold.
    FixtureResponse media = FixtureResponse::Generated(200 * 1024 * 1024);
    media.headers = {{"Content-Type", "video/mp4"}, {"Content-Disposition", "attachment; filename=\"Talk.mp4\""}};
    m_server->route("files.example/get?id=7", media);
    m_server->route("pages.example/empty", FixtureResponse::Literal("<html><body>No video here</body></html>"));

    // Five addresses give four results. The text that is not an address is passed over, so from
    // there on the indexes are one lower than the places in this list.
    auto run = MakeRun({"http://files.example/a/Sea%20waves.OGV", "http://pages.example/old", "not an address",
                        "http://files.example/get?id=7", "http://pages.example/empty"});
    QSignalSpy completed(run.get(), &ResolutionRun::listCompleted);
    run->Start();
    QVERIFY(completed.wait(10000));

    QCOMPARE(m_dispatched.size(), 4u);
    QCOMPARE(m_dispatched[0].result.DownloadUrl, "http://files.example/a/Sea%20waves.OGV");
    // A direct link is named after the last part of its path, with %20 decoded and the case of the
    // extension kept.
    QCOMPARE(m_dispatched[0].result.FileName, "Sea waves.OGV");
    QCOMPARE(m_dispatched[1].result.DownloadUrl, "http://pages.example/new/clip.webm");
    // The name joins the decoded title, where &amp; has become &, with the extension of the video
    // address.
    QCOMPARE(m_dispatched[1].result.FileName, "Moved & found.webm");
    // What the page says of its video goes with it; a link or an answer that is the file says nothing.
    QCOMPARE(m_dispatched[1].facts.title, "Moved & found");
    QCOMPARE(m_dispatched[1].facts.pageUrl, "http://pages.example/new/item.html");
    QCOMPARE(m_dispatched[0].facts.pageUrl, "");
    QCOMPARE(m_dispatched[2].facts.pageUrl, "");
    QCOMPARE(m_dispatched[2].result.DownloadUrl, "http://files.example/get?id=7");
    // The path "get" says nothing useful, so the name comes from the Content-Disposition header.
    QCOMPARE(m_dispatched[2].result.FileName, "Talk.mp4");
    QCOMPARE(m_dispatched[3].result.DownloadUrl, "");
    QCOMPARE(m_dispatched[3].failure, "No video found on http://pages.example/empty");
    QCOMPARE(RequestsFor("/a/Sea%20waves.OGV"), 0); // a direct link needs no page
    QCOMPARE(RequestsFor("/get?id=7"), 1);
    QCOMPARE(RequestsFor("/empty"), 2); // a page without video is tried twice, like any page
}

// The whole page arrives, its load ends only later: the generic rules take an Open Graph
// address only from a page whose load has ended, so that end alone earns another pass.
void tst_ResolutionRun::pageOfOtherSiteIsPassedAgainWhenItsLoadEnds()
{
    FixtureResponse page = FixtureResponse::Literal(
        "<html><head><title>Late end</title><meta property=\"og:video\" content=\"clip.webm\"></head></html>");
    // Without a length the browser cannot tell that it has the whole page and must wait for the
    // connection to end. With one, the load could end along with the text.
    page.length = FixtureResponse::Length::Missing;
    // The first piece is the whole page at once; the second is empty and only puts off the end, so
    // the text stops growing before the load is over.
    page.pieces = {{page.body.size(), 0}, {0, 300}};
    m_server->route("pages.example/late", page);

    auto run = MakeRun({"http://pages.example/late"});
    QSignalSpy completed(run.get(), &ResolutionRun::listCompleted);
    run->Start();
    QVERIFY(completed.wait(10000));

    QCOMPARE(m_dispatched.size(), 1u);
    QCOMPARE(m_dispatched[0].result.DownloadUrl, "http://pages.example/clip.webm");
    QCOMPARE(RequestsFor("/late"), 1);
}

QTEST_GUILESS_MAIN(tst_ResolutionRun)
#include "tst_ResolutionRun.moc"
