// The DOS process: its program segment prefix and what the start-up learnt about DOS.
#pragma once

#include <cstdint>

/// The program segment prefix, stored by the start-up before anything else runs.
extern "C" uint16_t dos_psp_segment;

/// The InDOS flag's value: how deep DOS is in calls at this moment.
uint8_t dos_in_dos_flag();

/// DOS's critical error flag, the byte before InDOS (DOS 3.1 and later): set while INT 24h
/// is being served.
uint8_t dos_critical_error_flag();

/// The running program's program segment prefix, by INT 21h 51h.
uint16_t dos_current_psp();
