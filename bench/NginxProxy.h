#pragma once

// nginx on loopback in a process of its own, as the proxy that both the program and curl
// go through. It answers watch pages for www.youtube.com (title and media address made
// from the video id) and serves media files from a folder for media.example, by sendfile.
// Ids "b<number>" point at batch.bin, "s<number>" at small.bin, "q<number>" at queue.bin,
// any other at single.bin.

#include "NginxProcess.h"

class NginxProxy final
{
public:
    // folder holds the media files and receives nginx's own files.
    explicit NginxProxy(const QString &folder)
        : m_folder(folder)
        , m_nginx(folder)
    {
    }

    static QString Binary() { return NginxProcess::Binary(); }

    bool Start()
    {
        return m_nginx.Start(1, [this](const QString &prefix, const QList<quint16> &ports) {
            return NginxProcess::Head(prefix) + Config(ports.first());
        });
    }

    quint16 Port() const { return m_nginx.Ports().value(0); }
    QString Address() const { return QStringLiteral("127.0.0.1:") + QString::number(Port()); }

private:
    QString Config(quint16 port) const
    {
        const QString listen = QStringLiteral("listen 127.0.0.1:%1;").arg(port);
        return QStringLiteral(
                   "  map $arg_v $media { ~^b[0-9] batch; ~^s[0-9] small; ~^q[0-9] queue; default single; }\n"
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
                   "    location ~ ^/(single|batch|small|queue)/ { rewrite ^/([a-z]+)/ /$1.bin break; }\n"
                   "  }\n"
                   "}\n")
            .arg(listen, m_folder);
    }

    QString m_folder;
    NginxProcess m_nginx;
};
