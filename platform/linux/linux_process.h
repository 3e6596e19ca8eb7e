// What the Linux process entry hands to the process services.
#pragma once

/// Keeps the arguments as main() received them, argument 0 being the program's own name.
void linux_set_arguments(int count, char** arguments);
