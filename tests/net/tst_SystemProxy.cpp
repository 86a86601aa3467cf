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

void SetVariable(const char *name, const QByteArray &value)
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

} // namespace

void tst_SystemProxy::cleanup()
{
    qunsetenv("http_proxy");
    qunsetenv("https_proxy");
}

void tst_SystemProxy::readsProxyVariables_data()
{
    QTest::addColumn<QByteArray>("httpVariable");
    QTest::addColumn<QByteArray>("httpsVariable");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("httpHost");
    QTest::addColumn<int>("httpPort");
    QTest::addColumn<QByteArray>("httpsHost");
    QTest::addColumn<int>("httpsPort");

    QTest::newRow("off") << QByteArray() << QByteArray() << false << QByteArray() << QByteArray() << 0
                         << QByteArray() << 0;
    QTest::newRow("blank") << QByteArray("  ") << QByteArray("") << false << QByteArray() << QByteArray() << 0
                           << QByteArray() << 0;
    QTest::newRow("http only") << QByteArray("http://127.0.0.1:3128") << QByteArray() << true
                               << QByteArray("http=127.0.0.1:3128;https=") << QByteArray("127.0.0.1") << 3128
                               << QByteArray() << 0;
    QTest::newRow("https only") << QByteArray() << QByteArray("127.0.0.2:8443") << true
                                << QByteArray("http=;https=127.0.0.2:8443") << QByteArray() << 0
                                << QByteArray("127.0.0.2") << 8443;
    QTest::newRow("both") << QByteArray("127.0.0.1:3128") << QByteArray("https://127.0.0.2:8443") << true
                          << QByteArray("http=127.0.0.1:3128;https=127.0.0.2:8443") << QByteArray("127.0.0.1")
                          << 3128 << QByteArray("127.0.0.2") << 8443;
    QTest::newRow("user and path") << QByteArray("http://someone:secret@127.0.0.1:3128/proxy/path")
                                   << QByteArray() << true << QByteArray("http=127.0.0.1:3128;https=")
                                   << QByteArray("127.0.0.1") << 3128 << QByteArray() << 0;
    QTest::newRow("no port") << QByteArray("http://localhost") << QByteArray() << true
                             << QByteArray("http=localhost:80;https=") << QByteArray("localhost") << 80
                             << QByteArray() << 0;
    QTest::newRow("IPv6 literal") << QByteArray("http://[::1]:3128") << QByteArray("[::1]:8443") << true
                                  << QByteArray("http=[::1]:3128;https=[::1]:8443") << QByteArray("[::1]") << 3128
                                  << QByteArray("[::1]") << 8443;
}

void tst_SystemProxy::readsProxyVariables()
{
    QFETCH(QByteArray, httpVariable);
    QFETCH(QByteArray, httpsVariable);
    QFETCH(bool, enabled);
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, httpHost);
    QFETCH(int, httpPort);
    QFETCH(QByteArray, httpsHost);
    QFETCH(int, httpsPort);
    SetVariable("http_proxy", httpVariable);
    SetVariable("https_proxy", httpsVariable);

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
}

QTEST_GUILESS_MAIN(tst_SystemProxy)
#include "tst_SystemProxy.moc"
