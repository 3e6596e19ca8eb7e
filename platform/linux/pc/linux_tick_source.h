// The timer ticks on Linux: a monotonic-clock timer that raises interrupt 08h at the PC's rate.
#pragma once

/// Starts raising ticks at the PC's rate, 1193182/65536 a second, counted from now on the
/// monotonic clock: tick n falls due n * 65536 / 1193182 s after the start. Ticks that fall due
/// while delivery is held back are all raised when it resumes. Returns 0, also when it already
/// runs, or the errno of the timer that could not be made (EAGAIN where the pending-signal
/// limit allows none); nothing is raised then.
int linux_tick_source_start();

/// Holds back tick delivery until linux_tick_source_resume(); the two pair up.
void linux_tick_source_hold();
void linux_tick_source_resume();
