/*
 * Sends a media request through a local proxy and reads from the proxy's record which host was
 * named and whether the visitor cookie went along. A helper points http_proxy at the fixture, runs
 * the transfer on the event loop and hands back the one recorded request, which the tests then
 * compare with their rows. The variable belongs to the whole process, so it is unset after each
 * run.
 */
#include "net/HttpEngine.h"
#include "net/HttpTransfer.h"
#include "net/MediaRequest.h"
#include "support/FixtureServer.h"

#include <QTcpServer>
#include <QTest>

#include <memory>
#include <optional>

namespace {

constexpr int Timeout = 15000;
const std::string Cookie = "VISITOR_INFO1_LIVE=AbC-12_x;";

// Runs one media request through the system proxy to its end; the proxy's record of it.
std::optional<RecordedRequest> RunMediaRequest(FixtureServer &proxy, const std::string &url)
{
    qputenv("http_proxy", QByteArray("http://") + proxy.proxy().toLatin1());
    HttpEngine engine{std::string()};
    HttpTransfer transfer(engine);
    ConfigureMediaRequest(transfer, url, BatchTransferAgent, Cookie);
    bool done = false;
    QObject::connect(&transfer, &HttpTransfer::requestDone, &transfer, [&done] { done = true; });
    transfer.Start();
    // A timeout, no recorded request (the proxy was passed by) and a second request all give
    // nullopt, which fails the callers' QVERIFY(request).
    if (!QTest::qWaitFor([&done] { return done; }, Timeout) || proxy.requests().size() != 1)
        return std::nullopt;
    return proxy.requests().front();
}

bool Ipv6LoopbackWorks()
{
    // The probe listens on a free port and closes when it goes out of scope, so it leaves no port
    // taken.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHostIPv6);
}

} // namespace

// A media request as both transfer kinds send it: the visitor cookie goes only to the
// host libcurl really contacts when that host lies within YouTube's domain.
class tst_MediaRequest final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv("http_proxy"); }

    void visitorCookieOnlyForYouTubeHosts_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<bool>("cookieSent");
        QTest::newRow("cache host") << QStringLiteral("http://v3.lscache.youtube.com/a.flv")
                                    << QByteArray("v3.lscache.youtube.com") << true;
        QTest::newRow("other host") << QStringLiteral("http://media.example/a.flv") << QByteArray("media.example")
                                    << false;
        QTest::newRow("one slash: the host is what follows it")
            << QStringLiteral("http:/evil.test//www.youtube.com/m/ok") << QByteArray("evil.test") << false;
        // %2e decodes to a dot, which makes the real domain evil.test although the text before the
        // escape reads like a YouTube host.
        QTest::newRow("encoded dot") << QStringLiteral("http://www.youtube.com%2eevil.test/a.flv")
                                     << QByteArray("www.youtube.com.evil.test") << false;
    }

    void visitorCookieOnlyForYouTubeHosts()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, host);
        QFETCH(bool, cookieSent);
        // No route is set here: the answer doesn't matter, only the request that the proxy
        // recorded.
        FixtureServer proxy;
        const std::optional<RecordedRequest> request = RunMediaRequest(proxy, url.toStdString());
        QVERIFY(request);
        QVERIFY(request->viaProxy);
        QCOMPARE(request->host, host);
        // An empty array stands for a header that was not sent.
        QCOMPARE(request->header("Cookie"), cookieSent ? QByteArray::fromStdString(Cookie) : QByteArray());
    }

    // http_proxy=http://[::1]:port: the request goes through the proxy, not around it.
    void ipv6ProxyIsUsed()
    {
        if (!Ipv6LoopbackWorks())
            QSKIP("no IPv6 loopback here");
        FixtureServer proxy(nullptr, QHostAddress(QHostAddress::LocalHostIPv6));
        proxy.route("media.example/a.flv", FixtureResponse::Generated(100));
        const std::optional<RecordedRequest> request = RunMediaRequest(proxy, "http://media.example/a.flv");
        QVERIFY(request);
        QVERIFY(request->viaProxy);
        QCOMPARE(request->host, QByteArray("media.example"));
    }
};

QTEST_GUILESS_MAIN(tst_MediaRequest)
#include "tst_MediaRequest.moc"
