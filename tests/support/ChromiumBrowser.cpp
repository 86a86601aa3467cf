#include "support/ChromiumBrowser.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int StartTimeoutMs = 30000;
constexpr int StopTimeoutMs = 10000;
constexpr int KeysTimeoutMs = 10000;
constexpr int PauseMs = 100;
// Past the descriptors the child gets (3 and 4), so moving them there never clashes.
constexpr int FirstFreeDescriptor = 10;

// A pipe whose ends lie past 4 and close in every child but the browser.
bool MakePipe(int (&ends)[2])
{
    int made[2];
    if (::pipe(made) != 0)
        return false;
    for (int index = 0; index < 2; ++index) {
        ends[index] = ::fcntl(made[index], F_DUPFD_CLOEXEC, FirstFreeDescriptor);
        ::close(made[index]);
    }
    return ends[0] >= 0 && ends[1] >= 0;
}

void Close(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void End(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(StopTimeoutMs)) {
        process.kill();
        process.waitForFinished(StopTimeoutMs);
    }
}

} // namespace

ChromiumBrowser::ChromiumBrowser() = default;

ChromiumBrowser::~ChromiumBrowser()
{
    Stop();
}

QString ChromiumBrowser::Start(const QString &extensionFolder, const QString &userDataFolder)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (chromium.isEmpty() || xvfb.isEmpty())
        return QStringLiteral("chromium or Xvfb is not installed (scripts/test installs them)");

    // Xvfb picks a free display and writes its number on the descriptor named.
    m_display.setProgram(xvfb);
    m_display.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp")});
    m_display.setStandardErrorFile(QProcess::nullDevice());
    m_display.start();
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!m_display.canReadLine() && m_display.waitForReadyRead(int(deadline.remainingTime()))) {
    }
    const QByteArray number = m_display.readLine().trimmed();
    if (number.isEmpty())
        return QStringLiteral("Xvfb did not start");
    m_displayName = QLatin1Char(':') + QString::fromLatin1(number);

    int toBrowser[2];
    int fromBrowser[2];
    if (!MakePipe(toBrowser) || !MakePipe(fromBrowser))
        return QStringLiteral("no pipe for the browser");
    const int childReads = toBrowser[0];
    const int childWrites = fromBrowser[1];
    m_toBrowser = toBrowser[1];
    m_fromBrowser = fromBrowser[0];
    ::fcntl(m_fromBrowser, F_SETFL, O_NONBLOCK);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_displayName);
    m_browser.setProcessEnvironment(environment);
    m_browser.setProgram(chromium);
    QStringList arguments{
        QStringLiteral("--user-data-dir=") + userDataFolder,
        QStringLiteral("--load-extension=") + extensionFolder,
        QStringLiteral("--disable-extensions-except=") + extensionFolder,
        // Newer Chromium loads unpacked extensions from the command line only when asked.
        QStringLiteral("--disable-features=DisableLoadExtensionCommandLineSwitch"),
        QStringLiteral("--remote-debugging-pipe"),
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--no-proxy-server"),
        QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"),
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"),
        QStringLiteral("--disable-sync"),
        QStringLiteral("--disable-default-apps"),
        QStringLiteral("--disable-domain-reliability"),
        QStringLiteral("--no-pings"),
        QStringLiteral("--password-store=basic"),
        QStringLiteral("--disable-gpu"),
        QStringLiteral("--window-size=1200,760"),
    };
    // Chromium's sandbox refuses the administrator; a container's test run is one.
    if (::geteuid() == 0)
        arguments.append(QStringLiteral("--no-sandbox"));
    arguments.append(QStringLiteral("about:blank"));
    m_browser.setArguments(arguments);
    m_browser.setStandardOutputFile(QProcess::nullDevice());
    m_browser.setStandardErrorFile(QProcess::nullDevice());
    m_browser.setChildProcessModifier([childReads, childWrites] {
        ::dup2(childReads, 3);
        ::dup2(childWrites, 4);
    });
    m_browser.start();
    const bool started = m_browser.waitForStarted(StartTimeoutMs);
    ::close(childReads);
    ::close(childWrites);
    if (!started)
        return QStringLiteral("chromium did not start: ") + m_browser.errorString();

    m_notifier = std::make_unique<QSocketNotifier>(m_fromBrowser, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &ChromiumBrowser::ReadMessages);
    if (!Call(QStringLiteral("Browser.getVersion")))
        return QStringLiteral("chromium does not answer: ") + m_error;
    return {};
}

void ChromiumBrowser::ReadMessages()
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(m_fromBrowser, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // The browser has gone: nothing more will come.
            if (got == 0)
                m_notifier->setEnabled(false);
            break;
        }
        m_pending.append(buffer, got);
    }
    // Each message ends with a zero byte.
    qsizetype end;
    bool any = false;
    while ((end = m_pending.indexOf('\0')) >= 0) {
        const QJsonObject message = QJsonDocument::fromJson(m_pending.left(end)).object();
        m_pending.remove(0, end + 1);
        if (message.contains(QStringLiteral("id"))) {
            m_answers.insert(message.value(QStringLiteral("id")).toInt(), message);
            any = true;
        }
    }
    if (any)
        emit messageArrived();
}

std::optional<QJsonObject> ChromiumBrowser::Call(const QString &method, const QJsonObject &params,
                                                 const QString &sessionId, int timeoutMs)
{
    const int id = m_nextId++;
    QJsonObject command{{QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
    if (!sessionId.isEmpty())
        command.insert(QStringLiteral("sessionId"), sessionId);
    const QByteArray bytes = QJsonDocument(command).toJson(QJsonDocument::Compact) + '\0';
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t written = ::write(m_toBrowser, bytes.constData() + sent, std::size_t(bytes.size() - sent));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            m_error = QStringLiteral("the pipe to the browser is closed");
            return std::nullopt;
        }
        sent += written;
    }
    QSignalSpy arrived(this, &ChromiumBrowser::messageArrived);
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_answers.contains(id)) {
        if (deadline.hasExpired() || !arrived.wait(int(deadline.remainingTime()))) {
            m_error = method + QStringLiteral(": no answer");
            return std::nullopt;
        }
    }
    const QJsonObject answer = m_answers.take(id);
    if (answer.contains(QStringLiteral("error"))) {
        m_error = method + QStringLiteral(": ")
                  + answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
        return std::nullopt;
    }
    return answer.value(QStringLiteral("result")).toObject();
}

std::optional<QJsonValue> ChromiumBrowser::Evaluate(const QString &sessionId, const QString &expression,
                                                    int timeoutMs)
{
    const std::optional<QJsonObject> result =
        Call(QStringLiteral("Runtime.evaluate"),
             {{QStringLiteral("expression"), expression}, {QStringLiteral("awaitPromise"), true},
              {QStringLiteral("returnByValue"), true}},
             sessionId, timeoutMs);
    if (!result)
        return std::nullopt;
    if (result->contains(QStringLiteral("exceptionDetails"))) {
        m_error = QString::fromUtf8(
            QJsonDocument(result->value(QStringLiteral("exceptionDetails")).toObject()).toJson(QJsonDocument::Compact));
        return std::nullopt;
    }
    return result->value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
}

bool ChromiumBrowser::WaitUntil(const QString &sessionId, const QString &condition, int timeoutMs)
{
    // The page looks every 50 ms until its own clock says the time is up.
    const QString looking = QStringLiteral(
        "new Promise(resolve => { const end = Date.now() + %1; const look = async () => {"
        " let held = false; try { held = Boolean(await (%2)); } catch (error) {}"
        " if (held || Date.now() > end) resolve(held); else setTimeout(look, 50); }; look(); })");
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const int left = int(deadline.remainingTime());
        const std::optional<QJsonValue> held =
            Evaluate(sessionId, looking.arg(left).arg(condition), left + CallTimeoutMs);
        if (held)
            return held->toBool();
        // Asked while its page was replaced: asked again, shortly, in the new one.
        QTest::qWait(int(std::min<qint64>(deadline.remainingTime(), PauseMs)));
    }
    m_error = QStringLiteral("not within the time: ") + condition;
    return false;
}

QString ChromiumBrowser::Attach(const QString &targetId)
{
    const std::optional<QJsonObject> result = Call(
        QStringLiteral("Target.attachToTarget"), {{QStringLiteral("targetId"), targetId}, {QStringLiteral("flatten"), true}});
    return result ? result->value(QStringLiteral("sessionId")).toString() : QString();
}

QString ChromiumBrowser::OpenTab(const QString &url, bool inFront)
{
    const std::optional<QJsonObject> result = Call(
        QStringLiteral("Target.createTarget"), {{QStringLiteral("url"), url}, {QStringLiteral("background"), !inFront}});
    return result ? result->value(QStringLiteral("targetId")).toString() : QString();
}

void ChromiumBrowser::CloseTab(const QString &targetId)
{
    Call(QStringLiteral("Target.closeTarget"), {{QStringLiteral("targetId"), targetId}});
}

bool ChromiumBrowser::PressKeys(const QString &keys)
{
    // No window manager runs: the window is given the focus directly.
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_displayName);
    xdotool.setProcessEnvironment(environment);
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--limit"), QStringLiteral("1"), QStringLiteral("--onlyvisible"),
                   QStringLiteral("--class"), QStringLiteral("chromium"), QStringLiteral("windowfocus"),
                   QStringLiteral("--sync"), QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
    if (!xdotool.waitForFinished(KeysTimeoutMs)) {
        xdotool.kill();
        xdotool.waitForFinished(KeysTimeoutMs);
        m_error = QStringLiteral("xdotool did not finish");
        return false;
    }
    if (xdotool.exitStatus() != QProcess::NormalExit || xdotool.exitCode() != 0) {
        m_error = QStringLiteral("xdotool: ") + QString::fromLocal8Bit(xdotool.readAllStandardError());
        return false;
    }
    return true;
}

void ChromiumBrowser::Stop()
{
    m_notifier.reset();
    Close(m_toBrowser);
    End(m_browser);
    Close(m_fromBrowser);
    End(m_display);
}
