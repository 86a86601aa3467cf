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
    void Pump();
    void WriteBody(qint64 count);
    void AtLimit();
    void StartNextPiece();
    void ResetWhenFlushed();
    void Close();

    QTcpSocket *socket_;
    Answerer answerer_;
    Phase phase_ = Phase::ReadingHead;
    QByteArray head_;
    bool headOnly_ = false;   // HEAD request: headers describe the body, none follows
    FixtureResponse response_;
    qint64 bodySize_ = 0;
    qint64 sent_ = 0;         // body bytes handed to the socket
    qint64 pieceEnd_ = Unlimited;
    size_t nextPiece_ = 0;
    qint64 stallAt_ = Unlimited;
    qint64 resetAt_ = Unlimited;
    QByteArray block_;        // reused buffer for generated bodies
};
