#pragma once

#include "support/FixtureServer.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <functional>
#include <vector>

// A FixtureServer serving from its own thread, so a benchmark's client does not share
// its event loop with the server. Every call blocks until the server thread has run it.
class FixtureServerThread final
{
public:
    FixtureServerThread();
    ~FixtureServerThread(); // stops the server and its thread

    FixtureServerThread(const FixtureServerThread &) = delete;
    FixtureServerThread &operator=(const FixtureServerThread &) = delete;

    void start(); // returns once the server listens
    quint16 port() const;
    QString origin() const;
    QString proxy() const;

    void route(const QByteArray &hostAndPath, const FixtureResponse &response);
    void redirect(const QByteArray &hostAndPath, const QByteArray &targetUrl);
    std::vector<RecordedRequest> requests() const;
    int openConnections() const;

private:
    void RunInServerThread(const std::function<void()> &work) const;

    QThread m_thread;
    FixtureServer *m_server = nullptr; // lives in m_thread
    quint16 m_port = 0;
};
