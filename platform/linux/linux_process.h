// What the Linux process entry hands to the process services.
#pragma once

#include <cstdint>

/// Keeps the arguments as main() received them, argument 0 being the program's own name.
void linux_set_arguments(int count, char** arguments);

/// Has process_exit() call step with the exit status just before the process ends; a later
/// call replaces step. The program layer reaps what a run left there, and may end
/// the process by a signal of its own instead.
void linux_process_at_exit(void (*step)(uint8_t status));
