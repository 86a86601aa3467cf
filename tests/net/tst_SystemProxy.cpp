#include "net/SystemProxy.h"

#include <QTest>

// The proxy variables as the transfers see them: list text, switch and per-scheme pick.
class tst_SystemProxy final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void readsProxyVariables_data();
    void readsProxyVariables();
};

namespace {

const QByteArrayList Names = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                              "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

} // namespace

void tst_SystemProxy::cleanup()
{
    for (const QByteArray &name : Names)
        qunsetenv(name.constData());
}

void tst_SystemProxy::readsProxyVariables_data()
{
    QTest::addColumn<QByteArrayList>("variables"); // "name=value"
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("httpHost");
    QTest::addColumn<int>("httpPort");
    QTest::addColumn<QByteArray>("httpsHost");
    QTest::addColumn<int>("httpsPort");
    QTest::addColumn<QByteArray>("exceptions");

    QTest::newRow("off") << QByteArrayList() << false << QByteArray() << QByteArray() << 0 << QByteArray() << 0
                         << QByteArray();
    QTest::newRow("blank") << QByteArrayList{"http_proxy=  ", "https_proxy="} << false << QByteArray() << QByteArray()
                           << 0 << QByteArray() << 0 << QByteArray();
    QTest::newRow("http only") << QByteArrayList{"http_proxy=http://127.0.0.1:3128"} << true
                               << QByteArray("http=127.0.0.1:3128;https=") << QByteArray("127.0.0.1") << 3128
                               << QByteArray() << 0 << QByteArray();
    QTest::newRow("https only") << QByteArrayList{"https_proxy=127.0.0.2:8443"} << true
                                << QByteArray("http=;https=127.0.0.2:8443") << QByteArray() << 0
                                << QByteArray("127.0.0.2") << 8443 << QByteArray();
    QTest::newRow("both") << QByteArrayList{"http_proxy=127.0.0.1:3128", "https_proxy=https://127.0.0.2:8443"} << true
                          << QByteArray("http=127.0.0.1:3128;https=127.0.0.2:8443") << QByteArray("127.0.0.1") << 3128
                          << QByteArray("127.0.0.2") << 8443 << QByteArray();
    QTest::newRow("user and path") << QByteArrayList{"http_proxy=http://someone:secret@127.0.0.1:3128/proxy/path"}
                                   << true << QByteArray("http=127.0.0.1:3128;https=") << QByteArray("127.0.0.1")
                                   << 3128 << QByteArray() << 0 << QByteArray();
    QTest::newRow("no port") << QByteArrayList{"http_proxy=http://localhost"} << true
                             << QByteArray("http=localhost:80;https=") << QByteArray("localhost") << 80 << QByteArray()
                             << 0 << QByteArray();
    QTest::newRow("IPv6 literal") << QByteArrayList{"http_proxy=http://[::1]:3128", "https_proxy=[::1]:8443"} << true
                                  << QByteArray("http=[::1]:3128;https=[::1]:8443") << QByteArray("[::1]") << 3128
                                  << QByteArray("[::1]") << 8443 << QByteArray();
    QTest::newRow("all_proxy for both") << QByteArrayList{"all_proxy=socks5h://me:pw@127.0.0.3:1080"} << true
                                        << QByteArray("http=127.0.0.3:1080;https=127.0.0.3:1080")
                                        << QByteArray("127.0.0.3") << 1080 << QByteArray("127.0.0.3") << 1080
                                        << QByteArray();
    QTest::newRow("all_proxy behind the own") << QByteArrayList{"http_proxy=127.0.0.1:3128", "all_proxy=socks5://127.0.0.3"}
                                              << true << QByteArray("http=127.0.0.1:3128;https=127.0.0.3:1080")
                                              << QByteArray("127.0.0.1") << 3128 << QByteArray("127.0.0.3") << 1080
                                              << QByteArray();
    QTest::newRow("upper case") << QByteArrayList{"HTTPS_PROXY=127.0.0.2:8443", "ALL_PROXY=127.0.0.3:1080",
                                                  "NO_PROXY=localhost,.example.org"}
                                << true << QByteArray("http=127.0.0.3:1080;https=127.0.0.2:8443")
                                << QByteArray("127.0.0.3") << 1080 << QByteArray("127.0.0.2") << 8443
                                << QByteArray("localhost,.example.org");
    QTest::newRow("lower case first") << QByteArrayList{"https_proxy=127.0.0.2:1", "HTTPS_PROXY=127.0.0.9:9",
                                                        "no_proxy=a.test", "NO_PROXY=b.test"}
                                      << true << QByteArray("http=;https=127.0.0.2:1") << QByteArray() << 0
                                      << QByteArray("127.0.0.2") << 1 << QByteArray("a.test");
    QTest::newRow("HTTP_PROXY ignored") << QByteArrayList{"HTTP_PROXY=127.0.0.1:3128"} << false << QByteArray()
                                        << QByteArray() << 0 << QByteArray() << 0 << QByteArray();
}

void tst_SystemProxy::readsProxyVariables()
{
    QFETCH(QByteArrayList, variables);
    QFETCH(bool, enabled);
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, httpHost);
    QFETCH(int, httpPort);
    QFETCH(QByteArray, httpsHost);
    QFETCH(int, httpsPort);
    QFETCH(QByteArray, exceptions);
    for (const QByteArray &variable : variables) {
        const qsizetype equals = variable.indexOf('=');
        qputenv(variable.left(equals).constData(), variable.mid(equals + 1));
    }

    QCOMPARE(IsProxyEnabled(), enabled);
    QCOMPARE(QByteArray::fromStdString(GetIEProxyList()), list);

    std::string host = "stale";
    int port = -1;
    GetProxyFor("http", host, port);
    QCOMPARE(QByteArray::fromStdString(host), httpHost);
    QCOMPARE(port, httpPort);
    GetProxyFor("https", host, port);
    QCOMPARE(QByteArray::fromStdString(host), httpsHost);
    QCOMPARE(port, httpsPort);
    QCOMPARE(QByteArray::fromStdString(SystemProxy().noProxy), exceptions);
}

QTEST_GUILESS_MAIN(tst_SystemProxy)
#include "tst_SystemProxy.moc"
