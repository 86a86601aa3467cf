#include "app/SingleInstance.h"

#include "core/SiteConstants.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

const QString InstanceClassName = QStringLiteral("Quillmark Made by Tarsel Software");
const QByteArray ShowRequest = QByteArrayLiteral("show-instance\n");
const QByteArray Acknowledgement = QByteArrayLiteral("shown\n");
constexpr int ConnectTimeoutMs = 1000;
constexpr int AnswerTimeoutMs = 3000;

QString UserId()
{
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

} // namespace

QString SingleInstance::DefaultServerName()
{
    return InstanceClassName + QLatin1Char('-') + UserId();
}

SingleInstance::SingleInstance(QString serverName, QObject *parent)
    : QObject(parent),
      m_serverName(std::move(serverName))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::Accept);
}

bool SingleInstance::Claim()
{
    if (AskRunningInstanceToShow())
        return false;
    Listen();
    return true;
}

bool SingleInstance::AskRunningInstanceToShow()
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(ConnectTimeoutMs))
        return false;
    socket.write(ShowRequest);
    const QDeadlineTimer deadline(AnswerTimeoutMs);
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return false;
    }
    return socket.readLine() == Acknowledgement;
}

void SingleInstance::Listen()
{
    // Nobody answered: whatever is left under the name is stale.
    QLocalServer::removeServer(m_serverName);
    m_server.listen(m_serverName);
}

void SingleInstance::Accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Answer(socket); });
        Answer(socket);
    }
}

void SingleInstance::Answer(QLocalSocket *socket)
{
    if (!socket->canReadLine())
        return;
    if (socket->readLine() != ShowRequest) {
        socket->disconnectFromServer();
        return;
    }
    emit showRequested();
    socket->write(Acknowledgement);
    socket->disconnectFromServer();
}
