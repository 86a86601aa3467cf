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
    int readyState;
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
        server_ = std::make_unique<FixtureServer>();
        engine_ = std::make_unique<HttpEngine>(std::string());
        browser_ = std::make_unique<CurlBrowser>(*engine_);
        browser_->SetProxy("127.0.0.1", server_->port());
        observed_.clear();
        connect(browser_.get(), &Browser::changed, this,
                [this] { observed_.push_back({browser_->ReadyState(), browser_->SnapshotHtml()}); });
    }

    void cleanup()
    {
        browser_.reset();
        engine_.reset();
        server_.reset();
    }

    void readyStatesAndGrowingSnapshot()
    {
        const QByteArray body = "<html><title>first</title><p>second</p><p>third</p></html>";
        FixtureResponse trickled = FixtureResponse::Literal(body);
        trickled.pieces = {{26, 0}, {13, 150}, {12, 150}};
        server_->route("www.youtube.com/watch?v=abc1", trickled);

        QCOMPARE(browser_->ReadyState(), 0);
        browser_->Navigate(WatchUrl);
        QCOMPARE(browser_->ReadyState(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(browser_->ReadyState(), 4, Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(!observed_.empty() && observed_.back().readyState == 4, Timeout);

        QCOMPARE(browser_->SnapshotHtml(), body.toStdString());
        bool sawInteractive = false;
        for (std::size_t i = 0; i < observed_.size(); ++i) {
            sawInteractive = sawInteractive || observed_[i].readyState == 3;
            QVERIFY(body.toStdString().starts_with(observed_[i].snapshot));
            if (i > 0) {
                QVERIFY(observed_[i].readyState >= observed_[i - 1].readyState);
                QVERIFY(observed_[i].snapshot.size() >= observed_[i - 1].snapshot.size());
            }
        }
        QVERIFY(sawInteractive);
    }

    void partialPageWhileLoadingThenBlank()
    {
        FixtureResponse stalled = FixtureResponse::Literal("<html><title>partial</title> never sent");
        stalled.stallAfter = 28;
        server_->route("www.youtube.com/watch?v=abc1", stalled);

        browser_->Navigate(WatchUrl);
        QTRY_COMPARE_WITH_TIMEOUT(browser_->SnapshotHtml(), std::string("<html><title>partial</title>"), Timeout);
        QCOMPARE(browser_->ReadyState(), 3);
        QVERIFY(!observed_.empty() && observed_.back().snapshot == browser_->SnapshotHtml());

        browser_->Blank();
        QCOMPARE(browser_->ReadyState(), 4);
        QCOMPARE(browser_->SnapshotHtml(), std::string());
        QTRY_COMPARE_WITH_TIMEOUT(server_->openConnections(), 0, Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(!observed_.empty() && observed_.back().readyState == 4, Timeout);
        QCOMPARE(observed_.back().snapshot, std::string());
    }

    void zeroByteCutsTheSnapshot_data()
    {
        QTest::addColumn<FixtureResponse>("response");
        QTest::addColumn<QString>("snapshot");
        QTest::newRow("zero in the first chunk") << FixtureResponse::Literal(QByteArray("abc\0def", 7)) << "abc";
        FixtureResponse later = FixtureResponse::Literal(QByteArray("abcdefg\0hij", 11));
        later.pieces = {{4, 0}, {4, 150}};
        QTest::newRow("zero in a later piece") << later << "abcdefg";
    }

    void zeroByteCutsTheSnapshot()
    {
        QFETCH(FixtureResponse, response);
        QFETCH(QString, snapshot);
        server_->route("www.youtube.com/watch?v=abc1", response);
        browser_->Navigate(WatchUrl);
        QTRY_COMPARE_WITH_TIMEOUT(browser_->ReadyState(), 4, Timeout);
        QCOMPARE(QString::fromStdString(browser_->SnapshotHtml()), snapshot);
    }

    void endedLoads_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("snapshot");
        QTest::newRow("refused connection") << "refused" << QString::fromLatin1(SnapshotFailureMarker.data());
        QTest::newRow("reset before any page") << "reset" << QString::fromLatin1(SnapshotFailureMarker.data());
        QTest::newRow("404 page is page text") << "404" << "<html>not here</html>";
        QTest::newRow("empty 404 page") << "empty404" << "";
    }

    void endedLoads()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, snapshot);
        FixtureResponse response = FixtureResponse::Literal("<html>not here</html>");
        response.status = 404;
        if (scenario == "refused") {
            browser_->SetProxy("", 0);
        } else if (scenario == "reset") {
            response.status = 200;
            response.resetAfter = 0;
        } else if (scenario == "empty404") {
            response.body.clear();
        }
        server_->route("www.youtube.com/watch?v=abc1", response);

        const std::string url = scenario == "refused"
            ? "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/watch?v=abc1"
            : WatchUrl;
        browser_->Navigate(url);
        QTRY_COMPARE_WITH_TIMEOUT(browser_->ReadyState(), 4, Timeout);
        QCOMPARE(QString::fromStdString(browser_->SnapshotHtml()), snapshot);
    }

    void snapshotIsCapped()
    {
        server_->route("www.youtube.com/watch?v=abc1", FixtureResponse::Literal(QByteArray(CurlBrowser::SnapshotCap + 100000, 'a')));
        browser_->Navigate(WatchUrl);
        QTRY_COMPARE_WITH_TIMEOUT(browser_->ReadyState(), 4, Timeout);
        QCOMPARE(browser_->SnapshotHtml().size(), CurlBrowser::SnapshotCap);
    }

    void newNavigationDropsTheOldLoad()
    {
        FixtureResponse stalled = FixtureResponse::Literal("OLD PAGE never finished");
        stalled.stallAfter = 8;
        server_->route("www.youtube.com/watch?v=old", stalled);
        server_->route("www.youtube.com/watch?v=abc1", FixtureResponse::Literal("new page"));

        browser_->Navigate("http://www.youtube.com/watch?v=old");
        QTRY_COMPARE_WITH_TIMEOUT(browser_->SnapshotHtml(), std::string("OLD PAGE"), Timeout);
        browser_->Navigate(WatchUrl);
        QCOMPARE(browser_->SnapshotHtml(), std::string());
        QTRY_COMPARE_WITH_TIMEOUT(browser_->ReadyState(), 4, Timeout);
        QCOMPARE(browser_->SnapshotHtml(), std::string("new page"));
        QTRY_COMPARE_WITH_TIMEOUT(server_->openConnections(), 0, Timeout);
        QCOMPARE(browser_->SnapshotHtml(), std::string("new page"));
    }

    void pageCookiesLandInTheStore()
    {
        FixtureResponse page = FixtureResponse::Literal("<html></html>");
        page.headers = {{"Set-Cookie", "VISITOR_INFO1_LIVE=v1; path=/; domain=.youtube.com"}};
        server_->route("www.youtube.com/watch?v=abc1", page);
        browser_->Navigate(WatchUrl);
        QTRY_COMPARE_WITH_TIMEOUT(browser_->ReadyState(), 4, Timeout);
        QCOMPARE(engine_->Cookies().CookiesFor("http://www.youtube.com/"), std::string("VISITOR_INFO1_LIVE=v1"));
        QVERIFY(server_->requests().back().viaProxy);
    }

private:
    std::unique_ptr<FixtureServer> server_;
    std::unique_ptr<HttpEngine> engine_;
    std::unique_ptr<CurlBrowser> browser_;
    std::vector<Observation> observed_;
};

QTEST_GUILESS_MAIN(tst_CurlBrowser)
#include "tst_CurlBrowser.moc"
