#pragma once

#include <cstdint>

// A millisecond tick counter that wraps like the system's; injectable so tests can fix
// elapsed times.
class TickClock
{
public:
    virtual ~TickClock() = default;
    virtual std::uint32_t TickCount() const = 0;
};

class SteadyTickClock final : public TickClock
{
public:
    std::uint32_t TickCount() const override;
};
