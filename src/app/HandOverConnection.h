#pragma once

#include "core/HandOverMessage.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>

class QLocalSocket;

// One later start's connection to the running instance. Its request is read as it
// comes, in small pieces, so no more than the request's cap is ever held; the connection
// is answered (shown, or refused with the reason) and ends when the request is taken,
// when the peer hangs up, or when its time is up. After a refusal nothing more is kept:
// what the peer still sends is let go until it hangs up, so it reads the answer instead
// of losing it to a connection closed under its write.
class HandOverConnection final : public QObject
{
    Q_OBJECT

public:
    // Takes the socket over.
    HandOverConnection(QLocalSocket *socket, std::chrono::milliseconds timeout, QObject *parent);

signals:
    // The request is complete: show the program, with these addresses.
    void requested(const QStringList &addresses);
    // A job of the browser host, as it came; before the request it belongs to.
    void jobRequested(const QByteArray &job);

private:
    void Read();
    void End();

    QLocalSocket *m_socket;
    HandOverMessage m_message;
    QTimer m_timeout;
};
