/*
 * Carries each client through the SOCKS5 stages in order: greeting, login, request, connecting,
 * relaying. OnClientData appends what arrives to the session's buffer and calls the handler for
 * the stage. A handler returns while its message is incomplete; otherwise it removes the message
 * and, on success, moves to the next stage, as one read may hold several messages. Sessions are
 * keyed by client socket and end in Forget, when that client disconnects.
 */
#include "support/SocksServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <utility>

namespace {

constexpr char Version = 5;
constexpr char LoginVersion = 1;
constexpr char UserPasswordMethod = 2;
constexpr char NoMethod = char(0xFF);
constexpr char ConnectCommand = 1;
constexpr char IPv4 = 1;
constexpr char DomainName = 3;
constexpr char IPv6 = 4;

// A reply to a request: its code and an IPv4 bound address of 0.0.0.0:0.
QByteArray Reply(char code)
{
    // The length 8 is given because the literal begins with a zero byte, at which a plain
    // conversion would stop. With the version and the code the reply is 10 bytes.
    return QByteArray("\x05") + code + QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
}

} // namespace

struct SocksServer::Session
{
    enum class Stage { Greeting, Login, Request, Connecting, Relaying } stage = Stage::Greeting;
    QByteArray buffer;
    QTcpSocket *target = nullptr; // a child of the client's socket
};

SocksServer::SocksServer(QByteArray user, QByteArray password, quint16 targetPort, QObject *parent)
    : QObject(parent)
    , m_listener(new QTcpServer(this))
    , m_user(std::move(user))
    , m_password(std::move(password))
    , m_targetPort(targetPort)
{
    connect(m_listener, &QTcpServer::newConnection, this, &SocksServer::AcceptPending);
    // Port 0 lets the system pick a free port, which port() then reports.
    if (!m_listener->listen(QHostAddress(QHostAddress::LocalHost), 0))
        qFatal("SocksServer cannot listen: %s", qPrintable(m_listener->errorString()));
}

SocksServer::~SocksServer()
{
    m_listener->close();
}

quint16 SocksServer::port() const
{
    return m_listener->serverPort();
}

void SocksServer::AcceptPending()
{
    // One newConnection signal can stand for several waiting clients, so the queue is emptied.
    while (QTcpSocket *client = m_listener->nextPendingConnection()) {
        m_sessions[client] = std::make_unique<Session>();
        connect(client, &QTcpSocket::readyRead, this, [this, client] { OnClientData(client); });
        connect(client, &QTcpSocket::disconnected, this, [this, client] { Forget(client); });
    }
}

void SocksServer::OnClientData(QTcpSocket *client)
{
    const auto found = m_sessions.find(client);
    if (found == m_sessions.end())
        return;
    Session &session = *found->second;
    session.buffer += client->readAll();
    switch (session.stage) {
    case Session::Stage::Greeting:
        return Greet(client, session);
    case Session::Stage::Login:
        return LogIn(client, session);
    case Session::Stage::Request:
        return Connect(client, session);
    case Session::Stage::Connecting:
        return; // kept in the buffer until the target answers
    case Session::Stage::Relaying:
        session.target->write(std::exchange(session.buffer, {}));
        return;
    }
}

// VER NMETHODS METHODS...: only the user name and password method is offered back.
void SocksServer::Greet(QTcpSocket *client, Session &session)
{
    // The cast keeps a count above 127 from turning negative where char is signed. The shortest
    // usable greeting is 05 01 02, three bytes.
    if (session.buffer.size() < 2 || session.buffer.size() < 2 + quint8(session.buffer[1]))
        return;
    const QByteArray methods = session.buffer.mid(2, quint8(session.buffer[1]));
    const bool usable = session.buffer[0] == Version && methods.contains(UserPasswordMethod);
    session.buffer.remove(0, 2 + methods.size());
    client->write(QByteArray(1, Version) + (usable ? UserPasswordMethod : NoMethod));
    if (!usable) {
        // Nothing may touch session after this: disconnectFromHost can emit disconnected at once,
        // and Forget then destroys the session.
        client->disconnectFromHost();
        return;
    }
    session.stage = Session::Stage::Login;
    LogIn(client, session);
}

// VER ULEN UNAME PLEN PASSWD (RFC 1929).
void SocksServer::LogIn(QTcpSocket *client, Session &session)
{
    const QByteArray &in = session.buffer;
    if (in.size() < 2)
        return;
    const qsizetype userLength = quint8(in[1]);
    if (in.size() < 2 + userLength + 1)
        return;
    // With user bob and password pw the lengths sit at offsets 1 and 5, the password starts at 6
    // and the message is 8 bytes.
    const qsizetype passwordLength = quint8(in[2 + userLength]);
    const qsizetype total = 2 + userLength + 1 + passwordLength;
    if (in.size() < total)
        return;
    // Compared before the removal below, since in refers to the buffer itself.
    const bool granted = in[0] == LoginVersion && in.mid(2, userLength) == m_user
                         && in.mid(3 + userLength, passwordLength) == m_password;
    session.buffer.remove(0, total);
    client->write(QByteArray(1, LoginVersion) + char(granted ? 0 : 1));
    if (!granted) {
        ++m_refusedLogins;
        client->disconnectFromHost();
        return;
    }
    session.stage = Session::Stage::Request;
    Connect(client, session);
}

// VER CMD RSV ATYP DST.ADDR DST.PORT.
void SocksServer::Connect(QTcpSocket *client, Session &session)
{
    const QByteArray &in = session.buffer;
    // Five bytes reach in[4], the length when the address is a domain name.
    if (in.size() < 5)
        return;
    qsizetype addressLength = 0;
    if (in[3] == IPv4)
        addressLength = 4;
    else if (in[3] == IPv6)
        addressLength = 16;
    else if (in[3] == DomainName)
        addressLength = 1 + quint8(in[4]);
    // An IPv4 request takes 4 + 4 + 2 = 10 bytes; the name a.test takes 4 + 7 + 2 = 13, its length
    // byte included. An unsupported request is refused without waiting for the rest.
    const qsizetype total = 4 + addressLength + 2;
    if (addressLength == 0 || in[0] != Version || in[1] != ConnectCommand) {
        client->write(Reply(7)); // command or address type not supported
        client->disconnectFromHost();
        return;
    }
    if (in.size() < total)
        return;
    const QByteArray address = in.mid(4, addressLength);
    const QString host = in[3] == DomainName ? QString::fromLatin1(address.mid(1))
                         : in[3] == IPv4     ? QHostAddress(qFromBigEndian<quint32>(address.constData())).toString()
                                             : QHostAddress(reinterpret_cast<const quint8 *>(address.constData())).toString();
    const quint16 port = qFromBigEndian<quint16>(in.constData() + 4 + addressLength);
    m_destinations.append(host + QStringLiteral(":%1").arg(port));
    session.buffer.remove(0, total);
    session.stage = Session::Stage::Connecting;

    // Owned by the client's socket, and the handlers below use the client as context, so both end
    // with it.
    session.target = new QTcpSocket(client);
    QTcpSocket *target = session.target;
    connect(target, &QTcpSocket::connected, client, [this, client] {
        const auto found = m_sessions.find(client);
        if (found == m_sessions.end())
            return;
        client->write(Reply(0));
        found->second->stage = Session::Stage::Relaying;
        // Sends on what the client wrote while the target was connecting.
        OnClientData(client);
    });
    connect(target, &QTcpSocket::readyRead, client, [client, target] { client->write(target->readAll()); });
    connect(target, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    connect(target, &QTcpSocket::errorOccurred, client, [this, client] {
        const auto found = m_sessions.find(client);
        // An error while relaying gets no SOCKS reply, as that would land amid the relayed data.
        if (found == m_sessions.end() || found->second->stage != Session::Stage::Connecting)
            return;
        client->write(Reply(5)); // connection refused
        client->disconnectFromHost();
    });
    target->connectToHost(QHostAddress(QHostAddress::LocalHost), m_targetPort);
}

void SocksServer::Forget(QTcpSocket *client)
{
    m_sessions.erase(client);
    // Deleted later, as this runs inside a signal of the client itself.
    client->deleteLater();
}
