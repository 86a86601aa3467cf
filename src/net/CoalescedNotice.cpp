/*
 * Merges a burst of requests into one queued call on the owner's thread.
 */
#include "net/CoalescedNotice.h"

CoalescedNotice::CoalescedNotice(QObject &owner, std::function<void()> notify)
    : m_owner(owner)
    , m_notify(std::move(notify))
{
}

void CoalescedNotice::Request()
{
    if (m_pending)
        return;
    m_pending = true;
    // Dropped with the owner, if it goes first.
    QMetaObject::invokeMethod(
        &m_owner,
        [this] {
            // Cleared first, so a request made inside m_notify queues another call.
            m_pending = false;
            m_notify();
        },
        Qt::QueuedConnection);
}
