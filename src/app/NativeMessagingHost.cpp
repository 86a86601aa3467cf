#include "app/NativeMessagingHost.h"

#include "app/BrowserMessage.h"
#include "app/SingleInstance.h"
#include "core/HandOverMessage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <array>
#include <cerrno>
#include <string>
#include <string_view>
#include <unistd.h>
#include <variant>
#include <vector>

namespace {

constexpr std::size_t ReadPieceBytes = 64 * 1024;
// Percent-encoded, a job takes up to three times its bytes in the hand-over request.
constexpr std::size_t MaxJobBytes = HandOverMessage::MaxBytes / 3 - 1024;
// How long a Quillmark started here has to listen, and the pause between looks.
constexpr int StartTimeoutMs = 30000;
constexpr int AnswerTimeoutMs = 10000;
constexpr unsigned long RetryPauseMs = 100;

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The program itself, without a window of this process's: its own standard channels,
// its own session, so the browser's pipes and the end of this host leave it alone.
bool StartProgram()
{
    QProcess program;
    program.setProgram(QCoreApplication::applicationFilePath());
    program.setStandardInputFile(QProcess::nullDevice());
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    return program.startDetached();
}

std::optional<QString> HandToRunningProgram(const BrowserJob &job)
{
    const QString serverPath = SingleInstance::DefaultServerPath();
    if (serverPath.isEmpty())
        return QStringLiteral("Quillmark has no private folder for its hand-over socket");
    const std::vector<std::string> jobs{BrowserMessage::Write(job).toStdString()};
    if (jobs.front().size() > MaxJobBytes)
        return QStringLiteral("Too much for one job: fewer addresses or cookies");
    const SingleInstance instance(serverPath);
    const QDeadlineTimer deadline(StartTimeoutMs);
    bool started = false;
    for (;;) {
        std::string refusal;
        switch (instance.HandOverJobs(jobs, AnswerTimeoutMs, refusal)) {
        case SingleInstance::Delivery::Delivered:
            return std::nullopt;
        case SingleInstance::Delivery::Refused:
            return QStringLiteral("Quillmark refused the job: ") + QString::fromStdString(refusal);
        case SingleInstance::Delivery::NoAnswer:
            return QStringLiteral("Quillmark does not answer");
        case SingleInstance::Delivery::NotListening:
            break;
        }
        if (!started && !(started = StartProgram()))
            return QStringLiteral("Quillmark could not be started");
        if (deadline.hasExpired())
            return QStringLiteral("Quillmark did not start in time");
        QThread::msleep(RetryPauseMs);
    }
}

} // namespace

NativeMessagingHost::NativeMessagingHost(Delivery delivery)
    : m_delivery(std::move(delivery))
{
}

QByteArray NativeMessagingHost::Answer(const NativeMessageFrames::Frame &frame) const
{
    if (frame.oversized)
        return BrowserMessage::Refused(QStringLiteral("At most 1 MiB a message"));
    const BrowserMessage::ReadResult read = BrowserMessage::Read(QByteArray::fromStdString(frame.body));
    if (const QString *error = std::get_if<QString>(&read))
        return BrowserMessage::Refused(*error);
    const BrowserMessage::Request &request = std::get<BrowserMessage::Request>(read);
    if (const BrowserJob *job = std::get_if<BrowserJob>(&request)) {
        if (const std::optional<QString> failure = m_delivery(*job))
            return BrowserMessage::Refused(*failure);
    }
    return BrowserMessage::Accepted();
}

int NativeMessagingHost::Run(int inputFd, int outputFd) const
{
    NativeMessageFrames frames;
    std::array<char, ReadPieceBytes> buffer{};
    for (;;) {
        const ssize_t got = ::read(inputFd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 || frames.Partial() ? 1 : 0;
        for (const NativeMessageFrames::Frame &frame :
             frames.Read(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
            const QByteArray answer = Answer(frame);
            if (!WriteAll(outputFd, NativeMessageFrames::Encode(std::string_view(answer.constData(),
                                                                                  static_cast<std::size_t>(answer.size())))))
                return 1;
        }
    }
}

int RunNativeMessagingHost(int argc, char *argv[])
{
    const QCoreApplication application(argc, argv);
    return NativeMessagingHost(HandToRunningProgram).Run(STDIN_FILENO, STDOUT_FILENO);
}
