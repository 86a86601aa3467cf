/*
 * Runs an HTTP server for tests that answers from a table of routes and records what was asked.
 * Each accepted socket gets a FixtureConnection, which calls back once a head parses; Answer then
 * records the request, checks proxy credentials, finds the route and fits a copy of its response
 * to the range and pace. A head that does not parse is refused by the connection and reaches
 * neither requests() nor the counts by host. Generated bodies come from a pattern computable at
 * any offset, so a test can check a stretch without holding the whole.
 */
#include "support/FixtureServer.h"

#include "support/FixtureConnection.h"

#include <QtEndian>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace {

// Every 8-byte word of the pattern is a cheap hash of its index: one multiply, and the
// high half folded into the low so no byte repeats with a short period.
quint64 Mix(quint64 word)
{
    const quint64 x = (word ^ 0x5851F42D4C957F2Dull) * 0x9E3779B97F4A7C15ull;
    return x ^ (x >> 32);
}

// Hosts match ignoring case; the path keeps its case.
QByteArray RouteKey(const QByteArray &hostAndPath)
{
    // Keys hold no port, and a host's root needs its slash: "A.test/File" becomes "a.test/File",
    // while "A.test" does not match a request for "/".
    qsizetype slash = hostAndPath.indexOf('/');
    if (slash < 0)
        slash = hostAndPath.size();
    return hostAndPath.left(slash).toLower() + hostAndPath.mid(slash);
}

QByteArray HeaderOf(const FixtureResponse &response, const QByteArray &name)
{
    for (const auto &[key, value] : response.headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// Cuts the body down to the range asked for, as a server that honours ranges does: all
// of it when If-Range names another version, 416 past its end.
void ApplyRange(const RecordedRequest &request, FixtureResponse &response)
{
    static constexpr QByteArrayView Unit = "bytes=";
    const QByteArray range = request.header("Range");
    if (!range.startsWith(Unit))
        return;
    if (const QByteArray version = request.header("If-Range");
        !response.ignoresIfRange && !version.isEmpty() && version != HeaderOf(response, "ETag") && version != HeaderOf(response, "Last-Modified"))
        return;
    // Only a single range with a start is served. "bytes=-500" has no first number and
    // "bytes=0-1,5-6" splits into three parts, so both get the whole body.
    const QList<QByteArray> bounds = range.mid(Unit.size()).split('-');
    bool firstOk = false;
    bool lastOk = false;
    const qint64 first = bounds.value(0).toLongLong(&firstOk);
    qint64 last = bounds.value(1).toLongLong(&lastOk);
    const bool generated = response.generatedSize >= 0;
    const qint64 size = generated ? response.generatedSize : response.body.size();
    if (bounds.size() == 2 && firstOk && first >= size) {
        response.status = 416;
        response.headers.emplace_back("Content-Range", "bytes */" + QByteArray::number(size));
        response.body.clear();
        // Back to a negative size, or the connection would still send the generated body.
        response.generatedSize = -1;
        return;
    }
    if (bounds.size() != 2 || !firstOk || (lastOk && last < first))
        return;
    // An open or too distant end stops at the last byte: of 1000 bytes, "900-" and "900-2000" both
    // give 900 to 999.
    if (!lastOk || last >= size)
        last = size - 1;
    response.status = 206;
    response.headers.emplace_back("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' +
                                                       QByteArray::number(size));
    if (generated) {
        response.generatedOffset += first;
        response.generatedSize = last - first + 1;
    } else {
        response.body = response.body.mid(first, last - first + 1);
    }
}

// The body in pieces every 50 ms, at the given rate.
void Pace(FixtureResponse &response)
{
    constexpr int PauseMs = 50;
    const qint64 size = response.generatedSize >= 0 ? response.generatedSize : response.body.size();
    // At 1,000,000 bytes a second a piece is 50,000, so 120,000 bytes go as 50,000, 50,000 and
    // 20,000. The floor of 1 keeps the loop advancing at very low rates.
    const qint64 piece = std::max<qint64>(1, response.bytesPerSecond * PauseMs / 1000);
    for (qint64 sent = 0; sent < size; sent += piece)
        response.pieces.emplace_back(std::min(piece, size - sent), PauseMs);
}

} // namespace

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

FixtureServer::FixtureServer(QObject *parent, const QHostAddress &address)
    : QObject(parent), m_listener(new QTcpServer(this))
{
    // A batch opens many connections at once.
    m_listener->setListenBacklogSize(256);
    m_listener->setMaxPendingConnections(256);
    connect(m_listener, &QTcpServer::newConnection, this, &FixtureServer::AcceptPending);
    if (!m_listener->listen(address, 0))
        qFatal("FixtureServer cannot listen: %s", qPrintable(m_listener->errorString()));
}

FixtureServer::~FixtureServer()
{
    m_listener->close();
    // Deleted while the members their callbacks use still exist. Their destructors unhook the
    // socket first, so Forget does not run and change the list during the loop.
    qDeleteAll(m_connections);
}

quint16 FixtureServer::port() const
{
    return m_listener->serverPort();
}

QString FixtureServer::origin() const
{
    return QStringLiteral("http://") + proxy();
}

QString FixtureServer::proxy() const
{
    return Host() + QStringLiteral(":%1").arg(port());
}

QString FixtureServer::Host() const
{
    const QHostAddress address = m_listener->serverAddress();
    return address.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                                                               : address.toString();
}

std::function<ProxySettings()> FixtureServer::proxySource() const
{
    // The settings are built once, at this call; the returned function holds its own copy and does
    // not refer to the server.
    return [proxies = OneProxyForAll(proxy().toStdString())] { return proxies; };
}

void FixtureServer::route(const QByteArray &hostAndPath, const FixtureResponse &response)
{
    m_routes.insert(RouteKey(hostAndPath), response);
}

void FixtureServer::requireProxyCredentials(const QByteArray &user, const QByteArray &password)
{
    m_proxyAuthorization = "Basic " + (user + ':' + password).toBase64();
}

void FixtureServer::redirect(const QByteArray &hostAndPath, const QByteArray &targetUrl)
{
    FixtureResponse response;
    response.status = 302;
    response.headers = {{"Location", targetUrl}};
    response.body = "Moved to " + targetUrl + "\n";
    route(hostAndPath, response);
}

std::vector<RecordedRequest> FixtureServer::requests() const
{
    return m_requests;
}

int FixtureServer::openConnections() const
{
    return int(m_connections.size());
}

int FixtureServer::mostOpenConnections() const
{
    return m_mostOpen;
}

int FixtureServer::mostOpenConnectionsTo(const QByteArray &host) const
{
    // Looked up as given: hosts are counted in lower case and without port, so the name must be
    // passed that way.
    return m_mostOpenTo.value(host);
}

QList<QByteArray> FixtureServer::requestedRanges(const QByteArray &hostAndPath) const
{
    QList<QByteArray> ranges;
    const QByteArray key = RouteKey(hostAndPath);
    for (const RecordedRequest &request : m_requests) {
        // A request without a Range header adds an empty entry, so the list's length is the number
        // of requests.
        if (request.host + request.path == key)
            ranges.append(request.header("Range"));
    }
    return ranges;
}

char FixtureServer::PatternByte(qint64 index)
{
    // Byte 11 lies in word 1 at place 3, so it is Mix(1) shifted right by 24. The little-endian
    // store in FillPatternBytes must match this order.
    return char(Mix(quint64(index) >> 3) >> (8 * (index & 7)));
}

QByteArray FixtureServer::PatternBytes(qint64 offset, qint64 count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    FillPatternBytes(bytes.data(), offset, count);
    return bytes;
}

void FixtureServer::FillPatternBytes(char *out, qint64 offset, qint64 count)
{
    // Single bytes up to a word boundary, then whole words, then the rest: offset 5 and count 20
    // give 3 bytes, two words and 1 byte.
    qint64 i = 0;
    for (; i < count && ((offset + i) & 7) != 0; ++i)
        out[i] = PatternByte(offset + i);
    for (; i + 8 <= count; i += 8)
        qToLittleEndian(Mix(quint64(offset + i) >> 3), out + i);
    for (; i < count; ++i)
        out[i] = PatternByte(offset + i);
}

void FixtureServer::AcceptPending()
{
    while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
        auto *connection = new FixtureConnection(
            socket,
            [this, socket](const RecordedRequest &request) {
                CountOpenTo(socket, request.host);
                return Answer(request);
            },
            this);
        connect(connection, &FixtureConnection::closed, this, &FixtureServer::Forget);
        m_connections.append(connection);
        m_socketOf.insert(connection, socket);
        m_mostOpen = std::max(m_mostOpen, int(m_connections.size()));
    }
}

FixtureResponse FixtureServer::Answer(const RecordedRequest &request)
{
    // Recorded before any decision, so refused and unrouted requests show up too. The route is
    // looked up after the signal, so a directly connected slot can still set it.
    m_requests.push_back(request);
    emit requestReceived(request);
    if (!m_proxyAuthorization.isEmpty() && (request.viaProxy || request.method == "CONNECT")
        && request.header("Proxy-Authorization") != m_proxyAuthorization) {
        FixtureResponse refused = FixtureResponse::Literal("Proxy credentials needed\n");
        refused.status = 407;
        refused.headers = {{"Proxy-Authenticate", "Basic realm=\"fixture\""}};
        return refused;
    }
    const QByteArray key = request.host + request.path;
    const auto found = m_routes.constFind(key);
    if (found != m_routes.cend()) {
        // A copy, since range and pace change it and the route must stay intact for later
        // requests.
        FixtureResponse response = *found;
        const bool ranged = !request.header("Range").isEmpty();
        const int rangedCount = ranged ? ++m_rangeRequests[key] : 0;
        // Counted per address: with wholeForRangeRequest 2, the second request carrying a Range
        // gets the whole body.
        if (response.servesRanges && !(ranged && rangedCount == response.wholeForRangeRequest))
            ApplyRange(request, response);
        // After ApplyRange, so the pieces are cut from the bytes actually sent. Pieces set on the
        // route win over the rate.
        if (response.bytesPerSecond > 0 && response.pieces.empty())
            Pace(response);
        return response;
    }
    FixtureResponse missing;
    missing.status = 404;
    missing.body = "No route for " + key + "\n";
    return missing;
}

// Each connection carries one request, so the host it asked for holds it until it closes.
void FixtureServer::CountOpenTo(const QTcpSocket *socket, const QByteArray &host)
{
    m_hostOf.insert(socket, host);
    m_mostOpenTo[host] = std::max(m_mostOpenTo.value(host), ++m_openTo[host]);
}

void FixtureServer::Forget(FixtureConnection *connection)
{
    // A connection closed before its head parsed has no entry. Erasing the entry keeps a later
    // socket at the same memory address from finding an old host.
    if (const auto host = m_hostOf.constFind(m_socketOf.take(connection)); host != m_hostOf.cend()) {
        --m_openTo[*host];
        m_hostOf.erase(host);
    }
    m_connections.removeOne(connection);
    // Deleted later because this runs inside the connection's own signal.
    connection->deleteLater();
}

FixtureResponse FixtureResponse::Literal(const QByteArray &body)
{
    FixtureResponse response;
    response.body = body;
    return response;
}

FixtureResponse FixtureResponse::Generated(qint64 size)
{
    FixtureResponse response;
    response.generatedSize = size;
    return response;
}
