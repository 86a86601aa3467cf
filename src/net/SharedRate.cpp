#include "net/SharedRate.h"

#include <algorithm>

SharedRate::SharedRate(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SharedRate::LetWaitersGo);
}

void SharedRate::SetLimit(std::int64_t bytesPerSecond)
{
    m_bucket.SetRate(bytesPerSecond);
    if (!m_waiting.empty())
        m_timer.start(0);
}

bool SharedRate::Take(std::size_t bytes, const void *waiter, std::function<void()> letGo)
{
    if (m_bucket.Take(bytes))
        return true;
    const auto known = std::find_if(m_waiting.begin(), m_waiting.end(), [waiter](const auto &each) { return each.first == waiter; });
    if (known == m_waiting.end())
        m_waiting.emplace_back(waiter, std::move(letGo));
    if (!m_timer.isActive())
        m_timer.start(static_cast<int>(m_bucket.WaitMs()));
    return false;
}

void SharedRate::Forget(const void *waiter)
{
    std::erase_if(m_waiting, [waiter](const auto &each) { return each.first == waiter; });
    for (auto &each : m_goingNow) {
        if (each.first == waiter)
            each.second = nullptr;
    }
}

// Each goes in the order it came; one that finds the bucket in debt again waits anew,
// behind the others, so the connections share the rate in turn.
void SharedRate::LetWaitersGo()
{
    m_goingNow.swap(m_waiting);
    for (std::size_t i = 0; i < m_goingNow.size(); ++i) {
        // One that an earlier one's chunk ended has been forgotten meanwhile.
        if (const std::function<void()> letGo = std::exchange(m_goingNow[i].second, nullptr))
            letGo();
    }
    m_goingNow.clear();
}
