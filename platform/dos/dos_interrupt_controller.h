// The PC's interrupt controllers and timer chip, as a run finds them and leaves them.
#pragma once

#include <cstdint>

/// The two controllers' masks: the master's in the low byte, the slave's in the high byte.
uint16_t dos_interrupt_masks();
void dos_interrupt_masks_set(uint16_t masks);

/// Unmasks the lines the runner's two clocks come by: the timer (IRQ 0), the cascade (IRQ 2)
/// and the real-time clock (IRQ 8).
void dos_clock_lines_unmask();

/// True when a hardware interrupt is in service at the interrupt controllers: its handler has
/// not yet said its end of interrupt.
bool dos_interrupt_in_service();

/// From the main flow, where no handler can be running: ends every interrupt that a program
/// left in service (one that ended itself inside a handler), which would hold back every line
/// of lower priority, the timer's among them, for good.
void dos_interrupts_left_in_service_end();

/// Sets the timer chip's channel 0 to the PC's standard rate, the one the BIOS ticks are
/// counted in (mode 3, divisor 65536, about 18.2 a second).
void dos_timer_standard_rate();

/// Ends the timer's interrupt (IRQ 0) at the master controller, for a tick that is not passed
/// on to the handler that would have ended it.
void dos_timer_interrupt_end();
