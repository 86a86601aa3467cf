/*
 * Derives a wrapping millisecond counter from the steady clock by keeping the low 32 bits.
 */
#include "core/TickClock.h"

#include <chrono>

std::uint32_t SteadyTickClock::TickCount() const
{
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}
