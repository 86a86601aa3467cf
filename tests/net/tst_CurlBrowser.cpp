/*
 * Checks a browser that loads a page over the HttpEngine and offers what has arrived so far as a
 * snapshot. Navigate() and Blank() change the state at once, while page text and the end of a load
 * come through the event loop, so the tests wait with QTRY macros. init() sets up server, engine
 * and browser anew and records state and snapshot at each changed() signal; a test then routes an
 * answer, navigates, and checks the final page or that record.
 */
#include "net/CurlBrowser.h"
#include "net/HttpEngine.h"
#include "support/ClosedPort.h"
#include "support/FixtureServer.h"

#include <QTest>

#include <memory>

namespace {

constexpr int Timeout = 10000;
const std::string WatchUrl = "http://www.youtube.com/watch?v=abc1";

// What the browser showed at each changed() signal.
struct Observation
{
    ReadyState readyState;
    std::string snapshot;
};

} // namespace

Q_DECLARE_METATYPE(FixtureResponse)

class tst_CurlBrowser final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_server = std::make_unique<FixtureServer>();
        m_engine = std::make_unique<HttpEngine>(std::string());
        m_browser = std::make_unique<CurlBrowser>(*m_engine);
        m_engine->SetProxySource(m_server->proxySource());
        m_observed.clear();
        connect(m_browser.get(), &Browser::changed, this,
                [this] { m_observed.push_back({m_browser->ReadyState(), m_browser->SnapshotHtml()}); });
    }

    void cleanup()
    {
        // The browser goes before the engine it was built on, and the engine before the server it
        // connects to.
        m_browser.reset();
        m_engine.reset();
        m_server.reset();
    }

    void readyStatesAndGrowingSnapshot()
    {
        const QByteArray body = "<html><title>first</title><p>second</p><p>third</p></html>";
        FixtureResponse trickled = FixtureResponse::Literal(body);
        // Cuts the 58-byte body after the title (26 bytes), after one paragraph (13) and after the
        // other (12); the closing 7 bytes are in no piece but must still arrive. The pauses
        // between pieces let the test see a growing page.
        trickled.pieces = {{26, 0}, {13, 150}, {12, 150}};
        m_server->route("www.youtube.com/watch?v=abc1", trickled);

        QCOMPARE(m_browser->ReadyState(), ReadyState::Uninitialized);
        m_browser->Navigate(WatchUrl);
        QCOMPARE(m_browser->ReadyState(), ReadyState::Loading);
        QTRY_COMPARE_WITH_TIMEOUT(m_browser->ReadyState(), ReadyState::Complete, Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(!m_observed.empty() && m_observed.back().readyState == ReadyState::Complete, Timeout);

        QCOMPARE(m_browser->SnapshotHtml(), body.toStdString());
        bool sawInteractive = false;
        for (std::size_t i = 0; i < m_observed.size(); ++i) {
            sawInteractive = sawInteractive || m_observed[i].readyState == ReadyState::Interactive;
            QVERIFY(body.toStdString().starts_with(m_observed[i].snapshot));
            if (i > 0) {
                // Compares enumerators by value, so ReadyState must list its states in the order a
                // load passes through them.
                QVERIFY(m_observed[i].readyState >= m_observed[i - 1].readyState);
                QVERIFY(m_observed[i].snapshot.size() >= m_observed[i - 1].snapshot.size());
            }
        }
        QVERIFY(sawInteractive);
    }

    void partialPageWhileLoadingThenBlank()
    {
        FixtureResponse stalled = FixtureResponse::Literal("<html><title>partial</title> never sent");
        // Exactly the length of the text up to the end of the title: 6 + 7 + 7 + 8 = 28 bytes.
        stalled.stallAfter = 28;
        m_server->route("www.youtube.com/watch?v=abc1", stalled);

        m_browser->Navigate(WatchUrl);
        QTRY_COMPARE_WITH_TIMEOUT(m_browser->SnapshotHtml(), std::string("<html><title>partial</title>"), Timeout);
        QCOMPARE(m_browser->ReadyState(), ReadyState::Interactive);
        QVERIFY(!m_observed.empty() && m_observed.back().snapshot == m_browser->SnapshotHtml());

        m_browser->Blank();
        QCOMPARE(m_browser->ReadyState(), ReadyState::Complete);
        QCOMPARE(m_browser->SnapshotHtml(), std::string());
        // Blank() must also give up the stalled transfer, or its connection would stay open at the
        // server.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(!m_observed.empty() && m_observed.back().readyState == ReadyState::Complete, Timeout);
        QCOMPARE(m_observed.back().snapshot, std::string());
    }

    void zeroByteCutsTheSnapshot_data()
    {
        QTest::addColumn<FixtureResponse>("response");
        QTest::addColumn<QString>("snapshot");
        QTest::newRow("zero in the first chunk") << FixtureResponse::Literal(QByteArray("abc\0def", 7)) << "abc";
        FixtureResponse later = FixtureResponse::Literal(QByteArray("abcdefg\0hij", 11));
        // With pieces of 4 and 4 bytes the zero is the last byte of the second, so hij arrives
        // afterwards and must not be joined on to abcdefg.
        later.pieces = {{4, 0}, {4, 150}};
        QTest::newRow("zero in a later piece") << later << "abcdefg";
    }

    void zeroByteCutsTheSnapshot()
    {
        QFETCH(FixtureResponse, response);
        QFETCH(QString, snapshot);
        m_server->route("www.youtube.com/watch?v=abc1", response);
        m_browser->Navigate(WatchUrl);
        QTRY_COMPARE_WITH_TIMEOUT(m_browser->ReadyState(), ReadyState::Complete, Timeout);
        QCOMPARE(QString::fromStdString(m_browser->SnapshotHtml()), snapshot);
    }

    void endedLoads_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("snapshot");
        QTest::addColumn<QString>("loadError");
        const QString failure = QString::fromLatin1(SnapshotFailureMarker.data());
        // No answer at all: the load failed, there is no page to snapshot.
        QTest::newRow("refused connection") << "refused" << "" << "Connection refused";
        QTest::newRow("reset before answering") << "resetAtOnce" << "" << "Connection lost";
        QTest::newRow("never answering") << "silent" << "" << "Timed out";
        QTest::newRow("not HTTP") << "http09" << "" << "Not an HTTP answer";
        // An answer without page text: the snapshot fails.
        QTest::newRow("reset before any page") << "reset" << failure << "";
        QTest::newRow("404 page is page text") << "404" << "<html>not here</html>" << "";
        // An answer that ends properly with no text gives an empty snapshot, unlike the reset
        // above, which gives the failure marker.
        QTest::newRow("empty 404 page") << "empty404" << "" << "";
    }

    void endedLoads()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, snapshot);
        QFETCH(QString, loadError);
        FixtureResponse response = FixtureResponse::Literal("<html>not here</html>");
        response.status = 404;
        if (scenario == QStringLiteral("refused")) {
            // Without a proxy the address below is contacted directly, and its port is closed;
            // through the fixture the connection would be accepted.
            m_engine->SetProxySource([] { return ProxySettings{}; });
        } else if (scenario == QStringLiteral("resetAtOnce")) {
            response.resetBeforeHead = true;
        } else if (scenario == QStringLiteral("silent")) {
            // The answer is held back for 60 s, past the 10 s the test waits, so only the
            // browser's own response timeout can end this load in time.
            response.headerDelayMs = 60000;
            m_browser->SetResponseTimeout(1);
        } else if (scenario == QStringLiteral("http09")) {
            response.rawHead = "<html>no status line</html>\n";
        } else if (scenario == QStringLiteral("reset")) {
            response.status = 200;
            // The head with status 200 is sent and then no byte of the page, so this counts as an
            // answer and leaves LoadError() empty.
            response.resetAfter = 0;
        } else if (scenario == QStringLiteral("empty404")) {
            response.body.clear();
        }
        m_server->route("www.youtube.com/watch?v=abc1", response);

        const std::string url = scenario == QStringLiteral("refused")
            ? "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/watch?v=abc1"
            : WatchUrl;
        m_browser->Navigate(url);
        QTRY_COMPARE_WITH_TIMEOUT(m_browser->ReadyState(), ReadyState::Complete, Timeout);
        QCOMPARE(QString::fromStdString(m_browser->SnapshotHtml()), snapshot);
        QCOMPARE(QString::fromStdString(m_browser->LoadError()), loadError);
    }

    void snapshotIsCapped()
    {
        // Goes 100000 bytes past the cap: the load still has to end as Complete, with the surplus
        // left out of the snapshot.
        m_server->route("www.youtube.com/watch?v=abc1", FixtureResponse::Literal(QByteArray(CurlBrowser::SnapshotCap + 100000, 'a')));
        m_browser->Navigate(WatchUrl);
        QTRY_COMPARE_WITH_TIMEOUT(m_browser->ReadyState(), ReadyState::Complete, Timeout);
        QCOMPARE(m_browser->SnapshotHtml().size(), CurlBrowser::SnapshotCap);
    }

    void newNavigationDropsTheOldLoad()
    {
        FixtureResponse stalled = FixtureResponse::Literal("OLD PAGE never finished");
        // Stops after the 8 bytes of OLD PAGE, so the first load is still open when the second
        // begins.
        stalled.stallAfter = 8;
        m_server->route("www.youtube.com/watch?v=old", stalled);
        m_server->route("www.youtube.com/watch?v=abc1", FixtureResponse::Literal("new page"));

        m_browser->Navigate("http://www.youtube.com/watch?v=old");
        QTRY_COMPARE_WITH_TIMEOUT(m_browser->SnapshotHtml(), std::string("OLD PAGE"), Timeout);
        m_browser->Navigate(WatchUrl);
        // Checked before the event loop turns again: the old text must go with the call and not
        // when the new page arrives.
        QCOMPARE(m_browser->SnapshotHtml(), std::string());
        QTRY_COMPARE_WITH_TIMEOUT(m_browser->ReadyState(), ReadyState::Complete, Timeout);
        QCOMPARE(m_browser->SnapshotHtml(), std::string("new page"));
        QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, Timeout);
        // Looked at again once both connections are closed, as a late piece of the old load could
        // have changed the page.
        QCOMPARE(m_browser->SnapshotHtml(), std::string("new page"));
    }

    void pageCookiesLandInTheStore()
    {
        FixtureResponse page = FixtureResponse::Literal("<html></html>");
        page.headers = {{"Set-Cookie", "VISITOR_INFO1_LIVE=v1; path=/; domain=.youtube.com"}};
        m_server->route("www.youtube.com/watch?v=abc1", page);
        m_browser->Navigate(WatchUrl);
        QTRY_COMPARE_WITH_TIMEOUT(m_browser->ReadyState(), ReadyState::Complete, Timeout);
        // Read from the engine's store and not from the browser, so other transfers on that engine
        // can send the cookie.
        QCOMPARE(m_engine->Cookies().CookiesFor("http://www.youtube.com/"), std::string("VISITOR_INFO1_LIVE=v1"));
        QVERIFY(m_server->requests().back().viaProxy);
    }

private:
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<HttpEngine> m_engine;
    std::unique_ptr<CurlBrowser> m_browser;
    std::vector<Observation> m_observed;
};

QTEST_GUILESS_MAIN(tst_CurlBrowser)
#include "tst_CurlBrowser.moc"
