/*
 * Serves one HTTP request on an accepted socket and plays back the answer it is given, faults
 * included. Incoming bytes gather until the head is complete, are parsed into a RecordedRequest
 * and go to the answerer, whose FixtureResponse drives the rest. Socket signals and timers share
 * m_phase: a callback first checks that its phase still holds, so a client that leaves early turns
 * pending timers into no-ops. Pump moves bytes up to the nearest limit, and AtLimit chooses what
 * follows there: stall, reset, pause or close.
 */
#include "support/FixtureConnection.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <optional>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

namespace {

constexpr qsizetype MaxHeadSize = 64 * 1024;
constexpr qint64 BlockSize = 256 * 1024;      // one write into the socket
constexpr qint64 HighWater = 1024 * 1024;     // top the socket buffer up to about this much
// A 24-byte body is announced as 1024, so the client sees the connection end 1000 bytes short.
constexpr qint64 OverstatedExtra = 1000;

QByteArray ReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 410: return "Gone";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Index just past the blank line ending the head, or -1 while it is incomplete.
qsizetype HeadEnd(const QByteArray &buffer)
{
    // Both line endings are accepted and the earlier match wins. In "GET / HTTP/1.1\r\n\r\n" it is
    // at 15, so the head ends at 18, its full length.
    const qsizetype bare = buffer.indexOf("\n\n");
    const qsizetype crlf = buffer.indexOf("\n\r\n");
    if (bare < 0 && crlf < 0)
        return -1;
    if (crlf < 0 || (bare >= 0 && bare < crlf))
        return bare + 2;
    return crlf + 3;
}

// "user@host:port" or "[::1]:port" -> the host alone, lower case.
QByteArray HostOf(QByteArray authority)
{
    authority = authority.mid(authority.lastIndexOf('@') + 1);
    const qsizetype end = authority.startsWith('[') ? authority.indexOf(']') + 1 : authority.indexOf(':');
    return (end > 0 ? authority.left(end) : authority).toLower();
}

std::optional<RecordedRequest> ParseHead(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.first().simplified().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
        return std::nullopt;

    RecordedRequest request;
    request.method = requestLine[0];
    request.target = requestLine[1];
    request.version = requestLine[2];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.emplace_back(lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed());
    }

    // A client talking to a proxy sends the whole address as its target. A CONNECT target lacks
    // the scheme, so it takes the other branch and its host comes from the Host header.
    static constexpr QByteArrayView Scheme = "http://";
    if (request.target.left(Scheme.size()).toLower() == Scheme) {
        const QByteArray rest = request.target.mid(Scheme.size());
        qsizetype pathStart = rest.indexOf('/');
        const qsizetype queryStart = rest.indexOf('?');
        // A query may start before any slash: "a.test?u=/x" splits at the '?', and the path
        // becomes "/?u=/x".
        if (pathStart < 0 || (queryStart >= 0 && queryStart < pathStart))
            pathStart = queryStart;
        request.viaProxy = true;
        request.host = HostOf(pathStart < 0 ? rest : rest.left(pathStart));
        request.path = pathStart < 0 ? QByteArray("/") : rest.mid(pathStart);
        if (request.path.startsWith('?'))
            request.path.prepend('/');
    } else {
        request.host = HostOf(request.header("Host"));
        request.path = request.target;
    }
    return request;
}

FixtureResponse BadRequest()
{
    FixtureResponse response;
    response.status = 400;
    response.body = "Bad request\n";
    return response;
}

// Bytes the kernel still holds unsent for the socket; a reset must not discard them.
qint64 UnsentInKernel([[maybe_unused]] qintptr descriptor)
{
#ifdef Q_OS_LINUX
    int unsent = 0;
    if (ioctl(int(descriptor), SIOCOUTQ, &unsent) == 0)
        return unsent;
#endif
    return 0;
}

} // namespace

FixtureConnection::FixtureConnection(QTcpSocket *socket, Answerer answerer, QObject *parent)
    : QObject(parent), m_socket(socket), m_answerer(std::move(answerer))
{
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &FixtureConnection::ReadHead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &FixtureConnection::Pump);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        m_phase = Phase::Closing;
        emit closed(this);
    });
}

FixtureConnection::~FixtureConnection()
{
    // Unhooked first, because close() can emit disconnected, which would announce closed to the
    // server from a half-destroyed object.
    m_socket->disconnect(this);
    m_socket->close();
}

void FixtureConnection::ReadHead()
{
    if (m_phase != Phase::ReadingHead) {
        m_socket->readAll(); // nothing after the head is used
        return;
    }
    m_head += m_socket->readAll();
    const qsizetype end = HeadEnd(m_head);
    if (end < 0) {
        // The limit counts only while the blank line is missing. Respond leaves ReadingHead, so
        // later bytes are drained and no second answer starts.
        if (m_head.size() > MaxHeadSize)
            Respond(BadRequest());
        return;
    }
    const std::optional<RecordedRequest> request = ParseHead(m_head.left(end));
    if (!request) {
        Respond(BadRequest());
        return;
    }
    // Set before Respond, which may send the head before it returns.
    m_headOnly = request->method == "HEAD";
    Respond(m_answerer(*request));
}

void FixtureConnection::Respond(const FixtureResponse &response)
{
    m_response = response;
    m_bodySize = m_response.generatedSize >= 0 ? m_response.generatedSize : m_response.body.size();
    m_phase = Phase::DelayingHead;
    if (m_response.headerDelayMs > 0)
        QTimer::singleShot(m_response.headerDelayMs, this, &FixtureConnection::SendHead);
    else
        SendHead();
}

void FixtureConnection::SendHead()
{
    if (m_phase != Phase::DelayingHead)
        return; // the client left during the delay
    if (m_response.resetBeforeHead) {
        m_phase = Phase::Resetting;
        ResetWhenFlushed();
        return;
    }
    m_socket->write(m_response.rawHead.isEmpty() ? Head() : m_response.rawHead);

    // Only after Head() has stated the real size, as a HEAD answer still announces the body's
    // length.
    if (m_headOnly)
        m_bodySize = 0;
    // Clamped so that the limit can be reached: stallAfter 500 on a 100-byte body stalls at 100,
    // with the connection left open.
    if (m_response.stallAfter >= 0)
        m_stallAt = std::min(m_response.stallAfter, m_bodySize);
    if (m_response.resetAfter >= 0)
        m_resetAt = std::min(m_response.resetAfter, m_bodySize);
    // With pieces the first limit is 0, so Pump goes straight to AtLimit and the first pause comes
    // before any body byte.
    m_pieceEnd = m_response.pieces.empty() ? Unlimited : 0;
    m_phase = Phase::Sending;
    Pump();
}

QByteArray FixtureConnection::Head() const
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(m_response.status) + ' ' + ReasonPhrase(m_response.status) + "\r\n";
    if (m_response.length != FixtureResponse::Length::Missing) {
        const qint64 stated = m_bodySize + (m_response.length == FixtureResponse::Length::Overstated ? OverstatedExtra : 0);
        head += "Content-Length: " + QByteArray::number(stated) + "\r\n";
    }
    head += "Connection: close\r\n";
    for (const auto &[name, value] : m_response.headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    return head;
}

void FixtureConnection::Pump()
{
    if (m_phase != Phase::Sending)
        return;
    // Runs again on bytesWritten until the nearest limit is reached. A block is added only while
    // less than 1 MiB waits, so the buffer stays below 1.25 MiB.
    const qint64 limit = std::min({m_bodySize, m_pieceEnd, m_stallAt, m_resetAt});
    while (m_sent < limit && m_socket->bytesToWrite() < HighWater)
        WriteBody(std::min(BlockSize, limit - m_sent));
    if (m_sent == limit)
        AtLimit();
}

void FixtureConnection::WriteBody(qint64 count)
{
    if (m_response.generatedSize < 0) {
        m_socket->write(m_response.body.constData() + m_sent, count);
    } else {
        // Pump caps count at BlockSize, so the buffer fits. Adding generatedOffset makes a partial
        // answer carry the same bytes as that stretch of the whole.
        m_block.resize(BlockSize);
        FixtureServer::FillPatternBytes(m_block.data(), m_response.generatedOffset + m_sent, count);
        m_socket->write(m_block.constData(), count);
    }
    m_sent += count;
}

void FixtureConnection::AtLimit()
{
    // The order decides ties: stall beats reset, and both beat the normal close at the body's end.
    // Stalled lasts until the client disconnects or the connection is deleted.
    if (m_sent == m_stallAt) {
        m_phase = Phase::Stalled;
    } else if (m_sent == m_resetAt) {
        m_phase = Phase::Resetting;
        ResetWhenFlushed();
    } else if (m_sent == m_bodySize && m_nextPiece == m_response.pieces.size()) {
        Close();
    } else if (m_nextPiece < m_response.pieces.size()) {
        m_phase = Phase::Pausing;
        QTimer::singleShot(m_response.pieces[m_nextPiece].second, this, &FixtureConnection::StartNextPiece);
    } else {
        m_pieceEnd = Unlimited; // the rest follows the last piece at once
        Pump();
    }
}

void FixtureConnection::StartNextPiece()
{
    if (m_phase != Phase::Pausing)
        return; // the client left during the pause
    // A negative size counts as 0: a limit below m_sent would never equal it, and sending would
    // hang. The index moves on before Pump, which can reach AtLimit at once and read it.
    m_pieceEnd = m_sent + std::max<qint64>(0, m_response.pieces[m_nextPiece].first);
    ++m_nextPiece;
    m_phase = Phase::Sending;
    Pump();
}

// Everything sent so far reaches the client before the reset, so the byte count it sees is exact.
void FixtureConnection::ResetWhenFlushed()
{
    if (m_phase != Phase::Resetting)
        return;
    // Polls every millisecond, since the draining of the kernel's queue raises no Qt signal.
    if (m_socket->bytesToWrite() > 0 || UnsentInKernel(m_socket->socketDescriptor()) > 0) {
        QTimer::singleShot(1, this, &FixtureConnection::ResetWhenFlushed);
        return;
    }
    const linger abortive{1, 0}; // close with RST instead of FIN
    setsockopt(m_socket->socketDescriptor(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&abortive), sizeof abortive);
    m_socket->abort();
}

void FixtureConnection::Close()
{
    // Set first so that bytesWritten signals during the final flush do not pump again.
    m_phase = Phase::Closing;
    m_socket->disconnectFromHost();
}
