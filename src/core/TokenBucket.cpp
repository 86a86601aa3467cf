#include "core/TokenBucket.h"

#include <algorithm>

namespace {

// The most a bucket holds after a quiet spell: a quarter second's worth, so the rate
// holds over any second while late wake-ups lose nothing.
std::int64_t Capacity(std::int64_t rate)
{
    return std::max<std::int64_t>(rate / 4, 1);
}

} // namespace

TokenBucket::TokenBucket(const TickClock &clock)
    : m_clock(clock)
    , m_tick(clock.TickCount())
{
}

void TokenBucket::SetRate(std::int64_t bytesPerSecond)
{
    Refill();
    m_rate = std::max<std::int64_t>(bytesPerSecond, 0);
    m_tokens = std::min<std::int64_t>(m_tokens, 0);
    m_fraction = 0;
}

void TokenBucket::Refill()
{
    const std::uint32_t now = m_clock.TickCount();
    // More than a second fills any bucket; the cap keeps the product in range.
    const std::int64_t elapsed = std::min<std::uint32_t>(now - m_tick, 1000);
    m_tick = now;
    if (m_rate == 0)
        return;
    const std::int64_t thousandths = elapsed * m_rate + m_fraction;
    m_tokens = std::min(m_tokens + thousandths / 1000, Capacity(m_rate));
    m_fraction = m_tokens == Capacity(m_rate) ? 0 : thousandths % 1000;
}

bool TokenBucket::Take(std::size_t bytes)
{
    if (m_rate == 0)
        return true;
    Refill();
    if (m_tokens < 0)
        return false;
    m_tokens -= static_cast<std::int64_t>(std::min<std::size_t>(bytes, std::size_t{1} << 40));
    return true;
}

std::uint32_t TokenBucket::WaitMs()
{
    if (m_rate == 0)
        return 0;
    Refill();
    if (m_tokens >= 0)
        return 0;
    const std::int64_t thousandths = -m_tokens * 1000 - m_fraction;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>((thousandths + m_rate - 1) / m_rate, 1, 1000));
}
