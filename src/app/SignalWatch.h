#pragma once

#include <QObject>

class QSocketNotifier;

// Ctrl-C for a run without a window: the first SIGINT (or SIGTERM, SIGHUP) is told
// through the event loop
// (the handler only writes a byte to a pipe a socket notifier watches), so the work
// stops as any other event would stop it; a second one ends the process at once with
// status 130. One watch at a time; the default handling comes back with its end.
class SignalWatch final : public QObject
{
    Q_OBJECT

public:
    static constexpr int InterruptedStatus = 130;

    explicit SignalWatch(QObject *parent = nullptr);
    ~SignalWatch() override;

signals:
    void interrupted();

private:
    void OnReadable();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
};
