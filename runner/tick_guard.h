// The tick guard: counts timer ticks against the time limit, shows the seconds left in the
// screen corner, terminates the child when the limit is used up, and puts every interrupt
// vector back when it is stopped.
//
// Portable code: no operating-system calls here; the PC is reached through platform.h only.
#pragma once

#include <cstdint>

/// Ticks allowed for seconds: seconds times 18.2 in extended precision, to nearest (ties to
/// even); run-time stop 207 when the result does not fit 32-bit signed.
int32_t tick_limit_for(int32_t seconds);

/// Ticks allowed for a wall limit of milliseconds: the milliseconds times 18.2, divided by
/// 1000, in extended precision, to nearest, and at least 1.
int32_t tick_limit_for_milliseconds(uint32_t milliseconds);

/// Computes the tick limit (stop 207 before anything is touched) from seconds, or from
/// wall_ms where it is not 0, snapshots the vector table and installs the tick handler on the
/// timer tick. Counting begins here.
void tick_guard_start(int32_t seconds, uint32_t wall_ms = 0);

/// Gives the timer tick back, copies the snapshot back over the whole vector table, and
/// returns the elapsed ticks: tick limit - ticks left.
int32_t tick_guard_stop();

/// After the stop: true when the run used up its limit (ticks left 0 or below), so that the
/// elapsed ticks are the tick limit itself, whether the child was terminated or ended in the
/// interval after its last counted tick.
bool tick_guard_limit_used_up();

/// The handler on the timer tick: chains to the previous handler first, then counts, shows
/// the countdown every 18 ticks, or terminates the child.
void tick_guard_on_tick();
