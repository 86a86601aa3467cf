/*
 * Checks which proxy a request takes when only environment variables name it, and what is reported
 * when that proxy turns it down. Each test sets its variables, sends one request through the
 * shared engine and compares the result with what the local servers recorded. The main fixture
 * plays the web server or the HTTP proxy, as the test needs. Variables last beyond a test, so
 * cleanup unsets the whole list before the next row.
 */
#include "net/HttpEngine.h"
#include "net/HttpTransfer.h"
#include "support/ClosedPort.h"
#include "support/FixtureServer.h"
#include "support/SocksServer.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

constexpr int Timeout = 15000;
using Outcome = TransferResult::Outcome;

// A variable that a test sets has to be in this list, or it would steer the requests of later
// rows. http_proxy stands in lower case only, the one form libcurl reads for it.
const QByteArrayList Variables = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// The request through an engine that reads the proxy variables, as the program's does.
struct Fetched
{
    TransferResult result;
    QByteArray body;
};

// Runs one request to its end on the event loop. A timeout gives Stopped, which no test here
// expects, so it can't pass for a refusal by the proxy.
Fetched Fetch(HttpEngine &engine, const QString &url)
{
    HttpTransfer transfer(engine);
    Fetched fetched;
    transfer.SetUrl(url.toStdString());
    // The body may come in several pieces, so each is appended.
    transfer.SetBodySink([&fetched](const char *data, std::size_t size) {
        fetched.body.append(data, qsizetype(size));
        return true;
    });
    QSignalSpy done(&transfer, &HttpTransfer::requestDone);
    transfer.Start();
    if (!done.wait(Timeout))
        return {{Outcome::Stopped, "no answer in time"}, {}};
    fetched.result = done.at(0).at(0).value<TransferResult>();
    return fetched;
}

} // namespace

// Requests through the proxies the variables name: the scheme, the credentials and the
// exceptions as written there.
class tst_ProxyTransfer final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void socksWithLogin_data();
    void socksWithLogin();
    void httpProxyWithCredentials_data();
    void httpProxyWithCredentials();
    void exceptionsGoDirect_data();
    void exceptionsGoDirect();
    void httpsAddressesUseTheHttpsProxy();
    void proxyThatRefusesIsNamed_data();
    void proxyThatRefusesIsNamed();

private:
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<HttpEngine> m_engine;
};

void tst_ProxyTransfer::init()
{
    m_server = std::make_unique<FixtureServer>();
    m_server->route("www.youtube.com/x", FixtureResponse::Literal("served for youtube"));
    // The engine exists before a test sets its variables, so these tests rely on the variables
    // being read for the request and not when the engine is made.
    m_engine = std::make_unique<HttpEngine>(std::string());
}

void tst_ProxyTransfer::cleanup()
{
    // The engine goes first, while the server it may still be connected to exists.
    m_engine.reset();
    m_server.reset();
    for (const QByteArray &name : Variables)
        qunsetenv(name.constData());
}

void tst_ProxyTransfer::socksWithLogin_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<bool>("granted");
    // The password is percent-encoded in the variable and has to reach the server decoded, as
    // "open sesame" with a space.
    QTest::newRow("all_proxy") << QByteArray("all_proxy") << QByteArray("open%20sesame") << true;
    QTest::newRow("ALL_PROXY") << QByteArray("ALL_PROXY") << QByteArray("open%20sesame") << true;
    QTest::newRow("wrong password") << QByteArray("ALL_PROXY") << QByteArray("guessed") << false;
}

void tst_ProxyTransfer::socksWithLogin()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, password);
    QFETCH(bool, granted);
    SocksServer socks("someone", "open sesame", m_server->port());
    const QByteArray shown = "127.0.0.1:" + QByteArray::number(socks.port());
    qputenv(variable.constData(), "socks5h://someone:" + password + "@" + shown);

    const Fetched fetched = Fetch(*m_engine, QStringLiteral("http://www.youtube.com/x"));

    if (granted) {
        QCOMPARE(fetched.result.outcome, Outcome::Finished);
        QCOMPARE(fetched.body, QByteArray("served for youtube"));
        // socks5h: the proxy was given the name, not an address looked up here.
        QCOMPARE(socks.destinations(), QStringList{QStringLiteral("www.youtube.com:80")});
        QCOMPARE(socks.refusedLogins(), 0);
    } else {
        QCOMPARE(fetched.result.outcome, Outcome::Failed);
        QCOMPARE(QByteArray::fromStdString(fetched.result.reason), "Proxy " + shown + ": handshake failed");
        // One refused login and no more: the wrong password is not tried again. The empty records
        // below show that the request didn't go on without the proxy either.
        QCOMPARE(socks.refusedLogins(), 1);
        QVERIFY(socks.destinations().isEmpty());
        QVERIFY(m_server->requests().empty());
    }
}

void tst_ProxyTransfer::httpProxyWithCredentials_data()
{
    QTest::addColumn<QByteArray>("login");
    QTest::addColumn<QByteArray>("reason"); // empty: served
    // %40 is an encoded @, since a bare one would end the login too early: the password is s@fe.
    // The closing @ is part of the value, so an empty login leaves just host and port.
    QTest::newRow("with credentials") << QByteArray("agent:s%40fe@") << QByteArray();
    QTest::newRow("without credentials") << QByteArray() << QByteArray("HTTP 407 Proxy Authentication Required");
    QTest::newRow("wrong password") << QByteArray("agent:wrong@") << QByteArray("HTTP 407 Proxy Authentication Required");
}

void tst_ProxyTransfer::httpProxyWithCredentials()
{
    QFETCH(QByteArray, login);
    QFETCH(QByteArray, reason);
    m_server->requireProxyCredentials("agent", "s@fe");
    qputenv("http_proxy", "http://" + login + m_server->proxy().toLatin1());

    const Fetched fetched = Fetch(*m_engine, QStringLiteral("http://www.youtube.com/x"));

    QCOMPARE(QByteArray::fromStdString(fetched.result.reason), reason);
    QCOMPARE(fetched.result.outcome, reason.isEmpty() ? Outcome::Finished : Outcome::Failed);
    // The body that comes with a 407 must not reach the sink as if it were the file.
    QCOMPARE(fetched.body, reason.isEmpty() ? QByteArray("served for youtube") : QByteArray());
    QVERIFY(m_server->requests().back().viaProxy);
}

void tst_ProxyTransfer::exceptionsGoDirect_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("exceptions");
    QTest::addColumn<bool>("direct");
    QTest::newRow("host listed") << QByteArray("no_proxy") << QByteArray("example.org,127.0.0.1") << true;
    QTest::newRow("NO_PROXY") << QByteArray("NO_PROXY") << QByteArray("127.0.0.1") << true;
    QTest::newRow("every host") << QByteArray("no_proxy") << QByteArray("*") << true;
    // Differs from the requested address in the last number only, so an entry has to match the
    // whole address.
    QTest::newRow("other hosts") << QByteArray("no_proxy") << QByteArray("example.org,127.0.0.2") << false;
}

void tst_ProxyTransfer::exceptionsGoDirect()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, exceptions);
    QFETCH(bool, direct);
    // Both servers know the same route but answer with different bodies, so the body tells which
    // one was asked. The route key has no port, so it fits both.
    FixtureServer proxy;
    const QByteArray route = "127.0.0.1/file";
    m_server->route(route, FixtureResponse::Literal("direct"));
    proxy.route(route, FixtureResponse::Literal("through the proxy"));
    qputenv("http_proxy", proxy.origin().toLatin1());
    qputenv(variable.constData(), exceptions);

    const Fetched fetched = Fetch(*m_engine, m_server->origin() + QStringLiteral("/file"));

    QCOMPARE(fetched.result.outcome, Outcome::Finished);
    QCOMPARE(fetched.body, direct ? QByteArray("direct") : QByteArray("through the proxy"));
    // The two records must be opposites: the server that was not chosen may not have seen a
    // request at all.
    QCOMPARE(proxy.requests().empty(), direct);
    QCOMPARE(m_server->requests().empty(), !direct);
}

void tst_ProxyTransfer::httpsAddressesUseTheHttpsProxy()
{
    // No TLS here: the tunnel's CONNECT, with its credentials, shows which proxy was asked.
    FixtureServer httpProxy;
    m_server->requireProxyCredentials("agent", "s@fe");
    qputenv("http_proxy", httpProxy.origin().toLatin1());
    qputenv("HTTPS_PROXY", "http://agent:s%40fe@" + m_server->proxy().toLatin1());

    const Fetched fetched = Fetch(*m_engine, QStringLiteral("https://www.youtube.com/x"));

    // The failure is expected, as no TLS follows the tunnel; the test lies in the records below.
    QCOMPARE(fetched.result.outcome, Outcome::Failed);
    // An https address must leave http_proxy alone, although that variable is set too.
    QVERIFY(httpProxy.requests().empty());
    QCOMPARE(m_server->requests().size(), std::size_t(1));
    const RecordedRequest connect = m_server->requests().front();
    QCOMPARE(connect.method, QByteArray("CONNECT"));
    // The address gives no port, so the tunnel is asked for with the https default, 443.
    QCOMPARE(connect.target, QByteArray("www.youtube.com:443"));
    // The credentials are decoded before they are put into Base64: s@fe, not s%40fe.
    QCOMPARE(connect.header("Proxy-Authorization"), "Basic " + QByteArray("agent:s@fe").toBase64());
}

void tst_ProxyTransfer::proxyThatRefusesIsNamed_data()
{
    QTest::addColumn<QByteArray>("scheme");
    QTest::newRow("http proxy") << QByteArray("http");
    QTest::newRow("socks5 proxy") << QByteArray("socks5h");
}

// Named by host and port, the login left out.
void tst_ProxyTransfer::proxyThatRefusesIsNamed()
{
    QFETCH(QByteArray, scheme);
    // Nothing listens on this port, so the connection is refused at once and the test needn't wait
    // for a timeout.
    const QByteArray shown = "127.0.0.1:" + QByteArray::number(ClosedLoopbackPort());
    // all_proxy isn't tied to the scheme of the address, so one variable serves both kinds of
    // proxy.
    qputenv("all_proxy", scheme + "://someone:secret@" + shown);

    const Fetched fetched = Fetch(*m_engine, QStringLiteral("http://www.youtube.com/x"));

    QCOMPARE(fetched.result.outcome, Outcome::Failed);
    QCOMPARE(QByteArray::fromStdString(fetched.result.reason), "Proxy " + shown + " refused the connection");
}

QTEST_GUILESS_MAIN(tst_ProxyTransfer)
#include "tst_ProxyTransfer.moc"
