#pragma once

#include <QTimer>

#include <functional>

// Runs its notice from the event loop at most once per interval, however often it is
// asked for: whatever a screen shows of fast-changing counts is refreshed at the pace a
// person can read, from the latest counts, and never holds up the work that changes them.
class PacedNotice final
{
public:
    static constexpr int DisplayIntervalMs = 100;

    explicit PacedNotice(std::function<void()> notify, int intervalMs = DisplayIntervalMs);

    // The notice runs at the end of the current interval.
    void Request();
    // Runs a pending notice now, so final counts are shown at once.
    void Flush();

private:
    void Run();

    QTimer m_timer;
    std::function<void()> m_notify;
};
