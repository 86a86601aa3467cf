#pragma once

#include "support/FixtureServer.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <limits>

class QTcpSocket;

// One accepted connection of the fixture server: reads a request head, asks for the
// answer, then sends it as the response describes (delays, pieces, stall, reset) and
// closes. Bodies are written in blocks as the socket drains, so large bodies stream at
// loopback speed without being held in memory.
class FixtureConnection final : public QObject
{
    Q_OBJECT
public:
    using Answerer = std::function<FixtureResponse(const RecordedRequest &)>;

    FixtureConnection(QTcpSocket *socket, Answerer answerer, QObject *parent);
    ~FixtureConnection() override;

signals:
    void closed(FixtureConnection *connection);

private:
    enum class Phase { ReadingHead, DelayingHead, Sending, Pausing, Stalled, Resetting, Closing };
    static constexpr qint64 Unlimited = std::numeric_limits<qint64>::max();

    void ReadHead();
    void Respond(const FixtureResponse &response);
    void SendHead();
    QByteArray Head() const;
    void Pump();
    void WriteBody(qint64 count);
    void AtLimit();
    void StartNextPiece();
    void ResetWhenFlushed();
    void Close();

    QTcpSocket *m_socket;
    Answerer m_answerer;
    Phase m_phase = Phase::ReadingHead;
    QByteArray m_head;
    bool m_headOnly = false;   // HEAD request: headers describe the body, none follows
    FixtureResponse m_response;
    qint64 m_bodySize = 0;
    qint64 m_sent = 0;         // body bytes handed to the socket
    qint64 m_pieceEnd = Unlimited;
    size_t m_nextPiece = 0;
    qint64 m_stallAt = Unlimited;
    qint64 m_resetAt = Unlimited;
    QByteArray m_block;        // reused buffer for generated bodies
};
