// The run's second clock: the real-time clock's periodic interrupt (IRQ 8, INT 70h), which
// keeps time apart from everything a child can take of the first one (vector 08h, IRQ 0's
// mask, the timer chip's mode and rate).
#pragma once

/// Starts the second clock for a run, just before the child starts: the real-time clock's
/// periodic interrupt at 1024 a second, through the program's handler on INT 70h, which
/// chains to the one before it (the BIOS's, whose waits count the same interrupt).
void dos_second_clock_start();

/// Puts the real-time clock's registers and vector 70h back as the start found them.
void dos_second_clock_stop();

/// Asked at every timer tick that reaches the handler the program put on vector 08h: false
/// for one that comes before its time by the second clock (the timer chip was sped up),
/// which is then acknowledged and not passed on. Re-arms the second clock.
bool dos_second_clock_admits_tick();
