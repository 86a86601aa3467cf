/*
 * Drives HttpTransfer over loopback HTTP against a scriptable in-process server and checks the
 * body, headers, results and recorded requests. A test first puts routes on the server, then
 * builds a Collected around a transfer, adjusts it, and runs the event loop until a result
 * arrives. Completion comes through that loop, so a wait has to follow a start or an abort. Server
 * and engine are shared by the test slots through members that are rebuilt for every test function
 * and data row.
 */
#include "net/HttpEngine.h"
#include "net/HttpTransfer.h"
#include "support/ClosedPort.h"
#include "support/FixtureServer.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Milliseconds for a single wait, not for a whole test. A wait that succeeds returns early, so the
// size matters just for failures.
constexpr int Timeout = 15000;
using Outcome = TransferResult::Outcome;

// A transfer whose body, progress notices and results are collected.
struct Collected
{
    // The lambdas below capture this, so a Collected must stay at the address where it was built.
    // Code that needs several in a container has to hold them by pointer, as concurrentTransfers
    // does.
    HttpTransfer transfer;
    QByteArray body;
    int sinkCalls = 0;
    int notices = 0;
    // Sticky: once a progress notice has followed a result, it stays true, so a check after the
    // run still sees the wrong order.
    bool doneBeforeNotice = false;
    std::vector<TransferResult> results;

    explicit Collected(HttpEngine &engine, const QString &url) : transfer(engine)
    {
        transfer.SetUrl(url.toStdString());
        // Appends the chunk before returning, so the data pointer isn't kept past the call.
        // Returning true lets the transfer go on; sinkRefusalFails covers false.
        transfer.SetBodySink([this](const char *data, std::size_t size) {
            ++sinkCalls;
            body.append(data, qsizetype(size));
            return true;
        });
        // The transfer is its own context object, which ties the connection to its lifetime and
        // runs the lambda in its thread.
        QObject::connect(&transfer, &HttpTransfer::progressed, &transfer, [this] {
            ++notices;
            doneBeforeNotice = doneBeforeNotice || !results.empty();
        });
        QObject::connect(&transfer, &HttpTransfer::requestDone, &transfer,
                         [this](const TransferResult &result) { results.push_back(result); });
    }

    // Runs the request to its end.
    bool Run()
    {
        transfer.Start();
        return WaitDone();
    }

    // Spins the event loop until a result exists, then also demands that it is the sole one: a
    // timeout and a doubled result both give false. Results from an earlier run must be cleared
    // first, or the wait ends at once on the old one.
    bool WaitDone()
    {
        return QTest::qWaitFor([this] { return !results.empty(); }, Timeout) && results.size() == 1;
    }
};

} // namespace

// Lets the type travel through QVariant, which addColumn and QFETCH need. The macro has to stand
// at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(FixtureResponse)

class tst_HttpTransfer final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row, so routes, recorded
    // requests and engine state from one case can't reach the next.
    void init()
    {
        m_server = std::make_unique<FixtureServer>();
        m_engine = std::make_unique<HttpEngine>(std::string());
        // Default settings for tests that address the server by its own origin. Tests that use
        // made-up host names replace this source with the server's proxy source before they start
        // a transfer.
        m_engine->SetProxySource([] { return ProxySettings{}; });
    }

    // The engine goes before the server, so no engine is left working against a server that is
    // already gone. The transfers are locals of the test and have been destroyed by then.
    void cleanup()
    {
        m_engine.reset();
        m_server.reset();
    }

    void bodyArrivesByteForByte_data()
    {
        QTest::addColumn<FixtureResponse>("response");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<qint64>("contentLength");

        // 3145745 bytes: an odd number, so the body can't divide evenly into power-of-two buffers
        // and the last chunk is a short one.
        const qint64 big = 3 * 1024 * 1024 + 17;
        QTest::newRow("generated, exact length") << FixtureResponse::Generated(big) << FixtureServer::PatternBytes(0, big) << big;
        FixtureResponse missing = FixtureResponse::Generated(big);
        missing.length = FixtureResponse::Length::Missing;
        // Without a Content-Length the body's end has to be found another way, and the transfer
        // reports -1 for the length even after all the bytes have come.
        QTest::newRow("no Content-Length") << missing << FixtureServer::PatternBytes(0, big) << qint64(-1);
        FixtureResponse trickled = FixtureResponse::Literal("first|second|third and the rest");
        // The sizes follow the text: 6 bytes are "first|", 7 are "second|", 5 are "third". The
        // remaining 13 bytes, " and the rest", lie beyond the listed pieces.
        trickled.pieces = {{6, 0}, {7, 150}, {5, 150}};
        QTest::newRow("trickled") << trickled << trickled.body << trickled.body.size();
        QTest::newRow("empty body") << FixtureResponse::Literal({}) << QByteArray() << qint64(0);
    }

    void bodyArrivesByteForByte()
    {
        QFETCH(FixtureResponse, response);
        QFETCH(QByteArray, expected);
        QFETCH(qint64, contentLength);
        m_server->route("127.0.0.1/file", response);

        Collected run(*m_engine, m_server->origin() + QStringLiteral("/file"));
        QVERIFY(run.Run());
        QCOMPARE(run.results[0].outcome, Outcome::Finished);
        QVERIFY(run.body == expected);
        QCOMPARE(run.transfer.RcvdCount(), expected.size());
        // Notices are merged: never more than the chunks and header lines that caused them.
        QVERIFY(run.notices >= 1);
        // The extra 1 allows for one notice with neither a chunk nor a header line behind it. With
        // 4 header lines and 10 chunks, up to 15 notices would pass.
        QVERIFY(run.notices <= run.sinkCalls + int(run.transfer.RcvdHeader().size()) + 1);
        QVERIFY(!run.doneBeforeNotice);
        QCOMPARE(run.transfer.ContentLength(), contentLength);
        QCOMPARE(run.transfer.StatusCode(), 200);
        QVERIFY(!run.transfer.IsRunning());
    }

    void headerLinesInArrivalOrder()
    {
        FixtureResponse response = FixtureResponse::Literal("body");
        response.headers = {{"X-First", "1"}, {"X-Second", "2"}, {"X-Third", "3"}};
        m_server->route("127.0.0.1/headers", response);

        Collected run(*m_engine, m_server->origin() + QStringLiteral("/headers"));
        QVERIFY(run.Run());
        const std::vector<std::string> &header = run.transfer.RcvdHeader();
        QCOMPARE(header.front(), std::string("HTTP/1.1 200 OK"));
        const auto position = [&](const std::string &line) {
            // A line that is absent gets the position header.size(), which is greater than that of
            // any line present.
            return std::find(header.begin(), header.end(), line) - header.begin();
        };
        QVERIFY(position("X-First: 1") < position("X-Second: 2"));
        QVERIFY(position("X-Second: 2") < position("X-Third: 3"));
        // Needed besides the order checks: a missing X-Third would sit at header.size() and still
        // compare as later than X-Second. With this bound, the chain of comparisons proves that
        // all three lines are there.
        QVERIFY(position("X-Third: 3") < qsizetype(header.size()));
        QVERIFY(position("Content-Length: 4") < qsizetype(header.size()));
    }

    // The status column is what StatusCode() reports after the failure. It is 0 where no usable
    // status line came, and stays at the received code where the failure struck later, as in the
    // 200 rows.
    void failures_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("status");

        QTest::newRow("404 answer") << "404" << "HTTP 404 Not Found" << 404;
        QTest::newRow("refused connection") << "refused" << "Connection refused" << 0;
        QTest::newRow("overstated length") << "overstated" << "Transfer closed with 1000 bytes remaining" << 200;
        QTest::newRow("six redirects") << "redirects" << "Too many redirects" << 302;
        QTest::newRow("reset mid-body") << "reset" << "Connection lost" << 200;
        QTest::newRow("1 MiB header line") << "hugeheader" << "Header too large" << 200;
        QTest::newRow("HTTP/0.9 answer") << "http09" << "Not an HTTP answer" << 0;
        QTest::newRow("garbage status line") << "badstatus" << "Bad status line" << 0;
    }

    // The scenario name picks the branch and mostly doubles as the route's path. Two scenarios
    // replace the URL: the refused connection, which needs a port with no listener, and the
    // redirect chain, which starts at /hop0.
    void failures()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, reason);
        QFETCH(int, status);

        QString url = m_server->origin() + QStringLiteral("/") + scenario;
        if (scenario == QStringLiteral("404")) {
            FixtureResponse notFound = FixtureResponse::Literal("an error page that must not be saved");
            notFound.status = 404;
            m_server->route("127.0.0.1/404", notFound);
        } else if (scenario == QStringLiteral("refused")) {
            url = QStringLiteral("http://127.0.0.1:%1/x").arg(ClosedLoopbackPort());
        } else if (scenario == QStringLiteral("overstated")) {
            FixtureResponse overstated = FixtureResponse::Generated(5000);
            overstated.length = FixtureResponse::Length::Overstated;
            m_server->route("127.0.0.1/overstated", overstated);
        } else if (scenario == QStringLiteral("redirects")) {
            // Six redirects, /hop0 to /hop5, is one more than fiveRedirectsAreFollowed lets
            // through. The two tests together pin the limit, so a change to it must touch both.
            RedirectChain(6);
            url = m_server->origin() + QStringLiteral("/hop0");
        } else if (scenario == QStringLiteral("reset")) {
            FixtureResponse reset = FixtureResponse::Generated(1024 * 1024);
            reset.resetAfter = 1000;
            m_server->route("127.0.0.1/reset", reset);
        } else {
            // Scenarios without a branch of their own are looked up here by name. value() gives an
            // empty array for an unknown key, so a new row needs either an entry here or a branch
            // above.
            const QHash<QString, QByteArray> heads = {
                {QStringLiteral("hugeheader"), "HTTP/1.1 200 OK\r\nX-Big: " + QByteArray(1024 * 1024, 'a') + "\r\n\r\n"},
                {QStringLiteral("http09"), "just some bytes\n"},
                {QStringLiteral("badstatus"), "HTTP/1.1 abc nonsense\r\n\r\n"},
            };
            FixtureResponse broken = FixtureResponse::Literal("body");
            broken.rawHead = heads.value(scenario);
            m_server->route("127.0.0.1/" + scenario.toLatin1(), broken);
        }

        Collected run(*m_engine, url);
        QVERIFY(run.Run());
        QCOMPARE(run.results[0].outcome, Outcome::Failed);
        QCOMPARE(QString::fromStdString(run.results[0].reason), reason);
        QCOMPARE(run.transfer.StatusCode(), status);
        // The body of an error page or a redirect must not reach the sink, as it would end up in
        // the saved file. The 200 rows are exempt, because bytes may rightly have been delivered
        // before those failures.
        if (status >= 300)
            QCOMPARE(run.sinkCalls, 0);
    }

    void fiveRedirectsAreFollowed()
    {
        RedirectChain(5);
        Collected run(*m_engine, m_server->origin() + QStringLiteral("/hop0"));
        QVERIFY(run.Run());
        QCOMPARE(run.results[0].outcome, Outcome::Finished);
        QCOMPARE(run.body, QByteArray("the final body"));
        // The header list holds the last response, not the 302 answers before it. The length of 14
        // is likewise that of "the final body".
        QCOMPARE(run.transfer.RcvdHeader().front(), std::string("HTTP/1.1 200 OK"));
        QCOMPARE(run.transfer.ContentLength(), qint64(14));
        // Five redirects plus the request for the final body.
        QCOMPARE(m_server->requests().size(), std::size_t(6));
    }

    void sinkRefusalFails()
    {
        m_server->route("127.0.0.1/file", FixtureResponse::Generated(2 * 1024 * 1024));
        Collected run(*m_engine, m_server->origin() + QStringLiteral("/file"));
        // Replaces the collecting sink set up by Collected, so run.body staying empty also shows
        // that the old sink is no longer called.
        run.transfer.SetBodySink([](const char *, std::size_t) { return false; });
        QVERIFY(run.Run());
        QCOMPARE(run.results[0].outcome, Outcome::Failed);
        QCOMPARE(run.results[0].reason, std::string("Cannot write file"));
        QVERIFY(run.body.isEmpty());
    }

    void inactivityTimeoutOnStall()
    {
        FixtureResponse stalled = FixtureResponse::Generated(100000);
        stalled.stallAfter = 3000;
        m_server->route("127.0.0.1/stall", stalled);
        Collected run(*m_engine, m_server->origin() + QStringLiteral("/stall"));
        run.transfer.SetInactivityTimeout(1);
        QVERIFY(run.Run());
        QCOMPARE(run.results[0].outcome, Outcome::Failed);
        QCOMPARE(run.results[0].reason, std::string("Timed out"));
        // Bytes that came before the stall are still handed to the sink, although the transfer as
        // a whole fails.
        QVERIFY(run.body == FixtureServer::PatternBytes(0, 3000));
    }

    void abortFromAProgressSlot_data()
    {
        QTest::addColumn<bool>("onData");
        QTest::newRow("once data came") << true;
        QTest::newRow("on the headers") << false;
    }

    void abortFromAProgressSlot()
    {
        QFETCH(bool, onData);
        // 512 MiB, so that the abort lands while the transfer is still under way. The size check
        // at the end confirms that it was cut short.
        m_server->route("127.0.0.1/big", FixtureResponse::Generated(512LL * 1024 * 1024));
        Collected run(*m_engine, m_server->origin() + QStringLiteral("/big"));
        qint64 signalsAfterAbort = 0;
        bool aborted = false;
        connect(&run.transfer, &HttpTransfer::progressed, this, [&] {
            // In the "once data came" row the notices for headers alone are let pass, and the
            // abort waits for the first counted byte. The other row aborts on the first notice.
            if (onData && run.transfer.RcvdCount() == 0)
                return;
            // Tested before the flag is set, so the notice that triggers the abort isn't counted,
            // but one that follows it is.
            if (aborted)
                ++signalsAfterAbort;
            aborted = true;
            run.transfer.Abort();
            QVERIFY(run.results.empty()); // completion comes later, from the event loop
        });

        QVERIFY(run.Run());
        QCOMPARE(run.results[0].outcome, Outcome::Stopped);
        QVERIFY(!run.transfer.IsRunning());
        // Besides proving that the connection is dropped, this wait can run the event loop
        // further, giving a stray second result or late notice a chance to show before the checks
        // below.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, Timeout);
        QCOMPARE(run.results.size(), std::size_t(1));
        QCOMPARE(signalsAfterAbort, qint64(0));
        // The received count and the bytes given to the sink must agree after an abort too:
        // nothing is counted that wasn't delivered.
        QCOMPARE(run.body.size(), run.transfer.RcvdCount());
        QVERIFY(run.body.size() < 512LL * 1024 * 1024);
    }

    // An abort with nothing running still yields a Stopped result, both before the first start and
    // after a finished run. It arrives later, not inside Abort(), so callers can handle all stops
    // the same way.
    void abortOnIdleTransferStopsFromTheEventLoop()
    {
        m_server->route("127.0.0.1/file", FixtureResponse::Literal("x"));
        Collected run(*m_engine, m_server->origin() + QStringLiteral("/file"));
        run.transfer.Abort();
        QVERIFY(run.results.empty());
        QVERIFY(run.WaitDone());
        QCOMPARE(run.results[0].outcome, Outcome::Stopped);

        // Without this, Run() would return at once on the Stopped result left from the abort, and
        // the Finished check would read that one.
        run.results.clear();
        QVERIFY(run.Run());
        QCOMPARE(run.results[0].outcome, Outcome::Finished);
        run.transfer.Abort();
        // WaitDone() can't serve here: it accepts exactly one result, and the Finished one is
        // still in the list.
        QTRY_COMPARE_WITH_TIMEOUT(run.results.size(), std::size_t(2), Timeout);
        QCOMPARE(run.results[1].outcome, Outcome::Stopped);
    }

    void throughProxy()
    {
        m_server->route("www.youtube.com/x", FixtureResponse::Literal("served for youtube"));
        // The fixture server acts as the proxy and picks the route by the requested host, so the
        // host name needs no DNS lookup.
        m_engine->SetProxySource(m_server->proxySource());
        Collected run(*m_engine, QStringLiteral("http://www.youtube.com/x"));
        QVERIFY(run.Run());
        QCOMPARE(run.results[0].outcome, Outcome::Finished);
        QCOMPARE(run.body, QByteArray("served for youtube"));
        const RecordedRequest request = m_server->requests().back();
        QVERIFY(request.viaProxy);
        QCOMPARE(request.host, QByteArray("www.youtube.com"));
    }

    void environmentProxyIsIgnored()
    {
        FixtureServer environmentProxy;
        qputenv("http_proxy", environmentProxy.origin().toLatin1());
        qputenv("ALL_PROXY", environmentProxy.origin().toLatin1());
        qputenv("no_proxy", "");
        m_server->route("127.0.0.1/direct", FixtureResponse::Literal("direct"));
        Collected run(*m_engine, m_server->origin() + QStringLiteral("/direct"));
        const bool ran = run.Run();
        // The variables are removed before the first check, because a failing QVERIFY returns from
        // the function and would leave them set for the tests that follow.
        qunsetenv("http_proxy");
        qunsetenv("ALL_PROXY");
        qunsetenv("no_proxy");
        QVERIFY(ran);
        QCOMPARE(run.body, QByteArray("direct"));
        QVERIFY(environmentProxy.requests().empty());
        QVERIFY(!m_server->requests().back().viaProxy);
    }

    void requestHeaders_data()
    {
        QTest::addColumn<QByteArray>("cookie");
        QTest::addColumn<bool>("sent");
        QTest::newRow("no cookie") << QByteArray() << false;
        QTest::newRow("visitor cookie") << QByteArray("VISITOR_INFO1_LIVE=abc123;") << true;
        // Sent as it stands, the line break would end the Cookie line and turn the rest into a
        // header of its own. The whole value is dropped, not cut at the break, so neither Cookie
        // nor X-Evil may appear.
        QTest::newRow("line break refused") << QByteArray("a=b\r\nX-Evil: 1") << false;
    }

    void requestHeaders()
    {
        QFETCH(QByteArray, cookie);
        QFETCH(bool, sent);
        m_server->route("127.0.0.1/file", FixtureResponse::Literal("x"));
        Collected run(*m_engine, m_server->origin() + QStringLiteral("/file"));
        run.transfer.SetCookieHeader(cookie.toStdString());
        run.transfer.SetUserAgent("Mozilla/3.0 (compatible)");
        run.transfer.SetAccept("image/gif, */*");
        QVERIFY(run.Run());
        const RecordedRequest request = m_server->requests().back();
        QCOMPARE(request.header("Cookie"), sent ? cookie : QByteArray());
        QVERIFY(request.header("X-Evil").isEmpty());
        QCOMPARE(request.header("User-Agent"), QByteArray("Mozilla/3.0 (compatible)"));
        QCOMPARE(request.header("Accept"), QByteArray("image/gif, */*"));
        QVERIFY(request.header("Accept-Encoding").isEmpty());
    }

    // A cookie given by the caller belongs to the host of the first URL. The redirect leads to
    // another host, so the second request must go out without it.
    void cookieHeaderStaysWithItsHost()
    {
        m_server->redirect("www.youtube.com/get", "http://media.example.com/clip.flv");
        m_server->route("media.example.com/clip.flv", FixtureResponse::Literal("media"));
        m_engine->SetProxySource(m_server->proxySource());
        Collected run(*m_engine, QStringLiteral("http://www.youtube.com/get"));
        run.transfer.SetCookieHeader("VISITOR_INFO1_LIVE=abc123;");
        QVERIFY(run.Run());
        QCOMPARE(run.body, QByteArray("media"));
        const std::vector<RecordedRequest> requests = m_server->requests();
        QCOMPARE(requests.size(), std::size_t(2));
        QCOMPARE(requests[0].header("Cookie"), QByteArray("VISITOR_INFO1_LIVE=abc123;"));
        QVERIFY(requests[1].header("Cookie").isEmpty());
    }

    void withoutTheCookieStoreOnlyTheGivenCookieIsSent()
    {
        FixtureResponse page = FixtureResponse::Literal("page");
        page.headers = {{"Set-Cookie", "PREF=f1; path=/"}};
        m_server->route("www.youtube.com/page", page);
        m_server->route("www.youtube.com/media", FixtureResponse::Literal("media"));
        m_engine->SetProxySource(m_server->proxySource());
        Collected load(*m_engine, QStringLiteral("http://www.youtube.com/page"));
        // This load puts PREF into the engine's cookie store. With path=/ it would also match
        // /media, so its absence from the second request is due to SetUseCookieStore(false).
        QVERIFY(load.Run());

        Collected media(*m_engine, QStringLiteral("http://www.youtube.com/media"));
        media.transfer.SetUseCookieStore(false);
        media.transfer.SetCookieHeader("VISITOR_INFO1_LIVE=abc123;");
        QVERIFY(media.Run());
        const RecordedRequest request = m_server->requests().back();
        std::vector<QByteArray> cookieLines;
        // Goes through all the header lines, so a store cookie would be noticed whether it was
        // sent on a second Cookie line or joined to the given one.
        for (const auto &[name, value] : request.headers)
            if (name.compare("Cookie", Qt::CaseInsensitive) == 0)
                cookieLines.push_back(value);
        QCOMPARE(cookieLines, std::vector<QByteArray>{"VISITOR_INFO1_LIVE=abc123;"});
    }

    void concurrentTransfers()
    {
        std::vector<std::unique_ptr<Collected>> runs;
        for (int i = 0; i < 3; ++i) {
            // The lengths differ by one byte (200000, 200001, 200002), so a body delivered to the
            // wrong transfer fails the comparison.
            FixtureResponse response = FixtureResponse::Generated(200000 + i);
            response.pieces = {{1000, 0}, {1000, 200}};
            const QByteArray path = "/file" + QByteArray::number(i);
            m_server->route("127.0.0.1" + path, response);
            runs.push_back(std::make_unique<Collected>(*m_engine, m_server->origin() + QString::fromLatin1(path)));
            runs.back()->transfer.Start();
        }
        for (std::size_t i = 0; i < runs.size(); ++i) {
            // Waiting for one transfer also moves the others along on the same event loop, so a
            // later one may already be done when its turn comes.
            QVERIFY(runs[i]->WaitDone());
            QCOMPARE(runs[i]->results[0].outcome, Outcome::Finished);
            QVERIFY(runs[i]->body == FixtureServer::PatternBytes(0, 200000 + qint64(i)));
        }
    }

    void startedFromADataSlot()
    {
        m_server->route("127.0.0.1/first", FixtureResponse::Generated(1024 * 1024));
        m_server->route("127.0.0.1/second", FixtureResponse::Literal("second body"));
        Collected first(*m_engine, m_server->origin() + QStringLiteral("/first"));
        Collected second(*m_engine, m_server->origin() + QStringLiteral("/second"));
        connect(&first.transfer, &HttpTransfer::progressed, this, [&] {
            // Starts the second transfer once. The first keeps sending notices, and without the
            // check for results a second transfer that had already finished would be started
            // again.
            if (!second.transfer.IsRunning() && second.results.empty())
                second.transfer.Start();
        });
        QVERIFY(first.Run());
        QVERIFY(second.WaitDone());
        QCOMPARE(first.results[0].outcome, Outcome::Finished);
        QCOMPARE(second.results[0].outcome, Outcome::Finished);
        QCOMPARE(second.body, QByteArray("second body"));
    }

    // The receiver deletes the transfer while its signal is still being emitted, so the emitting
    // code must not touch the object after requestDone.
    void deletedFromItsRequestDoneSlot()
    {
        m_server->route("127.0.0.1/file", FixtureResponse::Generated(100000));
        int done = 0;
        for (int i = 0; i < 3; ++i) {
            auto *transfer = new HttpTransfer(*m_engine);
            transfer->SetUrl((m_server->origin() + QStringLiteral("/file")).toStdString());
            connect(transfer, &HttpTransfer::requestDone, this, [&done, transfer](const TransferResult &result) {
                // The result is read before the delete, since the reference may point into the
                // transfer.
                done += result.outcome == Outcome::Finished;
                delete transfer;
            });
            transfer->Start();
        }
        QTRY_COMPARE_WITH_TIMEOUT(done, 3, Timeout);
    }

private:
    // /hop0 -> /hop1 -> ... -> /hop<count>, which serves the final body.
    void RedirectChain(int count)
    {
        // With count 2, /hop0 leads to /hop1 and /hop1 to /hop2, which serves the body: count
        // redirects, count + 1 requests. Routes are keyed by the bare host, while the redirect
        // target is a full URL with the server's origin.
        for (int i = 0; i < count; ++i)
            m_server->redirect("127.0.0.1/hop" + QByteArray::number(i),
                              m_server->origin().toLatin1() + "/hop" + QByteArray::number(i + 1));
        m_server->route("127.0.0.1/hop" + QByteArray::number(count), FixtureResponse::Literal("the final body"));
    }

    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<HttpEngine> m_engine;
};

QTEST_GUILESS_MAIN(tst_HttpTransfer)
#include "tst_HttpTransfer.moc"
