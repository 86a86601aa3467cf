/*
 * Runs a FixtureServer on a thread of its own and forwards calls to it. start() comes first: it
 * creates the server and stores its port, which port(), origin() and proxy() then read directly.
 * The other calls go through RunInServerThread, which needs m_server set and the thread's event
 * loop running.
 */
#include "support/FixtureServerThread.h"

#include <QSemaphore>

FixtureServerThread::FixtureServerThread()
{
    m_thread.setObjectName(QStringLiteral("FixtureServer"));
}

FixtureServerThread::~FixtureServerThread()
{
    m_thread.quit();
    m_thread.wait();
}

void FixtureServerThread::start()
{
    QSemaphore listening;
    // Built inside the thread so its sockets belong to that thread's event loop;
    // deleted there too, after the loop has stopped.
    QObject::connect(&m_thread, &QThread::started, &m_thread, [this, &listening] {
        // DirectConnection runs this in the new thread, which emits started. Queued, it would be
        // left to the thread m_thread was created in, which is blocked in acquire().
        m_server = new FixtureServer;
        QObject::connect(&m_thread, &QThread::finished, m_server, &QObject::deleteLater);
        // Stored before release(), so the port is there once start() returns.
        m_port = m_server->port();
        listening.release();
    }, Qt::DirectConnection);
    m_thread.start();
    listening.acquire();
}

quint16 FixtureServerThread::port() const
{
    return m_port;
}

QString FixtureServerThread::origin() const
{
    return QStringLiteral("http://") + proxy();
}

QString FixtureServerThread::proxy() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

void FixtureServerThread::route(const QByteArray &hostAndPath, const FixtureResponse &response)
{
    RunInServerThread([&] { m_server->route(hostAndPath, response); });
}

void FixtureServerThread::redirect(const QByteArray &hostAndPath, const QByteArray &targetUrl)
{
    RunInServerThread([&] { m_server->redirect(hostAndPath, targetUrl); });
}

std::vector<RecordedRequest> FixtureServerThread::requests() const
{
    std::vector<RecordedRequest> recorded;
    RunInServerThread([&] { recorded = m_server->requests(); });
    return recorded;
}

int FixtureServerThread::openConnections() const
{
    int open = 0;
    RunInServerThread([&] { open = m_server->openConnections(); });
    return open;
}

void FixtureServerThread::RunInServerThread(const std::function<void()> &work) const
{
    // Blocks until work has run, so callers may capture their locals by reference. Called from the
    // server thread itself, it would deadlock.
    QMetaObject::invokeMethod(m_server, work, Qt::BlockingQueuedConnection);
}
