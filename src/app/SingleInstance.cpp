#include "app/SingleInstance.h"

#include "app/AppLog.h"
#include "app/InstanceFolder.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalSocket>

#include <cstdio>
#include <memory>

namespace {

const QString InstanceClassName = QStringLiteral("Quillmark Made by Tarsel Software");
// A request is any number of "open <percent-encoded address>" lines, then the show line,
// which alone is the bare show request.
const QByteArray OpenPrefix = QByteArrayLiteral("open ");
const QByteArray ShowRequest = QByteArrayLiteral("show-instance\n");
const QByteArray Acknowledgement = QByteArrayLiteral("shown\n");
constexpr qint64 MaxLineBytes = 64 * 1024;
constexpr qsizetype MaxAddresses = 10000;
constexpr int ConnectTimeoutMs = 1000;
constexpr int RetryPauseMs = 50;

// The desktop session the program shows on: its display, with ":0" and ":0.0" the same.
QString SessionName()
{
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!wayland.isEmpty())
        return wayland;
    QString x11 = qEnvironmentVariable("DISPLAY");
    if (!x11.isEmpty()) {
        const qsizetype screen = x11.indexOf(QLatin1Char('.'), x11.lastIndexOf(QLatin1Char(':')));
        if (screen > 0)
            x11.truncate(screen);
        return x11;
    }
    return qEnvironmentVariable("XDG_SESSION_ID");
}

QByteArray Request(const QStringList &addresses)
{
    QByteArray request;
    for (const QString &address : addresses)
        request += OpenPrefix + address.toUtf8().toPercentEncoding() + '\n';
    return request + ShowRequest;
}

void Warn(const char *text)
{
    std::fprintf(stderr, "quillmark: %s\n", text);
}

} // namespace

QString SingleInstance::DefaultServerPath()
{
    const QString folder = InstanceFolder();
    if (folder.isEmpty())
        return QString();
    const QByteArray session = QCryptographicHash::hash(SessionName().toUtf8(), QCryptographicHash::Sha256);
    const QString name = InstanceClassName + QLatin1Char('-') + QString::fromLatin1(session.toHex().left(16));
#ifdef Q_OS_UNIX
    return folder + QLatin1Char('/') + name;
#else
    return name;
#endif
}

SingleInstance::SingleInstance(QString serverPath, QObject *parent)
    : QObject(parent),
      m_serverPath(std::move(serverPath)),
      m_lock(m_serverPath + QStringLiteral(".lock"))
{
    // Stale only when the process that took it is gone, however long it has been held.
    m_lock.setStaleLockTime(0);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::Accept);
}

SingleInstance::Outcome SingleInstance::Claim(const QStringList &addresses, int handOverTimeoutMs)
{
    if (m_serverPath.isEmpty()) {
        Warn("no private folder for the instance socket; running without the single-instance check");
        return Outcome::Running;
    }
    const QDeadlineTimer deadline(handOverTimeoutMs);
    for (int pause = 0; !m_lock.tryLock(pause); pause = RetryPauseMs) {
        if (m_lock.error() != QLockFile::LockFailedError) {
            Warn("cannot take the instance lock; running without the single-instance check");
            return Outcome::Running;
        }
        // A live process holds the lock: it is running, or still starting and not yet
        // listening.
        const Delivery delivery = HandOver(addresses, deadline);
        if (delivery == Delivery::Delivered)
            return Outcome::HandedOver;
        if (delivery == Delivery::NoAnswer || deadline.hasExpired()) {
            Warn("the running instance does not answer");
            return Outcome::NoAnswer;
        }
    }
    Listen();
    return Outcome::Running;
}

SingleInstance::Delivery SingleInstance::HandOver(const QStringList &addresses, const QDeadlineTimer &deadline) const
{
    QLocalSocket socket;
    socket.connectToServer(m_serverPath);
    if (!socket.waitForConnected(ConnectTimeoutMs))
        return Delivery::NotListening;
    socket.write(Request(addresses));
    while (!socket.canReadLine()) {
        if (deadline.hasExpired())
            return Delivery::NoAnswer;
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))
            && socket.state() != QLocalSocket::ConnectedState)
            return Delivery::NotListening; // it went away: its lock is stale now
    }
    return socket.readLine() == Acknowledgement ? Delivery::Delivered : Delivery::NoAnswer;
}

void SingleInstance::Listen()
{
    // Only the lock holder gets here: anything left under the name is stale.
    QLocalServer::removeServer(m_serverPath);
    if (m_server.listen(m_serverPath))
        return;
    // Later starts must not wait for an instance nobody can reach: they run on their own.
    Warn("cannot listen for later starts; running without the single-instance check");
    m_lock.unlock();
}

void SingleInstance::Accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        auto addresses = std::make_shared<QStringList>();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, addresses] { Read(socket, *addresses); });
        Read(socket, *addresses);
    }
}

void SingleInstance::Read(QLocalSocket *socket, QStringList &addresses)
{
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(MaxLineBytes);
        if (line == ShowRequest) {
            // Answered first, so the later start ends whatever showing the window does.
            socket->write(Acknowledgement);
            socket->disconnectFromServer();
            emit showRequested(addresses);
            return;
        }
        if (!line.startsWith(OpenPrefix) || !line.endsWith('\n') || addresses.size() >= MaxAddresses) {
            qCWarning(lcApp) << "hand-over refused: not an address line, or too many";
            socket->abort();
            return;
        }
        addresses.append(QString::fromUtf8(QByteArray::fromPercentEncoding(line.sliced(OpenPrefix.size()).chopped(1))));
    }
    if (socket->bytesAvailable() >= MaxLineBytes) {
        qCWarning(lcApp) << "hand-over refused: a line too long";
        socket->abort();
    }
}
