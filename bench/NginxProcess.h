#pragma once

// nginx in a process of its own, run from a prefix folder with the configuration given,
// until the object goes. The common head of the configuration (no daemon, one worker,
// its files under the prefix, sendfile) comes from Head.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <functional>

class NginxProcess final
{
public:
    // The part of the configuration after Head, for the prefix and the listening ports.
    using Config = std::function<QString(const QString &prefix, const QList<quint16> &ports)>;

    explicit NginxProcess(const QString &folder)
        : m_prefix(folder + QStringLiteral("/nginx"))
    {
    }

    ~NginxProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    static QString Binary()
    {
        for (const char *path : {"/usr/sbin/nginx", "/usr/local/sbin/nginx"})
            if (QFile::exists(QString::fromLatin1(path)))
                return QString::fromLatin1(path);
        return {};
    }

    // "daemon off", its files under the prefix, and the http block's opening.
    static QString Head(const QString &prefix)
    {
        return QStringLiteral("daemon off;\n"
                              "worker_processes 1;\n"
                              "pid %1/nginx.pid;\n"
                              "error_log %1/error.log warn;\n"
                              "events { worker_connections 4096; }\n"
                              "http {\n"
                              "  access_log off;\n"
                              "  sendfile on;\n"
                              "  tcp_nopush on;\n"
                              "  keepalive_requests 100000;\n"
                              "  client_body_temp_path %1/temp/body;\n"
                              "  proxy_temp_path %1/temp/proxy;\n"
                              "  fastcgi_temp_path %1/temp/fastcgi;\n"
                              "  uwsgi_temp_path %1/temp/uwsgi;\n"
                              "  scgi_temp_path %1/temp/scgi;\n")
            .arg(prefix);
    }

    // Listens on portCount free loopback ports; true once the first one answers.
    bool Start(int portCount, const Config &config)
    {
        m_ports.clear();
        for (int i = 0; i < portCount; ++i)
            m_ports.append(FreePort());
        QDir().mkpath(m_prefix + QStringLiteral("/temp"));
        QFile file(m_prefix + QStringLiteral("/nginx.conf"));
        if (m_ports.contains(0) || !file.open(QIODevice::WriteOnly))
            return false;
        file.write(config(m_prefix, m_ports).toLocal8Bit());
        file.close();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(Binary(), {QStringLiteral("-p"), m_prefix, QStringLiteral("-c"), file.fileName(),
                                   QStringLiteral("-e"), m_prefix + QStringLiteral("/error.log")});
        if (!m_process.waitForStarted(10000))
            return false;
        for (int attempt = 0; attempt < 100; ++attempt) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), m_ports.first());
            if (probe.waitForConnected(100))
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(50);
        }
        return false;
    }

    const QList<quint16> &Ports() const { return m_ports; }
    const QString &Prefix() const { return m_prefix; }

private:
    static quint16 FreePort()
    {
        QTcpServer server;
        return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
    }

    QString m_prefix;
    QList<quint16> m_ports;
    QProcess m_process;
};
