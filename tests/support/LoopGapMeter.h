#pragma once

#include <QElapsedTimer>
#include <QTimer>

// The longest the event loop went without running a timer due every 10 ms: in time this
// thread worked (what the program holds the window for, whatever else the machine
// runs), and on the wall clock.
class LoopGapMeter final
{
public:
    LoopGapMeter();

    double LongestWorkMs() const;
    qint64 LongestWallMs() const;

private:
    void Tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_lastWork = 0;
    double m_longestWork = 0;
    qint64 m_lastWall = 0;
    qint64 m_longestWall = 0;
};
