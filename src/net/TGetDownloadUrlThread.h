#pragma once

#include "core/SiteConstants.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

// Asks the YouTube server where the "/get_video" request of one video redirects to, off
// the GUI thread. The owner starts it and deletes it; the destructor cancels and waits,
// so deleting is always safe and the thread never deletes itself. Signals are emitted on
// the owner's thread and never once Cancel() has been called.
class TGetDownloadUrlThread final : public QThread
{
    Q_OBJECT

public:
    struct Server
    {
        std::string Host{YouTubeHost};
        quint16 Port = 80;
        std::chrono::milliseconds ConnectTimeout{30000};
        // From the request sent to the end of the answer, however the answer trickles.
        std::chrono::milliseconds AnswerTimeout{30000};
    };

    // pageUrl is the normalised watch address; the video id is taken from it.
    explicit TGetDownloadUrlThread(std::string pageUrl, QObject *parent = nullptr);
    TGetDownloadUrlThread(std::string pageUrl, Server server, QObject *parent = nullptr);
    ~TGetDownloadUrlThread() override;

    // Ends the request at once, even while it waits on the network; thread-safe.
    void Cancel();

signals:
    // "No connection" or "No answer from server" (also for an answer that is too slow or
    // too large), for the GUI to show; resolved follows.
    void failed(const QString &message);
    // The redirect target, empty when there is none. Always the last signal.
    void resolved(const QString &address);

protected:
    void run() override;

private:
    struct Answer
    {
        std::string Location;
        QString Failure;
    };

    void Execute();
    Answer FetchLocation(const std::string &host, const std::string &path);
    void Deliver();

    const std::string m_pageUrl;
    const Server m_server;
    std::atomic_bool m_cancelled = false;
    std::mutex m_answerMutex;
    Answer m_answer; // written once by the request's thread, read on the owner's
};
