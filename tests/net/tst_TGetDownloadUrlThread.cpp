#include "net/TGetDownloadUrlThread.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QByteArray ExpectedRequest = "GET /get_video?asv=&video_id=abc_-1   HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
const std::string PageUrl = "http://www.youtube.com/watch?v=abc_-1&feature=x";

// A server on 127.0.0.1 that records the request and then answers with the given pieces,
// one write each with a short pause between, closing afterwards or staying silent.
class ScriptedServer final : public QObject
{
public:
    ScriptedServer(QList<QByteArray> pieces, bool closeAtEnd) : m_pieces(std::move(pieces)), m_closeAtEnd(closeAtEnd)
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, &ScriptedServer::Accept);
        m_pause.setInterval(20ms);
        connect(&m_pause, &QTimer::timeout, this, &ScriptedServer::WriteNextPiece);
    }

    quint16 Port() const { return m_server.serverPort(); }
    const QByteArray &Request() const { return m_request; }
    bool RequestComplete() const { return m_request.endsWith("\r\n\r\n"); }
    int Connections() const { return m_connections; }
    qsizetype PiecesLeft() const { return m_pieces.size(); }

private:
    void Accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            m_client = socket;
            connect(m_client, &QTcpSocket::readyRead, this, &ScriptedServer::ReadRequest);
        }
    }

    void ReadRequest()
    {
        m_request += m_client->readAll();
        if (RequestComplete())
            m_pause.start();
    }

    void WriteNextPiece()
    {
        if (!m_pieces.isEmpty()) {
            m_client->write(m_pieces.takeFirst());
            return;
        }
        m_pause.stop();
        if (m_closeAtEnd)
            m_client->disconnectFromHost();
    }

    QTcpServer m_server;
    QTimer m_pause;
    QTcpSocket *m_client = nullptr;
    QList<QByteArray> m_pieces;
    bool m_closeAtEnd;
    QByteArray m_request;
    int m_connections = 0;
};

TGetDownloadUrlThread::Server LocalServer(quint16 port)
{
    TGetDownloadUrlThread::Server server;
    server.Host = "127.0.0.1";
    server.Port = port;
    return server;
}

// A port on the loopback address that nothing listens on.
quint16 ClosedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

class tst_TGetDownloadUrlThread final : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void refusedPortReportsNoConnection();
    void noAnswerFromServer_data();
    void noAnswerFromServer();
    void stopDuringMessageKeepsAddressBack();
    void cancelWhileServerSilentEndsAtOnce();
    void unsafeVideoIdSendsNothing_data();
    void unsafeVideoIdSendsNothing();
    void cancelAfterWorkIsDoneEmitsNothing();
};

void tst_TGetDownloadUrlThread::answers_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("closeAtEnd");
    QTest::addColumn<QString>("address");

    QTest::newRow("header split over writes")
        << QList<QByteArray>{"HTTP/1.0 303 See Other\r\nLocat", "ion: http://x/y\r\nContent-Length: 0\r\n\r\n"}
        << true << QStringLiteral("http://x/y");
    QTest::newRow("value split over writes")
        << QList<QByteArray>{"HTTP/1.0 303 See Other\r\nLocation: http://x", "/y?id=1\r", "\n\r\n"} << true
        << QStringLiteral("http://x/y?id=1");
    QTest::newRow("long answer in small receives")
        << QList<QByteArray>{"HTTP/1.0 303 See Other\r\nX-Pad: " + QByteArray(300, 'p') + "\r\nLocation: http://x/"
                                 + QByteArray(200, 'v'),
                             "\r\n\r\n"}
        << true << QStringLiteral("http://x/") + QString(200, QLatin1Char('v'));
    QTest::newRow("zero byte cuts a piece")
        << QList<QByteArray>{QByteArray("Location: http://x/y\0junk\r\n", 28), "/z\r\n"} << true
        << QStringLiteral("http://x/y/z");
    QTest::newRow("server keeps the connection open")
        << QList<QByteArray>{"HTTP/1.0 303 See Other\r\nLocation: http://x/z\r\n"} << false << QStringLiteral("http://x/z");
    // A link with a line break would reach settings.ini through the folder field.
    QTest::newRow("line break inside the location")
        << QList<QByteArray>{"HTTP/1.0 303 See Other\r\nLocation: http://x/\nQuality=3\r\n\r\n"} << true << QString();
    QTest::newRow("closed without location")
        << QList<QByteArray>{"HTTP/1.0 404 Not Found\r\n", "Content-Length: 0\r\n\r\n"} << true << QString();
}

void tst_TGetDownloadUrlThread::answers()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, closeAtEnd);
    QFETCH(QString, address);
    ScriptedServer server(pieces, closeAtEnd);
    TGetDownloadUrlThread thread(PageUrl, LocalServer(server.Port()));
    QSignalSpy failed(&thread, &TGetDownloadUrlThread::failed);
    QSignalSpy resolved(&thread, &TGetDownloadUrlThread::resolved);

    thread.start();
    QVERIFY(resolved.wait(10000));

    QCOMPARE(server.Request(), ExpectedRequest);
    QCOMPARE(resolved.at(0).at(0).toString(), address);
    QCOMPARE(failed.count(), 0);
    QVERIFY(thread.wait(10000));
}

void tst_TGetDownloadUrlThread::refusedPortReportsNoConnection()
{
    const quint16 port = ClosedPort();
    QVERIFY(port != 0);
    TGetDownloadUrlThread thread(PageUrl, LocalServer(port));
    QStringList signalsInOrder;
    connect(&thread, &TGetDownloadUrlThread::failed, this,
            [&](const QString &message) { signalsInOrder << QStringLiteral("failed: ") + message; });
    connect(&thread, &TGetDownloadUrlThread::resolved, this,
            [&](const QString &address) { signalsInOrder << QStringLiteral("resolved: ") + address; });

    thread.start();
    QTRY_COMPARE_WITH_TIMEOUT(signalsInOrder.size(), 2, 10000);
    QCOMPARE(signalsInOrder, (QStringList{QStringLiteral("failed: No connection"), QStringLiteral("resolved: ")}));
}

void tst_TGetDownloadUrlThread::noAnswerFromServer_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("closeAtEnd");
    QTest::addColumn<int>("answerTimeoutMs");
    QTest::addColumn<bool>("beforeTheLastPiece");

    QTest::newRow("silent server") << QList<QByteArray>{} << false << 200 << false;
    // Each byte arrives in time, but the deadline covers the whole answer: 200 pieces 20 ms
    // apart take four seconds.
    QTest::newRow("trickling server") << QList<QByteArray>(200, QByteArray("x")) << false << 300 << true;
    QTest::newRow("endless header") << QList<QByteArray>{"HTTP/1.0 200 OK\r\nX-Pad: " + QByteArray(70 * 1024, 'p')
                                                          + "\r\nLocation: http://x/y\r\n"}
                                    << true << 30000 << false;
    QTest::newRow("endless location") << QList<QByteArray>{"HTTP/1.0 303 See Other\r\nLocation: http://x/"
                                                            + QByteArray(9 * 1024, 'v') + "\r\n"}
                                      << true << 30000 << false;
}

void tst_TGetDownloadUrlThread::noAnswerFromServer()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, closeAtEnd);
    QFETCH(int, answerTimeoutMs);
    QFETCH(bool, beforeTheLastPiece);
    ScriptedServer server(pieces, closeAtEnd);
    TGetDownloadUrlThread::Server endpoint = LocalServer(server.Port());
    endpoint.AnswerTimeout = std::chrono::milliseconds(answerTimeoutMs);
    TGetDownloadUrlThread thread(PageUrl, endpoint);
    QSignalSpy failed(&thread, &TGetDownloadUrlThread::failed);
    QSignalSpy resolved(&thread, &TGetDownloadUrlThread::resolved);

    thread.start();
    QVERIFY(resolved.wait(10000));
    if (beforeTheLastPiece)
        QVERIFY(server.PiecesLeft() > 0);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("No answer from server"));
    QCOMPARE(resolved.at(0).at(0).toString(), QString());
}

// Stop pressed while the failure message is up: the window must not get the address.
void tst_TGetDownloadUrlThread::stopDuringMessageKeepsAddressBack()
{
    const quint16 port = ClosedPort();
    QVERIFY(port != 0);
    TGetDownloadUrlThread thread(PageUrl, LocalServer(port));
    connect(&thread, &TGetDownloadUrlThread::failed, this, [&] { thread.Cancel(); });
    QSignalSpy failed(&thread, &TGetDownloadUrlThread::failed);
    QSignalSpy resolved(&thread, &TGetDownloadUrlThread::resolved);

    thread.start();
    QVERIFY(failed.wait(10000));
    QVERIFY(thread.wait(10000));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(resolved.count(), 0);
}

void tst_TGetDownloadUrlThread::cancelWhileServerSilentEndsAtOnce()
{
    ScriptedServer server({}, false);
    TGetDownloadUrlThread thread(PageUrl, LocalServer(server.Port()));
    QSignalSpy failed(&thread, &TGetDownloadUrlThread::failed);
    QSignalSpy resolved(&thread, &TGetDownloadUrlThread::resolved);

    thread.start();
    QTRY_VERIFY_WITH_TIMEOUT(server.RequestComplete(), 10000);
    thread.Cancel();
    // Far below the 30 s the worker would otherwise wait for an answer.
    QVERIFY(thread.wait(10000));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(failed.count(), 0);
    QCOMPARE(resolved.count(), 0);
}

void tst_TGetDownloadUrlThread::unsafeVideoIdSendsNothing_data()
{
    QTest::addColumn<QString>("pageUrl");
    QTest::newRow("header injection") << QStringLiteral("http://www.youtube.com/watch?v=abc\r\nX-Evil: 1");
    QTest::newRow("encoded line break") << QStringLiteral("http://www.youtube.com/watch?v=abc%0d%0a");
    QTest::newRow("blank") << QStringLiteral("http://www.youtube.com/watch?v=abc HTTP/1.1");
    QTest::newRow("no id") << QStringLiteral("http://www.youtube.com/watch?v=");
}

void tst_TGetDownloadUrlThread::unsafeVideoIdSendsNothing()
{
    QFETCH(QString, pageUrl);
    ScriptedServer server({"Location: http://x/y\r\n"}, true);
    TGetDownloadUrlThread thread(pageUrl.toStdString(), LocalServer(server.Port()));
    QSignalSpy failed(&thread, &TGetDownloadUrlThread::failed);
    QSignalSpy resolved(&thread, &TGetDownloadUrlThread::resolved);

    thread.start();
    QVERIFY(resolved.wait(10000));
    QCOMPARE(resolved.at(0).at(0).toString(), QString());
    QCOMPARE(failed.count(), 0);
    QVERIFY(thread.wait(10000));
    QCoreApplication::processEvents();
    QCOMPARE(server.Connections(), 0);
}

// The answer is already on its way to the owner's thread when Stop comes: it is dropped.
void tst_TGetDownloadUrlThread::cancelAfterWorkIsDoneEmitsNothing()
{
    TGetDownloadUrlThread thread("http://www.youtube.com/watch?v=");
    QSignalSpy failed(&thread, &TGetDownloadUrlThread::failed);
    QSignalSpy resolved(&thread, &TGetDownloadUrlThread::resolved);

    thread.start();
    QVERIFY(thread.wait(10000));
    thread.Cancel();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(failed.count(), 0);
    QCOMPARE(resolved.count(), 0);
}

QTEST_GUILESS_MAIN(tst_TGetDownloadUrlThread)
#include "tst_TGetDownloadUrlThread.moc"
