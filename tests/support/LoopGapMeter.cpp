/*
 * Measures the longest gap between ticks of a 10 ms timer, in this thread's CPU time and in wall
 * time. The constructor sets both starting points, and Tick closes one gap and opens the next.
 * LongestWorkMs must run on the thread that built the meter, since WorkedMs reads the calling
 * thread's clock.
 */
#include "support/LoopGapMeter.h"

#include <algorithm>
#include <ctime>

namespace {

double WorkedMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

} // namespace

LoopGapMeter::LoopGapMeter()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { Tick(); });
    m_clock.start();
    m_lastWork = WorkedMs();
    m_timer.start();
}

double LoopGapMeter::LongestWorkMs() const
{
    // Counts the gap still open, for a caller that asks before the next tick.
    return std::max(m_longestWork, WorkedMs() - m_lastWork);
}

qint64 LoopGapMeter::LongestWallMs() const
{
    return std::max(m_longestWall, m_clock.elapsed() - m_lastWall);
}

void LoopGapMeter::Tick()
{
    const double worked = WorkedMs();
    m_longestWork = std::max(m_longestWork, worked - m_lastWork);
    m_lastWork = worked;
    const qint64 now = m_clock.elapsed();
    m_longestWall = std::max(m_longestWall, now - m_lastWall);
    m_lastWall = now;
}
