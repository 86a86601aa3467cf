#include "support/FixtureServerThread.h"

#include <QSemaphore>

FixtureServerThread::FixtureServerThread()
{
    thread_.setObjectName(QStringLiteral("FixtureServer"));
}

FixtureServerThread::~FixtureServerThread()
{
    thread_.quit();
    thread_.wait();
}

void FixtureServerThread::start()
{
    QSemaphore listening;
    // Built inside the thread so its sockets belong to that thread's event loop;
    // deleted there too, after the loop has stopped.
    QObject::connect(&thread_, &QThread::started, &thread_, [this, &listening] {
        server_ = new FixtureServer;
        QObject::connect(&thread_, &QThread::finished, server_, &QObject::deleteLater);
        port_ = server_->port();
        listening.release();
    }, Qt::DirectConnection);
    thread_.start();
    listening.acquire();
}

quint16 FixtureServerThread::port() const
{
    return port_;
}

QString FixtureServerThread::origin() const
{
    return QStringLiteral("http://") + proxy();
}

QString FixtureServerThread::proxy() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

void FixtureServerThread::route(const QByteArray &hostAndPath, const FixtureResponse &response)
{
    RunInServerThread([&] { server_->route(hostAndPath, response); });
}

void FixtureServerThread::redirect(const QByteArray &hostAndPath, const QByteArray &targetUrl)
{
    RunInServerThread([&] { server_->redirect(hostAndPath, targetUrl); });
}

std::vector<RecordedRequest> FixtureServerThread::requests() const
{
    std::vector<RecordedRequest> recorded;
    RunInServerThread([&] { recorded = server_->requests(); });
    return recorded;
}

int FixtureServerThread::openConnections() const
{
    int open = 0;
    RunInServerThread([&] { open = server_->openConnections(); });
    return open;
}

void FixtureServerThread::RunInServerThread(const std::function<void()> &work) const
{
    QMetaObject::invokeMethod(server_, work, Qt::BlockingQueuedConnection);
}
