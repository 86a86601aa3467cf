#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

class QDeadlineTimer;
class QLocalSocket;

// One running instance per user and desktop session. The first start takes a lock file
// and then listens on a local socket beside it; a later start finds the lock taken and
// hands its addresses to the running instance with a request to show itself. A lock
// whose process is gone is stale and taken over; a running instance that is busy is
// waited for, never replaced.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Running,    // this process is the running instance
        HandedOver, // the running instance took the request
        NoAnswer,   // the running instance did not answer in time
    };

    // The socket of the current user's running instance in this desktop session; empty
    // when the user has no private folder to hold it.
    static QString DefaultServerPath();

    // The lock file is the server path followed by ".lock". An empty path claims
    // nothing: every start runs.
    explicit SingleInstance(QString serverPath, QObject *parent = nullptr);

    // Waits at most handOverTimeoutMs for a running instance to take the request.
    Outcome Claim(const QStringList &addresses, int handOverTimeoutMs = 30000);

signals:
    // A later start asked to be shown, with the addresses from its command line.
    void showRequested(const QStringList &addresses);

private:
    enum class Delivery { Delivered, NotListening, NoAnswer };

    Delivery HandOver(const QStringList &addresses, const QDeadlineTimer &deadline) const;
    void Listen();
    void Accept();
    void Read(QLocalSocket *socket, QStringList &addresses);

    QString m_serverPath;
    QLockFile m_lock;
    QLocalServer m_server;
};
