#include "net/TGetDownloadUrlThread.h"

#include "core/CacheLink.h"
#include "core/LocationScanner.h"
#include "net/LocalText.h"

#include <QEventLoop>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

namespace {

const QString NoConnection = QStringLiteral("No connection");
const QString NoAnswer = QStringLiteral("No answer from server");

// The server's answer is taken in receives of at most this many bytes.
constexpr qint64 ReceiveSize = 129;

// Feeds what has arrived to the scanner; true once it has done (the location complete,
// or the answer refused for its size).
bool ReceivePieces(QTcpSocket &socket, LocationScanner &scanner)
{
    char piece[ReceiveSize];
    while (!scanner.Complete() && !scanner.Refused() && socket.bytesAvailable() > 0) {
        const qint64 count = socket.read(piece, ReceiveSize);
        if (count <= 0)
            break;
        scanner.Feed(std::string_view(piece, static_cast<std::size_t>(count)));
    }
    return scanner.Complete() || scanner.Refused();
}

} // namespace

TGetDownloadUrlThread::TGetDownloadUrlThread(std::string pageUrl, QObject *parent)
    : TGetDownloadUrlThread(std::move(pageUrl), Server(), parent)
{
}

TGetDownloadUrlThread::TGetDownloadUrlThread(std::string pageUrl, Server server, QObject *parent)
    : QThread(parent), m_pageUrl(std::move(pageUrl)), m_server(std::move(server))
{
}

TGetDownloadUrlThread::~TGetDownloadUrlThread()
{
    Cancel();
    wait();
    // Meets the thread's last step where ThreadSanitizer sees it, which QThread::wait hides.
    const std::lock_guard lock(m_answerMutex);
}

void TGetDownloadUrlThread::Cancel()
{
    m_cancelled = true;
    // Leaves the request's event loop, or keeps it from starting; safe from any thread.
    quit();
}

void TGetDownloadUrlThread::run()
{
    Execute();
    const std::lock_guard lock(m_answerMutex); // see the destructor
}

void TGetDownloadUrlThread::Execute()
{
    if (m_cancelled)
        return;
    Answer answer;
    // Only a well-formed id goes into the raw request; without one nothing is sent.
    if (const auto videoId = VideoIdFromPageUrl(m_pageUrl))
        answer = FetchLocation(m_server.Host, CacheFilePath(*videoId));
    if (m_cancelled)
        return;
    {
        const std::lock_guard lock(m_answerMutex);
        m_answer = std::move(answer);
    }
    // Runs on the owner's thread, where Cancel() is called, so a cancel always wins.
    QMetaObject::invokeMethod(this, &TGetDownloadUrlThread::Deliver, Qt::QueuedConnection);
}

// The socket runs on this thread's own event loop for the length of the request, so
// a connect, a host lookup or a receive can be left at once when Cancel() quits it.
TGetDownloadUrlThread::Answer TGetDownloadUrlThread::FetchLocation(const std::string &host, const std::string &path)
{
    const std::string request = BuildCacheFileRequest(host, path);
    Answer answer;
    LocationScanner scanner;
    QTcpSocket socket;
    // The request goes straight to the server, whatever proxy the rest of the program uses.
    socket.setProxy(QNetworkProxy::NoProxy);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);

    const auto fail = [&](const QString &message) {
        answer.Failure = message;
        loop.quit();
    };
    bool requestSent = false;
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { fail(requestSent ? NoAnswer : NoConnection); });
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] {
        if (socket.write(request.data(), static_cast<qint64>(request.size())) <= 0) {
            fail(NoAnswer);
            return;
        }
        // One deadline for the whole answer: a server that trickles gains nothing.
        requestSent = true;
        deadline.start(m_server.AnswerTimeout);
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
        if (ReceivePieces(socket, scanner))
            loop.quit();
    });
    // The server closing the connection ends the answer; it is not a failure.
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            loop.quit();
        else
            fail(NoConnection);
    });
    // Connecting from inside the loop lets even an immediate failure end it.
    QTimer::singleShot(0, &loop, [&] {
        deadline.start(m_server.ConnectTimeout);
        socket.connectToHost(ToWidgetText(host), m_server.Port);
    });
    loop.exec();

    if (answer.Failure.isEmpty() && ReceivePieces(socket, scanner))
        answer.Location = scanner.Location();
    if (answer.Failure.isEmpty() && scanner.Refused())
        answer.Failure = NoAnswer;
    socket.abort();
    return answer;
}

void TGetDownloadUrlThread::Deliver()
{
    // The answer crosses from the request's thread under a lock of its own, not with the
    // queued call.
    QString failure;
    QString address;
    {
        const std::lock_guard lock(m_answerMutex);
        failure = m_answer.Failure;
        address = ToWidgetText(m_answer.Location);
    }
    if (!failure.isEmpty() && !m_cancelled)
        emit failed(failure);
    // A receiver of failed may have cancelled while its message was up.
    if (!m_cancelled)
        emit resolved(address);
}
