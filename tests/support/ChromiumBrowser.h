#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSocketNotifier;

// Debian's Chromium on an X display of its own (Xvfb), with an unpacked extension loaded,
// driven over the DevTools protocol through the pipe Chromium opens on its descriptors 3
// and 4 (--remote-debugging-pipe): no port is opened and no WebSocket is needed. Keys go
// to its window through xdotool, as a user's would. Hosts other than 127.0.0.1 resolve to
// nothing, and the background services that would call out are off.
class ChromiumBrowser final : public QObject
{
    Q_OBJECT

public:
    static constexpr int CallTimeoutMs = 15000;

    ChromiumBrowser();
    ~ChromiumBrowser() override;
    ChromiumBrowser(const ChromiumBrowser &) = delete;
    ChromiumBrowser &operator=(const ChromiumBrowser &) = delete;

    // Starts the display and the browser with a fresh profile in userDataFolder; empty
    // when the browser answers, else why it could not start.
    QString Start(const QString &extensionFolder, const QString &userDataFolder);

    // A command's result; none when it failed or had no answer in time (see LastError).
    std::optional<QJsonObject> Call(const QString &method, const QJsonObject &params = {},
                                    const QString &sessionId = {}, int timeoutMs = CallTimeoutMs);
    // What the expression gives (awaited when a promise) in the session's page or worker.
    std::optional<QJsonValue> Evaluate(const QString &sessionId, const QString &expression,
                                       int timeoutMs = CallTimeoutMs);
    // Whether the condition (an expression, awaited when a promise) held within the time,
    // looked at again and again in the page or worker itself. A page still loading is
    // asked again.
    bool WaitUntil(const QString &sessionId, const QString &condition, int timeoutMs);
    // A session attached to the target: a tab's or a worker's.
    QString Attach(const QString &targetId);
    // Opens a tab at the address, in front or behind the one shown; its target id.
    QString OpenTab(const QString &url, bool inFront = true);
    void CloseTab(const QString &targetId);
    // Presses the keys (xdotool's names, "alt+shift+q") in the browser's window.
    bool PressKeys(const QString &keys);

    // The X display the browser shows on (":7").
    const QString &Display() const { return m_displayName; }
    const QString &LastError() const { return m_error; }

signals:
    void messageArrived();

private:
    void ReadMessages();
    void Stop();

    QProcess m_display;
    QProcess m_browser;
    QString m_displayName;
    int m_toBrowser = -1;
    int m_fromBrowser = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QByteArray m_pending;
    QHash<int, QJsonObject> m_answers;
    int m_nextId = 1;
    QString m_error;
};
