#pragma once

#include "core/TickClock.h"
#include "core/TokenBucket.h"

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// The one speed limit of the process: every media transfer, part and stream segment
// draws its body chunks from one token bucket. A chunk that may not pass is held by
// libcurl (its write callback pauses the handle) and let go from the event loop once the
// bucket allows, so the sum keeps to the rate however many connections run; limits per
// handle would let each connection have the whole rate.
class SharedRate final : public QObject
{
    Q_OBJECT

public:
    explicit SharedRate(QObject *parent = nullptr);

    // Bytes per second for every transfer; 0: none. Held chunks are let go at once, to
    // take the new rate.
    void SetLimit(std::int64_t bytesPerSecond);
    std::int64_t Limit() const { return m_bucket.Rate(); }
    // Whether a chunk of this size may pass now. When it may not, letGo is called once
    // from the event loop when something may pass again, and the waiter asks again.
    bool Take(std::size_t bytes, const void *waiter, std::function<void()> letGo);
    // The waiter is gone: it is never called.
    void Forget(const void *waiter);

private:
    void LetWaitersGo();

    SteadyTickClock m_clock;
    TokenBucket m_bucket{m_clock};
    QTimer m_timer;
    using Waiters = std::vector<std::pair<const void *, std::function<void()>>>;
    Waiters m_waiting;  // in the order they came
    Waiters m_goingNow; // being let go
};
