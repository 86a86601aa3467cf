#include "app/HandOverConnection.h"

#include "app/AppLog.h"
#include "net/LocalText.h"

#include <QLocalSocket>

namespace {

// What the socket itself may buffer before the request has taken it.
constexpr qint64 PieceBytes = 64 * 1024;

} // namespace

HandOverConnection::HandOverConnection(QLocalSocket *socket, std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent),
      m_socket(socket)
{
    m_socket->setParent(this);
    m_socket->setReadBufferSize(PieceBytes);
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &HandOverConnection::End);
    connect(m_socket, &QLocalSocket::readyRead, this, &HandOverConnection::Read);
    connect(m_socket, &QLocalSocket::disconnected, this, &HandOverConnection::End);
    m_timeout.start(timeout);
    // Whatever came before the connection was taken, once its owner listens.
    QTimer::singleShot(0, this, &HandOverConnection::Read);
}

void HandOverConnection::Read()
{
    while (m_socket->bytesAvailable() > 0) {
        const QByteArray piece = m_socket->read(PieceBytes);
        if (m_message.Current() != HandOverMessage::State::Reading)
            continue; // answered already: what follows is let go
        switch (m_message.Read(std::string_view(piece.constData(), static_cast<std::size_t>(piece.size())))) {
        case HandOverMessage::State::Reading:
            break;
        case HandOverMessage::State::Complete: {
            // Answered first, so the later start ends whatever showing the window does.
            m_socket->write(HandOverMessage::Acceptance.data(), qint64(HandOverMessage::Acceptance.size()));
            m_socket->disconnectFromServer();
            QStringList addresses;
            for (const std::string &address : m_message.Addresses())
                addresses.append(ToWidgetText(address));
            for (const std::string &job : m_message.Jobs())
                emit jobRequested(QByteArray::fromStdString(job));
            emit requested(addresses);
            return;
        }
        case HandOverMessage::State::Refused:
            qCWarning(lcApp) << "hand-over refused:" << ToWidgetText(m_message.Reason());
            m_socket->write(QByteArray::fromStdString(HandOverMessage::Refusal(m_message.Reason())));
            m_socket->flush();
            break;
        }
    }
}

void HandOverConnection::End()
{
    m_timeout.stop();
    m_socket->abort();
    deleteLater();
}
