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
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.emplace_back(lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed());
    }

    static constexpr QByteArrayView Scheme = "http://";
    if (request.target.left(Scheme.size()).toLower() == Scheme) {
        const QByteArray rest = request.target.mid(Scheme.size());
        qsizetype pathStart = rest.indexOf('/');
        const qsizetype queryStart = rest.indexOf('?');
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
    : QObject(parent), socket_(socket), answerer_(std::move(answerer))
{
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, &FixtureConnection::ReadHead);
    connect(socket_, &QTcpSocket::bytesWritten, this, &FixtureConnection::Pump);
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        phase_ = Phase::Closing;
        emit closed(this);
    });
}

FixtureConnection::~FixtureConnection()
{
    socket_->disconnect(this);
    socket_->close();
}

void FixtureConnection::ReadHead()
{
    if (phase_ != Phase::ReadingHead) {
        socket_->readAll(); // nothing after the head is used
        return;
    }
    head_ += socket_->readAll();
    const qsizetype end = HeadEnd(head_);
    if (end < 0) {
        if (head_.size() > MaxHeadSize)
            Respond(BadRequest());
        return;
    }
    const std::optional<RecordedRequest> request = ParseHead(head_.left(end));
    if (!request) {
        Respond(BadRequest());
        return;
    }
    headOnly_ = request->method == "HEAD";
    Respond(answerer_(*request));
}

void FixtureConnection::Respond(const FixtureResponse &response)
{
    response_ = response;
    bodySize_ = response_.generatedSize >= 0 ? response_.generatedSize : response_.body.size();
    phase_ = Phase::DelayingHead;
    if (response_.headerDelayMs > 0)
        QTimer::singleShot(response_.headerDelayMs, this, &FixtureConnection::SendHead);
    else
        SendHead();
}

void FixtureConnection::SendHead()
{
    if (phase_ != Phase::DelayingHead)
        return; // the client left during the delay
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response_.status) + ' ' + ReasonPhrase(response_.status) + "\r\n";
    if (response_.length != FixtureResponse::Length::Missing) {
        const qint64 stated = bodySize_ + (response_.length == FixtureResponse::Length::Overstated ? OverstatedExtra : 0);
        head += "Content-Length: " + QByteArray::number(stated) + "\r\n";
    }
    head += "Connection: close\r\n";
    for (const auto &[name, value] : response_.headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    socket_->write(head);

    if (headOnly_)
        bodySize_ = 0;
    if (response_.stallAfter >= 0)
        stallAt_ = std::min(response_.stallAfter, bodySize_);
    if (response_.resetAfter >= 0)
        resetAt_ = std::min(response_.resetAfter, bodySize_);
    pieceEnd_ = response_.pieces.empty() ? Unlimited : 0;
    phase_ = Phase::Sending;
    Pump();
}

void FixtureConnection::Pump()
{
    if (phase_ != Phase::Sending)
        return;
    const qint64 limit = std::min({bodySize_, pieceEnd_, stallAt_, resetAt_});
    while (sent_ < limit && socket_->bytesToWrite() < HighWater)
        WriteBody(std::min(BlockSize, limit - sent_));
    if (sent_ == limit)
        AtLimit();
}

void FixtureConnection::WriteBody(qint64 count)
{
    if (response_.generatedSize < 0) {
        socket_->write(response_.body.constData() + sent_, count);
    } else {
        block_.resize(BlockSize);
        FixtureServer::FillPatternBytes(block_.data(), sent_, count);
        socket_->write(block_.constData(), count);
    }
    sent_ += count;
}

void FixtureConnection::AtLimit()
{
    if (sent_ == stallAt_) {
        phase_ = Phase::Stalled;
    } else if (sent_ == resetAt_) {
        phase_ = Phase::Resetting;
        ResetWhenFlushed();
    } else if (sent_ == bodySize_) {
        Close();
    } else if (nextPiece_ < response_.pieces.size()) {
        phase_ = Phase::Pausing;
        QTimer::singleShot(response_.pieces[nextPiece_].second, this, &FixtureConnection::StartNextPiece);
    } else {
        pieceEnd_ = Unlimited; // the rest follows the last piece at once
        Pump();
    }
}

void FixtureConnection::StartNextPiece()
{
    if (phase_ != Phase::Pausing)
        return; // the client left during the pause
    pieceEnd_ = sent_ + std::max<qint64>(0, response_.pieces[nextPiece_].first);
    ++nextPiece_;
    phase_ = Phase::Sending;
    Pump();
}

// Everything sent so far reaches the client before the reset, so the byte count it sees is exact.
void FixtureConnection::ResetWhenFlushed()
{
    if (phase_ != Phase::Resetting)
        return;
    if (socket_->bytesToWrite() > 0 || UnsentInKernel(socket_->socketDescriptor()) > 0) {
        QTimer::singleShot(1, this, &FixtureConnection::ResetWhenFlushed);
        return;
    }
    const linger abortive{1, 0}; // close with RST instead of FIN
    setsockopt(socket_->socketDescriptor(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&abortive), sizeof abortive);
    socket_->abort();
}

void FixtureConnection::Close()
{
    phase_ = Phase::Closing;
    socket_->disconnectFromHost();
}
