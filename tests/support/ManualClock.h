#pragma once

#include "core/TickClock.h"

// A clock that moves only when the test says so.
class ManualClock final : public TickClock
{
public:
    std::uint32_t TickCount() const override { return now; }
    std::uint32_t now = 1000;
};
