/*
 * Merges bursts of requests into one delayed call; the single-shot timer being active is what
 * marks a notice as pending.
 */
#include "net/PacedNotice.h"

PacedNotice::PacedNotice(std::function<void()> notify, int intervalMs)
    : m_notify(std::move(notify))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(intervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Run(); });
}

void PacedNotice::Request()
{
    // A running timer is not restarted, so steady requests cannot put the notice off.
    if (!m_timer.isActive())
        m_timer.start();
}

void PacedNotice::Flush()
{
    if (m_timer.isActive())
        Run();
}

void PacedNotice::Run()
{
    // Stopped first, so a Request made inside the notice starts a new interval.
    m_timer.stop();
    m_notify();
}
