// The small PC that the Linux platform layer keeps in memory: what the tick source hands to it.
#pragma once

#include <cstdint>

/// Raises count timer ticks one after the other, each dispatched through vector 08h as the
/// hardware does, then draws the countdown corner if its cells changed.
void linux_raise_ticks(uint32_t count);
