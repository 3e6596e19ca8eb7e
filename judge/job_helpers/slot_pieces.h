// The pieces of the runner's box that a judging job makes once for all its runs: the kernel
// makes them slowly, the more so with many jobs at once. The runner joins or uses them
// (HOURVANE_NETWORK_FD, HOURVANE_GROUP_NAME) once it has seen that they hold nothing of the
// run before; the program never holds them.
#pragma once

#include <string>

namespace job_helpers {

/// A new network namespace that holds only its loopback interface, up, and that keeps no
/// figures of earlier connections (which a program could read back in a later run): its
/// descriptor (close-on-exec), or -1 where the system refuses one (not root). The caller stays
/// in its own namespace.
int make_slot_network();

/// The name of the job's group: "hourvane-PID-0", PID this process's own, which no run names its
/// own group, and which the runners sweep away once this process is gone.
std::string slot_group_name();

/// Removes the folders of the group of that name that runs made beside their groups, in every
/// control group hierarchy; those that are not there are no fault.
void remove_slot_group(const std::string& name);

}  // namespace job_helpers
