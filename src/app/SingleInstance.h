#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <string>
#include <vector>

class QDeadlineTimer;

// One running instance per user and desktop session. The first start takes a lock file
// and then listens on a local socket beside it; a later start finds the lock taken and
// hands its addresses to the running instance with a request to show itself. A lock
// whose process is gone is stale and taken over; a running instance that is busy is
// waited for, never replaced. Each request is read with a cap on its size and its time.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Running,    // this process is the running instance
        HandedOver, // the running instance took the request
        NoAnswer,   // the running instance did not answer in time
        Refused,    // the running instance refused the request (said on standard error)
    };

    // The socket of the current user's running instance in this desktop session; empty
    // when the user has no private folder to hold it.
    static QString DefaultServerPath();

    // The lock file is the server path followed by ".lock". An empty path claims
    // nothing: every start runs. A later start's request must arrive within readTimeout.
    explicit SingleInstance(QString serverPath, std::chrono::milliseconds readTimeout = std::chrono::seconds(5),
                            QObject *parent = nullptr);

    // Waits at most handOverTimeoutMs for a running instance to take the request.
    Outcome Claim(const QStringList &addresses, int handOverTimeoutMs = 30000);

    enum class Delivery { Delivered, NotListening, NoAnswer, Refused };
    // Hands jobs of the browser host to the running instance, never becoming it:
    // NotListening when none listens. The reason of a refusal goes to refusal.
    Delivery HandOverJobs(const std::vector<std::string> &jobs, int timeoutMs, std::string &refusal) const;

signals:
    // A later start asked to be shown, with the addresses from its command line.
    void showRequested(const QStringList &addresses);
    // A job from the browser host, as it came (see BrowserMessage); before its show request.
    void jobRequested(const QByteArray &job);

private:
    // The reason of a refusal goes to refusal.
    Delivery HandOver(const QByteArray &request, const QDeadlineTimer &deadline, std::string &refusal) const;
    void Listen();
    void Accept();

    QString m_serverPath;
    std::chrono::milliseconds m_readTimeout;
    QLockFile m_lock;
    QLocalServer m_server;
};
