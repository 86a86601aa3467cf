#pragma once

#include <QHostAddress>
#include <QTcpServer>

// A loopback port that nothing listens on: connections to it are refused.
inline quint16 ClosedLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
