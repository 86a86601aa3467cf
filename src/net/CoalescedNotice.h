#pragma once

#include <QObject>

#include <functional>

// Emits a notice from the event loop, at most once per turn however often it is asked
// for, so its receivers never run inside the call that caused it.
class CoalescedNotice final
{
public:
    CoalescedNotice(QObject &owner, std::function<void()> notify);

    void Request();

private:
    QObject &m_owner;
    std::function<void()> m_notify;
    bool m_pending = false;
};
