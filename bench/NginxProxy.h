#pragma once

// nginx on loopback in a process of its own, as the proxy that both the program and curl
// go through. It answers watch pages for www.youtube.com (title and media address made
// from the video id) and serves media files from a folder for media.example, by sendfile.
// Ids "b<number>" point at batch.bin, "s<number>" at small.bin, any other at single.bin.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <cstdio>

class NginxProxy final
{
public:
    // folder holds the media files and receives nginx's own files.
    explicit NginxProxy(const QString &folder)
        : m_folder(folder)
    {
    }

    ~NginxProxy()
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

    bool Start()
    {
        m_port = FreePort();
        const QString prefix = m_folder + QStringLiteral("/nginx");
        QDir().mkpath(prefix + QStringLiteral("/temp"));
        QFile config(prefix + QStringLiteral("/nginx.conf"));
        if (m_port == 0 || !config.open(QIODevice::WriteOnly))
            return false;
        config.write(Config(prefix).toLocal8Bit());
        config.close();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(Binary(), {QStringLiteral("-p"), prefix, QStringLiteral("-c"), config.fileName(),
                                   QStringLiteral("-e"), prefix + QStringLiteral("/error.log")});
        if (!m_process.waitForStarted(10000))
            return false;
        for (int attempt = 0; attempt < 100; ++attempt) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), m_port);
            if (probe.waitForConnected(100))
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(50);
        }
        return false;
    }

    quint16 Port() const { return m_port; }
    QString Address() const { return QStringLiteral("127.0.0.1:") + QString::number(m_port); }

private:
    static quint16 FreePort()
    {
        QTcpServer server;
        return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
    }

    QString Config(const QString &prefix) const
    {
        const QString listen = QStringLiteral("listen 127.0.0.1:%1;").arg(m_port);
        return QStringLiteral(
                   "daemon off;\n"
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
                   "  scgi_temp_path %1/temp/scgi;\n"
                   "  map $arg_v $media { ~^b[0-9] batch; ~^s[0-9] small; default single; }\n"
                   "  server {\n"
                   "    %2\n"
                   "    server_name www.youtube.com;\n"
                   "    location = /watch {\n"
                   "      default_type text/html;\n"
                   "      return 200 \"<html><head><title>YouTube - Video $arg_v!</title></head><body>\\n"
                   "<script>img.src = 'http:\\\\/\\\\/media.example\\\\/$media\\\\/$arg_v.flv';</script>\\n"
                   "<script>var IS_HD_AVAILABLE = false;</script></body></html>\";\n"
                   "    }\n"
                   "  }\n"
                   "  server {\n"
                   "    %2\n"
                   "    server_name media.example;\n"
                   "    root %3;\n"
                   "    location ~ ^/(single|batch|small)/ { rewrite ^/([a-z]+)/ /$1.bin break; }\n"
                   "  }\n"
                   "}\n")
            .arg(prefix, listen, m_folder);
    }

    QString m_folder;
    quint16 m_port = 0;
    QProcess m_process;
};
