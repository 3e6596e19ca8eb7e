// The runner's main flow: the command line, the child's run under the tick guard, the run log.
//
// Portable code: no operating-system calls here.
#pragma once

#include <cstdint>

/// Runs the whole main flow after the program start; returns the exit status.
uint8_t runner_main();
