/*
 * Lets one process per session become the running instance and later ones pass it their requests
 * over a local socket. Claim tries the lock; while another process holds it, HandOver sends the
 * request and reads a one-line answer, and once the lock is won Listen opens the socket. From then
 * on Accept wraps each incoming connection and forwards its signals as this object's own.
 * HandOverJobs uses the same exchange but leaves the lock alone.
 */
#include "app/SingleInstance.h"

#include "app/AppLog.h"
#include "app/HandOverConnection.h"
#include "app/InstanceFolder.h"
#include "core/HandOverMessage.h"
#include "net/LocalText.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalSocket>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

// Part of both the socket and the lock name: a copy with another text here would not find an
// instance running under this one.
const QString InstanceClassName = QStringLiteral("Quillmark Made by Tarsel Software");
constexpr qint64 MaxAnswerBytes = 4096;
// Requests read at once; each holds at most HandOverMessage::MaxBytes.
constexpr qsizetype MaxConnections = 8;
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
        // The search starts at the last colon, so dots in a host name are left alone:
        // "my.host:1.0" becomes "my.host:1", and ":0.0" becomes ":0". Without a screen part
        // indexOf gives -1 and the text stays whole.
        const qsizetype screen = x11.indexOf(QLatin1Char('.'), x11.lastIndexOf(QLatin1Char(':')));
        if (screen > 0)
            x11.truncate(screen);
        return x11;
    }
    return qEnvironmentVariable("XDG_SESSION_ID");
}

QByteArray Request(const QStringList &addresses)
{
    std::vector<std::string> utf8;
    utf8.reserve(static_cast<std::size_t>(addresses.size()));
    for (const QString &address : addresses)
        utf8.push_back(ToBytes(address));
    return QByteArray::fromStdString(HandOverMessage::Request(utf8));
}

void Warn(const QString &text)
{
    std::fprintf(stderr, "quillmark: %s\n", ToBytes(text).c_str());
}

} // namespace

QString SingleInstance::DefaultServerPath()
{
    const QString folder = InstanceFolder();
    if (folder.isEmpty())
        return QString();
    // A Wayland display may be given as a path with slashes, which could not stand in a file name.
    // The hash gives plain hex digits of a fixed length instead; 16 of them keep 64 bits of the
    // digest.
    const QByteArray session = QCryptographicHash::hash(SessionName().toUtf8(), QCryptographicHash::Sha256);
    const QString name = InstanceClassName + QLatin1Char('-') + QString::fromLatin1(session.toHex().left(16));
#ifdef Q_OS_UNIX
    return folder + QLatin1Char('/') + name;
#else
    return name;
#endif
}

// The lock's name is built from the member, not from the parameter, which has been moved from by
// then. This relies on m_serverPath being declared before m_lock.
SingleInstance::SingleInstance(QString serverPath, std::chrono::milliseconds readTimeout, QObject *parent)
    : QObject(parent),
      m_serverPath(std::move(serverPath)),
      m_readTimeout(readTimeout),
      m_lock(m_serverPath + QStringLiteral(".lock"))
{
    // Stale only when the process that took it is gone, however long it has been held.
    m_lock.setStaleLockTime(0);
    // Limits the socket to the user who runs this process; it takes effect only when set before
    // listen.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::Accept);
}

SingleInstance::Outcome SingleInstance::Claim(const QStringList &addresses, int handOverTimeoutMs)
{
    if (m_serverPath.isEmpty()) {
        Warn(QStringLiteral("no private folder for the instance socket; running without the single-instance check"));
        return Outcome::Running;
    }
    const QDeadlineTimer deadline(handOverTimeoutMs);
    const QByteArray request = Request(addresses);
    // The first try does not wait. Later ones wait up to 50 ms for the lock, which paces the loop
    // while its holder is not listening yet, and lets this process take over if the holder exits
    // meanwhile.
    for (int pause = 0; !m_lock.tryLock(pause); pause = RetryPauseMs) {
        // Any other error says nothing about a running instance, and trying again would not help,
        // so the program starts without the lock and without listening.
        if (m_lock.error() != QLockFile::LockFailedError) {
            Warn(QStringLiteral("cannot take the instance lock; running without the single-instance check"));
            return Outcome::Running;
        }
        // A live process holds the lock: it is running, or still starting and not yet
        // listening.
        std::string refusal;
        const Delivery delivery = HandOver(request, deadline, refusal);
        if (delivery == Delivery::Delivered)
            return Outcome::HandedOver;
        if (delivery == Delivery::Refused) {
            Warn(QStringLiteral("the running instance refused the addresses: ") + ToWidgetText(refusal));
            return Outcome::Refused;
        }
        // Only NotListening leads to another round, and only until the deadline; a connected
        // instance that stays silent has already used up the time inside HandOver.
        if (delivery == Delivery::NoAnswer || deadline.hasExpired()) {
            Warn(QStringLiteral("the running instance does not answer"));
            return Outcome::NoAnswer;
        }
    }
    Listen();
    return Outcome::Running;
}

// Makes one attempt. The wait for a connection has its own limit of 1000 ms, not shortened by the
// deadline, so a call can end somewhat after it. The refusal text is set only when the result is
// Refused.
SingleInstance::Delivery SingleInstance::HandOver(const QByteArray &request, const QDeadlineTimer &deadline,
                                                  std::string &refusal) const
{
    QLocalSocket socket;
    socket.connectToServer(m_serverPath);
    if (!socket.waitForConnected(ConnectTimeoutMs))
        return Delivery::NotListening;
    socket.write(request);
    while (!socket.canReadLine()) {
        if (deadline.hasExpired())
            return Delivery::NoAnswer;
        // A wait that fails while the socket is still connected just goes round again, where the
        // deadline decides.
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))
            && socket.state() != QLocalSocket::ConnectedState)
            return Delivery::NotListening; // it went away: its lock is stale now
    }
    const QByteArray answer = socket.readLine(MaxAnswerBytes);
    // readLine keeps the line break, so it takes part in this comparison. An answer that is
    // neither the acceptance nor a readable refusal counts as NoAnswer.
    if (answer.toStdString() == HandOverMessage::Acceptance)
        return Delivery::Delivered;
    const std::optional<std::string> reason = HandOverMessage::RefusalReason(answer.toStdString());
    if (!reason)
        return Delivery::NoAnswer;
    refusal = *reason;
    return Delivery::Refused;
}

SingleInstance::Delivery SingleInstance::HandOverJobs(const std::vector<std::string> &jobs, int timeoutMs,
                                                      std::string &refusal) const
{
    if (m_serverPath.isEmpty())
        return Delivery::NotListening;
    // One attempt with no retry: an instance that holds the lock but is not listening yet gives
    // NotListening here, where Claim would try again.
    return HandOver(QByteArray::fromStdString(HandOverMessage::Request({}, jobs)), QDeadlineTimer(timeoutMs), refusal);
}

void SingleInstance::Listen()
{
    // Only the lock holder gets here: anything left under the name is stale.
    QLocalServer::removeServer(m_serverPath);
    if (m_server.listen(m_serverPath))
        return;
    // Later starts must not wait for an instance nobody can reach: they run on their own.
    Warn(QStringLiteral("cannot listen for later starts; running without the single-instance check"));
    m_lock.unlock();
}

void SingleInstance::Accept()
{
    // Several connections may be waiting when the signal is handled, so the queue is emptied each
    // time.
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        // A later start that finds every place taken tries again until its time is up.
        if (findChildren<HandOverConnection *>(Qt::FindDirectChildrenOnly).size() >= MaxConnections) {
            qCWarning(lcApp) << "hand-over put off: every place taken";
            // Closing without an answer reads as NotListening in the other process, which is what
            // sends its Claim round again.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Being a direct child of this object is what counts a connection against the limit above,
        // so its place is free again only once it is destroyed.
        auto *connection = new HandOverConnection(socket, m_readTimeout, this);
        connect(connection, &HandOverConnection::jobRequested, this, &SingleInstance::jobRequested);
        connect(connection, &HandOverConnection::requested, this, &SingleInstance::showRequested);
    }
}
