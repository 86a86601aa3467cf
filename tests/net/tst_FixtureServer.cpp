/*
 * Checks FixtureServer, on which other network tests rest, through plain sockets, so that status
 * line, headers and body are seen just as they were sent. A test sets a route, and an Exchange
 * connects, sends its request text and collects the answer. Both sides work from events, so the
 * QTRY macros do more than wait: they run the event loop in which the bytes move. The server
 * closes after each complete answer, and that close is the usual sign that the body can be
 * compared. The last test runs the server in a thread of its own.
 */
#include "support/FixtureServer.h"
#include "support/FixtureServerThread.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

// In milliseconds, and well below the 60000 ms pauses in clientLeavingEndsTheConnection_data: a
// server that noticed a lost client only at the end of its pause would fail there.
constexpr int Timeout = 10000;

// A raw HTTP exchange: sends the request text and keeps every byte until the server closes.
struct Exchange
{
    QTcpSocket socket;
    QByteArray received;
    // Stays at 0 while only the head has come. trickledPiecesArriveSeparately reads the pauses of
    // the server from these steps.
    std::vector<qsizetype> bodySizesSeen; // body size after each read
    bool closed = false;
    QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;

    // The handlers are connected before the socket starts, so no event is missed, and the request
    // written at once is buffered until the connection stands. The handlers hold this, so an
    // Exchange has to stay at one place in memory.
    Exchange(quint16 port, const QByteArray &request)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] {
            received += socket.readAll();
            bodySizesSeen.push_back(Body().size());
        });
        QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [this] { closed = true; });
        QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket,
                         [this](QAbstractSocket::SocketError socketError) { error = socketError; });
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.write(request);
    }

    // Until the blank line has arrived everything counts as head, which keeps Body() empty. With
    // "HTTP/1.1 200 OK", the blank line and "abc" received, the blank line is found at 15, the
    // head is 19 bytes and the body is "abc".
    qsizetype HeadSize() const
    {
        const qsizetype blank = received.indexOf("\r\n\r\n");
        return blank < 0 ? received.size() : blank + 4;
    }
    QByteArray Body() const { return received.mid(HeadSize()); }
    QByteArray StatusLine() const { return received.left(received.indexOf("\r\n")); }
    // Gives the first header of that name, whatever its case, or an empty value if there is none.
    // Cutting at the first colon skips the status line, which has none, and keeps later colons in
    // a value such as a Location address; trimmed() removes the carriage return left by the split.
    QByteArray Header(const QByteArray &name) const
    {
        for (const QByteArray &line : received.left(HeadSize()).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

// The target goes in as given: a path makes a direct request, a full address a proxied one. No
// Connection header is sent, so it is the server that decides to close.
QByteArray Get(const QByteArray &target, const QByteArray &host = "127.0.0.1")
{
    return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
}

} // namespace

class tst_FixtureServer final : public QObject
{
    Q_OBJECT

private slots:
    void routesDirectAndProxiedRequests_data();
    void routesDirectAndProxiedRequests();
    void redirectAnswersFoundWithLocation();
    void patternIsTheSameFromAnyOffset();
    void generatedBodyFollowsLengthMode_data();
    void generatedBodyFollowsLengthMode();
    void trickledPiecesArriveSeparately();
    void stalledConnectionStaysOpenWhileOthersAreServed();
    void clientLeavingEndsTheConnection_data();
    void clientLeavingEndsTheConnection();
    void resetCutsTheBodyAfterTheGivenBytes_data();
    void resetCutsTheBodyAfterTheGivenBytes();
    void recordsRequestsWithHeadersInOrder();
    void servesConcurrentDownloads();
    void destructionClosesOpenConnections();
    void threadServesAndRecords();
};

void tst_FixtureServer::routesDirectAndProxiedRequests_data()
{
    QTest::addColumn<QByteArray>("route");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("direct, port in Host") << QByteArray("127.0.0.1/media/clip.flv")
                                          << Get("/media/clip.flv", "127.0.0.1:4321") << QByteArray("HTTP/1.1 200 OK")
                                          << QByteArray("routed");
    // Route and request differ in the case of the host, and must still match; the query is part of
    // the key.
    QTest::newRow("direct HTTP/1.0, host case") << QByteArray("Example.COM/a?b=c")
                                                << QByteArray("GET /a?b=c HTTP/1.0\r\nhost: example.com\r\n\r\n")
                                                << QByteArray("HTTP/1.1 200 OK") << QByteArray("routed");
    QTest::newRow("proxied with query") << QByteArray("www.youtube.com/watch?v=abc1")
                                        << Get("http://www.youtube.com/watch?v=abc1", "www.youtube.com")
                                        << QByteArray("HTTP/1.1 200 OK") << QByteArray("routed");
    // The key is built from the target's host in small letters without its port, so the Host
    // header is passed over here.
    QTest::newRow("proxied, URI host wins over Host header")
        << QByteArray("www.youtube.com/watch?v=abc1") << Get("http://WWW.YouTube.com:80/watch?v=abc1", "other.example")
        << QByteArray("HTTP/1.1 200 OK") << QByteArray("routed");
    // An address that ends after the host is looked up as "/", and no Host header is needed for
    // it.
    QTest::newRow("proxied without path") << QByteArray("www.youtube.com/")
                                          << QByteArray("GET http://www.youtube.com HTTP/1.0\r\n\r\n")
                                          << QByteArray("HTTP/1.1 200 OK") << QByteArray("routed");
    QTest::newRow("HEAD sends no body") << QByteArray("127.0.0.1/media/clip.flv")
                                        << QByteArray("HEAD /media/clip.flv HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                                        << QByteArray("HTTP/1.1 200 OK") << QByteArray();
    // The body of a 404 spells out the key that was looked up, host and path, so a test with a
    // missing route shows which one.
    QTest::newRow("unrouted path") << QByteArray("127.0.0.1/media/clip.flv") << Get("/media/other.flv")
                                   << QByteArray("HTTP/1.1 404 Not Found") << QByteArray("No route for 127.0.0.1/media/other.flv\n");
    QTest::newRow("unrouted host") << QByteArray("127.0.0.1/media/clip.flv")
                                   << Get("http://www.youtube.com/media/clip.flv", "www.youtube.com")
                                   << QByteArray("HTTP/1.1 404 Not Found")
                                   << QByteArray("No route for www.youtube.com/media/clip.flv\n");
}

void tst_FixtureServer::routesDirectAndProxiedRequests()
{
    QFETCH(QByteArray, route);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, statusLine);
    QFETCH(QByteArray, body);

    FixtureServer server;
    FixtureResponse response;
    response.body = "routed";
    server.route(route, response);

    Exchange exchange(server.port(), request);
    QTRY_VERIFY_WITH_TIMEOUT(exchange.closed, Timeout);
    QCOMPARE(exchange.StatusLine(), statusLine);
    QCOMPARE(exchange.Header("Connection"), QByteArray("close"));
    QCOMPARE(exchange.Body(), body);
}

void tst_FixtureServer::redirectAnswersFoundWithLocation()
{
    FixtureServer server;
    server.redirect("www.youtube.com/get_video?video_id=abc1", "http://cache.googlevideo.com/get_video?id=7");

    Exchange exchange(server.port(), Get("http://www.youtube.com/get_video?video_id=abc1", "www.youtube.com"));
    QTRY_VERIFY_WITH_TIMEOUT(exchange.closed, Timeout);
    QCOMPARE(exchange.StatusLine(), QByteArray("HTTP/1.1 302 Found"));
    QCOMPARE(exchange.Header("Location"), QByteArray("http://cache.googlevideo.com/get_video?id=7"));
}

void tst_FixtureServer::patternIsTheSameFromAnyOffset()
{
    const QByteArray whole = FixtureServer::PatternBytes(0, 4096);
    // A pattern repeating every 256 bytes would hide data that was misplaced by such a step.
    QVERIFY(whole.left(256) != whole.mid(256, 256));
    for (qint64 i = 0; i < whole.size(); ++i)
        QCOMPARE(FixtureServer::PatternByte(i), whole[i]);
    // Reads from any offset have to match the same stretch of the whole, empty ones included. The
    // furthest ends at 1000 + 100 = 1100, inside the 4096 bytes, so mid() is not cut short.
    for (qint64 offset : {0, 1, 7, 8, 13, 1000})
        for (qint64 count : {0, 1, 5, 9, 100})
            QCOMPARE(FixtureServer::PatternBytes(offset, count), whole.mid(offset, count));
}

void tst_FixtureServer::generatedBodyFollowsLengthMode_data()
{
    QTest::addColumn<FixtureResponse::Length>("length");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("contentLength");

    constexpr qint64 Large = 5 * 1024 * 1024 + 3; // many blocks, not a block multiple
    QTest::newRow("exact, large") << FixtureResponse::Length::Exact << Large << QByteArray::number(Large);
    QTest::newRow("missing") << FixtureResponse::Length::Missing << qint64(100000) << QByteArray();
    // The header promises 1000 bytes more than the 100000 that are sent; as in the other modes,
    // the body itself keeps its real size.
    QTest::newRow("overstated") << FixtureResponse::Length::Overstated << qint64(100000) << QByteArray("101000");
}

void tst_FixtureServer::generatedBodyFollowsLengthMode()
{
    QFETCH(FixtureResponse::Length, length);
    QFETCH(qint64, size);
    QFETCH(QByteArray, contentLength);

    FixtureServer server;
    FixtureResponse response = FixtureResponse::Generated(size);
    response.length = length;
    server.route("127.0.0.1/media/clip.flv", response);

    Exchange exchange(server.port(), Get("/media/clip.flv"));
    QTRY_VERIFY_WITH_TIMEOUT(exchange.closed, Timeout);
    QCOMPARE(exchange.Header("Content-Length"), contentLength);
    QVERIFY(exchange.Body() == FixtureServer::PatternBytes(0, size));
    // Polled, because the server may drop the connection from its count a little after the client
    // has seen the close.
    QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, Timeout);
}

void tst_FixtureServer::trickledPiecesArriveSeparately()
{
    FixtureServer server;
    FixtureResponse response;
    response.body = "aaaaabbbbbccccccdddd";
    // Each pause comes before its piece. The client holds 0 body bytes after the head, 5 after the
    // first pause and 10 after the second; the third releases 6 bytes with the last 4 right
    // behind, so it goes from 10 to 20 without stopping at 16.
    response.pieces = {{5, 150}, {5, 150}, {6, 150}};
    server.route("127.0.0.1/page", response);

    Exchange exchange(server.port(), Get("/page"));
    QTRY_VERIFY_WITH_TIMEOUT(exchange.closed, Timeout);
    QCOMPARE(exchange.Body(), response.body);
    // Each pause leaves the client holding exactly the pieces sent so far; the rest
    // follows the last piece at once.
    const std::vector<qsizetype> &seen = exchange.bodySizesSeen;
    for (qsizetype pieceEnd : {0, 5, 10})
        QVERIFY2(std::find(seen.begin(), seen.end(), pieceEnd) != seen.end(), qPrintable(QString::number(pieceEnd)));
    QVERIFY(std::find(seen.begin(), seen.end(), 16) == seen.end());
}

void tst_FixtureServer::stalledConnectionStaysOpenWhileOthersAreServed()
{
    FixtureServer server;
    FixtureResponse stalled = FixtureResponse::Generated(1024 * 1024);
    stalled.stallAfter = 300000;
    server.route("127.0.0.1/stalled", stalled);
    FixtureResponse other;
    other.body = "other";
    server.route("127.0.0.1/other", other);

    Exchange first(server.port(), Get("/stalled"));
    QTRY_COMPARE_WITH_TIMEOUT(first.Body().size(), 300000, Timeout);

    Exchange second(server.port(), Get("/other"));
    QTRY_VERIFY_WITH_TIMEOUT(second.closed, Timeout);
    QCOMPARE(second.Body(), QByteArray("other"));
    // The one connection left is the stalled one: the second has been served and dropped, while
    // the first neither ends nor blocks it.
    QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 1, Timeout);

    QVERIFY(!first.closed);
    QCOMPARE(first.socket.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(first.Header("Content-Length"), QByteArray("1048576"));
    QVERIFY(first.Body() == FixtureServer::PatternBytes(0, 300000));
}

void tst_FixtureServer::clientLeavingEndsTheConnection_data()
{
    QTest::addColumn<FixtureResponse>("response");
    QTest::addColumn<qsizetype>("bodyBeforeLeaving");

    FixtureResponse streaming = FixtureResponse::Generated(qint64(1) << 30);
    QTest::newRow("while streaming") << streaming << qsizetype(1024 * 1024);
    FixtureResponse stalled = FixtureResponse::Generated(1000);
    stalled.stallAfter = 100;
    QTest::newRow("while stalled") << stalled << qsizetype(100);
    FixtureResponse pausing = FixtureResponse::Generated(1000);
    // Ten bytes go out at once and the next ten only after a minute, so the client leaves in the
    // middle of the pause.
    pausing.pieces = {{10, 0}, {10, 60000}};
    QTest::newRow("while pausing") << pausing << qsizetype(10);
    FixtureResponse delayed = FixtureResponse::Generated(1000);
    delayed.headerDelayMs = 60000;
    QTest::newRow("before the head") << delayed << qsizetype(0);
}

void tst_FixtureServer::clientLeavingEndsTheConnection()
{
    QFETCH(FixtureResponse, response);
    QFETCH(qsizetype, bodyBeforeLeaving);

    FixtureServer server;
    server.route("127.0.0.1/media/clip.flv", response);

    Exchange exchange(server.port(), Get("/media/clip.flv"));
    // The count of requests matters for the delayed row: its 0 body bytes are reached at once, and
    // the client would otherwise leave before its request had arrived.
    QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() == 1 && exchange.Body().size() >= bodyBeforeLeaving, Timeout);
    exchange.socket.abort();
    QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, Timeout);
}

void tst_FixtureServer::resetCutsTheBodyAfterTheGivenBytes_data()
{
    QTest::addColumn<qint64>("resetAfter");

    QTest::newRow("after the head") << qint64(0);
    QTest::newRow("mid body") << qint64(300000);
}

void tst_FixtureServer::resetCutsTheBodyAfterTheGivenBytes()
{
    QFETCH(qint64, resetAfter);

    FixtureServer server;
    FixtureResponse response = FixtureResponse::Generated(1024 * 1024);
    response.resetAfter = resetAfter;
    server.route("127.0.0.1/media/clip.flv", response);

    Exchange exchange(server.port(), Get("/media/clip.flv"));
    QTRY_VERIFY_WITH_TIMEOUT(exchange.closed, Timeout);
    QCOMPARE(exchange.StatusLine(), QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(exchange.Header("Content-Length"), QByteArray("1048576"));
    QVERIFY(exchange.Body() == FixtureServer::PatternBytes(0, resetAfter));
    // Qt reports an ordinary close by the other side with this same error, so the cut itself shows
    // in the checks above: for "mid body", 300000 bytes under an announced length of 1048576.
    QCOMPARE(exchange.error, QAbstractSocket::RemoteHostClosedError);
    QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, Timeout);
}

void tst_FixtureServer::recordsRequestsWithHeadersInOrder()
{
    FixtureServer server;
    QSignalSpy received(&server, &FixtureServer::requestReceived);

    Exchange proxied(server.port(), "GET http://www.youtube.com/watch?v=abc1 HTTP/1.1\r\nHost: www.youtube.com\r\n"
                                    "Cookie: VISITOR_INFO1_LIVE=xyz;\r\nX-Twice: one\r\nx-twice: two\r\n\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(proxied.closed, Timeout);
    // Sent only after the first exchange has closed, which fixes the order of the two records.
    Exchange direct(server.port(), Get("/media/clip.flv?x=1", "127.0.0.1:8080"));
    QTRY_VERIFY_WITH_TIMEOUT(direct.closed, Timeout);

    const std::vector<RecordedRequest> requests = server.requests();
    QCOMPARE(requests.size(), size_t(2));
    QCOMPARE(received.size(), 2);
    QCOMPARE(received.at(1).at(0).value<RecordedRequest>().target, QByteArray("/media/clip.flv?x=1"));

    const RecordedRequest &first = requests[0];
    QCOMPARE(first.method, QByteArray("GET"));
    QCOMPARE(first.target, QByteArray("http://www.youtube.com/watch?v=abc1"));
    QCOMPARE(first.host, QByteArray("www.youtube.com"));
    QCOMPARE(first.path, QByteArray("/watch?v=abc1"));
    QVERIFY(first.viaProxy);
    QCOMPARE(first.header("cookie"), QByteArray("VISITOR_INFO1_LIVE=xyz;"));
    QCOMPARE(first.header("X-TWICE"), QByteArray("one"));
    // Host, Cookie and both spellings of X-Twice: repeated headers are kept apart, in order and as
    // written, while header() ignores case and gives the first.
    QCOMPARE(first.headers.size(), size_t(4));
    QCOMPARE(first.headers[3].first, QByteArray("x-twice"));
    QCOMPARE(first.header("Range"), QByteArray());

    const RecordedRequest &second = requests[1];
    // host has lost the port, but the recorded Host header still carries it.
    QCOMPARE(second.host, QByteArray("127.0.0.1"));
    QCOMPARE(second.path, QByteArray("/media/clip.flv?x=1"));
    QCOMPARE(second.header("Host"), QByteArray("127.0.0.1:8080"));
    QVERIFY(!second.viaProxy);
}

void tst_FixtureServer::servesConcurrentDownloads()
{
    constexpr qint64 Size = 2 * 1024 * 1024;
    FixtureServer server;
    server.route("127.0.0.1/media/clip.flv", FixtureResponse::Generated(Size));

    std::vector<std::unique_ptr<Exchange>> exchanges;
    // All ten are created before the event loop runs, so their downloads overlap. They are held by
    // pointer because an Exchange must not move when the vector grows.
    for (int i = 0; i < 10; ++i)
        exchanges.push_back(std::make_unique<Exchange>(server.port(), Get("/media/clip.flv")));
    for (const auto &exchange : exchanges)
        QTRY_VERIFY_WITH_TIMEOUT(exchange->closed, Timeout);

    const QByteArray expected = FixtureServer::PatternBytes(0, Size);
    for (const auto &exchange : exchanges)
        QVERIFY(exchange->Body() == expected);
}

void tst_FixtureServer::destructionClosesOpenConnections()
{
    auto server = std::make_unique<FixtureServer>();
    FixtureResponse stalled = FixtureResponse::Generated(1000);
    stalled.stallAfter = 10;
    server->route("127.0.0.1/stalled", stalled);

    Exchange exchange(server->port(), Get("/stalled"));
    // This request never reaches its blank line, so the server is still waiting for the rest of
    // the head; the connection counts as open all the same and has to be closed too.
    Exchange idle(server->port(), QByteArray("GET /never-finished"));
    QTRY_COMPARE_WITH_TIMEOUT(exchange.Body().size(), 10, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(server->openConnections(), 2, Timeout);

    server.reset();
    QTRY_VERIFY_WITH_TIMEOUT(exchange.closed && idle.closed, Timeout);
}

void tst_FixtureServer::threadServesAndRecords()
{
    FixtureServerThread thread;
    thread.start();
    // Set from the test's thread while the server thread is already running; the route has to be
    // in force before the request that follows.
    thread.route("www.youtube.com/watch?v=abc1", FixtureResponse::Generated(3 * 1024 * 1024));

    Exchange exchange(thread.port(), Get("http://www.youtube.com/watch?v=abc1", "www.youtube.com"));
    QTRY_VERIFY_WITH_TIMEOUT(exchange.closed, Timeout);
    QVERIFY(exchange.Body() == FixtureServer::PatternBytes(0, 3 * 1024 * 1024));
    QCOMPARE(thread.requests().size(), size_t(1));
    QCOMPARE(thread.requests()[0].path, QByteArray("/watch?v=abc1"));
}

// Sockets need an event loop but no windows, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_FixtureServer)
#include "tst_FixtureServer.moc"
