#pragma once

#include "core/TickClock.h"

#include <cstddef>
#include <cstdint>

// One rate for the bytes of every transfer that shares the bucket. A chunk passes whole
// while the bucket is not in debt and leaves it in debt by what it held, so the sum keeps
// to the rate however many transfers draw on it, and no second passes more than the rate
// plus a quarter second's worth and one chunk. It starts empty: nothing passes early.
class TokenBucket final
{
public:
    explicit TokenBucket(const TickClock &clock);

    // Bytes per second; 0: no limit.
    void SetRate(std::int64_t bytesPerSecond);
    std::int64_t Rate() const { return m_rate; }
    // Whether the bytes may pass now; when they may, they are taken.
    bool Take(std::size_t bytes);
    // Milliseconds until something may pass again; 0 when it may now.
    std::uint32_t WaitMs();

private:
    void Refill();

    const TickClock &m_clock;
    std::int64_t m_rate = 0;
    std::int64_t m_tokens = 0;       // bytes that may pass; negative: the debt of the last chunk
    std::int64_t m_fraction = 0;     // of a byte, in thousandths, left over from the last refill
    std::uint32_t m_tick = 0;
};
