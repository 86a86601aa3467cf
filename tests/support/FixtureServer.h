#pragma once

#include "core/ProxySettings.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class FixtureConnection;
class QTcpServer;
class QTcpSocket;

struct FixtureResponse
{
    static FixtureResponse Literal(const QByteArray &body);
    static FixtureResponse Generated(qint64 size);

    int status = 200;                       // reason phrase chosen by the server
    std::vector<std::pair<QByteArray, QByteArray>> headers; // extra headers, e.g. {"Set-Cookie", "a=b; path=/"}, {"Location", "..."}
    QByteArray body;                        // literal body ...
    qint64 generatedSize = -1;              // ... or, when >= 0, that many bytes of PatternByte(i), streamed, never held in memory
    qint64 generatedOffset = 0;             // the generated body starts at PatternByte(generatedOffset)
    enum class Length { Exact, Missing, Overstated } length = Length::Exact;
        // Exact: correct Content-Length; Missing: no Content-Length, connection closes after the body;
        // Overstated: Content-Length larger than the body by 1000, connection closes after the body
    std::vector<std::pair<qint64, int>> pieces; // trickle: send the body in pieces of these sizes, pausing the given ms BEFORE each piece; rest of body sent at once after the last piece; pieces past the body's end only pause before the close
    qint64 stallAfter = -1;                 // >= 0: send headers and this many body bytes, then send nothing more, keep the connection open
    qint64 resetAfter = -1;                 // >= 0: send headers and this many body bytes, then abort the connection (RST)
    int headerDelayMs = 0;                  // wait before sending the status line (a page that does not answer yet)
    bool servesRanges = false;              // the body (literal or generated) answers "Range: bytes=first-last" (or "first-") with 206 and that slice, 416 past its end, all of it when If-Range differs from its ETag or Last-Modified header
    bool ignoresIfRange = false;            // with servesRanges: slices of this body whatever version If-Range names (a lying server)
    int wholeForRangeRequest = 0;           // > 0: the route's n-th request with a Range header gets all of the body (200), as a server that ignores it
    qint64 bytesPerSecond = 0;              // > 0: each connection sends its body no faster (pieces every 50 ms), as servers that hold connections back
    QByteArray rawHead;                     // when set: sent in place of the status line and headers (a broken or non-HTTP answer)
    bool resetBeforeHead = false;           // abort the connection (RST) instead of answering
};

struct RecordedRequest
{
    QByteArray method, target, host;       // target as on the request line (absolute URI when proxied); host lower case, without port
    QByteArray path;                        // path with query
    QByteArray version;                     // "HTTP/1.0" or "HTTP/1.1", as on the request line
    std::vector<std::pair<QByteArray, QByteArray>> headers; // in arrival order
    bool viaProxy = false;                  // absolute-URI request line
    QByteArray header(const QByteArray &name) const; // first value, case-insensitive name; empty if none
};

// A small HTTP/1.x server on 127.0.0.1 (or another loopback address) that also serves as a forward proxy, so tests can
// point the program at real site addresses and answer them locally. Every answer closes
// its connection.
class FixtureServer final : public QObject
{
    Q_OBJECT
public:
    // Listens on the address (a loopback one), port chosen by the system.
    explicit FixtureServer(QObject *parent = nullptr, const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));
    ~FixtureServer() override;
    quint16 port() const;
    QString origin() const;      // "http://127.0.0.1:<port>"
    QString proxy() const;       // "127.0.0.1:<port>" ("[::1]:<port>") for use as a proxy setting
    // This server as the proxy of an HTTP engine.
    std::function<ProxySettings()> proxySource() const;

    // Route key: host without port + path with query, e.g. "www.youtube.com/watch?v=abc1" or
    // "127.0.0.1/media/clip.flv". The host comes from the absolute URI when proxied, otherwise
    // from the Host header; hosts match ignoring case. Unrouted requests get 404 with a small
    // body. A later route for the same key replaces the earlier one.
    void route(const QByteArray &hostAndPath, const FixtureResponse &response);
    // As a proxy, answers 407 to every request (absolute URI or CONNECT) without these
    // Basic credentials in Proxy-Authorization.
    void requireProxyCredentials(const QByteArray &user, const QByteArray &password);
    // Convenience: redirect chain. hostAndPath answers 302 to target (an absolute URL).
    void redirect(const QByteArray &hostAndPath, const QByteArray &targetUrl);

    std::vector<RecordedRequest> requests() const; // every request received so far, in order
    // The Range headers of the requests for hostAndPath, in order ("" for none).
    QList<QByteArray> requestedRanges(const QByteArray &hostAndPath) const;
    int openConnections() const;
    int mostOpenConnections() const; // the most open at once so far
    int mostOpenConnectionsTo(const QByteArray &host) const; // the same, of the requests for this host
    static char PatternByte(qint64 index);          // deterministic, not periodic at 256
    static QByteArray PatternBytes(qint64 offset, qint64 count);
    static void FillPatternBytes(char *out, qint64 offset, qint64 count); // PatternBytes without the allocation

signals:
    // After the request head is parsed and before it is answered, so a slot may still route it.
    void requestReceived(const RecordedRequest &request);

private:
    QString Host() const; // the listening address, an IPv6 one in brackets
    void AcceptPending();
    FixtureResponse Answer(const RecordedRequest &request);
    void CountOpenTo(const QTcpSocket *socket, const QByteArray &host);
    void Forget(FixtureConnection *connection);

    QTcpServer *m_listener;
    QHash<QByteArray, FixtureResponse> m_routes;
    std::vector<RecordedRequest> m_requests;
    QList<FixtureConnection *> m_connections;
    int m_mostOpen = 0;
    QHash<const FixtureConnection *, const QTcpSocket *> m_socketOf;
    QHash<const QTcpSocket *, QByteArray> m_hostOf; // connections whose request has come
    QHash<QByteArray, int> m_openTo;                // by host
    QHash<QByteArray, int> m_mostOpenTo;
    QHash<QByteArray, int> m_rangeRequests; // per route
    QByteArray m_proxyAuthorization;        // "Basic ..." demanded of proxied requests; empty: none
};
