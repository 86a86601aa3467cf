#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <map>
#include <memory>

class QTcpServer;
class QTcpSocket;

// A SOCKS5 proxy on 127.0.0.1 that demands a user name and password (RFC 1929) and knows
// only CONNECT. Whatever host is asked for, it connects to one port on 127.0.0.1, so real
// addresses are answered by a local server.
class SocksServer final : public QObject
{
    Q_OBJECT
public:
    SocksServer(QByteArray user, QByteArray password, quint16 targetPort, QObject *parent = nullptr);
    ~SocksServer() override;

    quint16 port() const;
    // "host:port" of every CONNECT asked for after a granted login, in order.
    QStringList destinations() const { return m_destinations; }
    int refusedLogins() const { return m_refusedLogins; }

private:
    struct Session;

    void AcceptPending();
    void OnClientData(QTcpSocket *client);
    void Greet(QTcpSocket *client, Session &session);
    void LogIn(QTcpSocket *client, Session &session);
    void Connect(QTcpSocket *client, Session &session);
    void Forget(QTcpSocket *client);

    QTcpServer *m_listener;
    QByteArray m_user;
    QByteArray m_password;
    quint16 m_targetPort;
    std::map<QTcpSocket *, std::unique_ptr<Session>> m_sessions;
    QStringList m_destinations;
    int m_refusedLogins = 0;
};
