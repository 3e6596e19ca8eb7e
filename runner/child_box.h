// What the child's box holds beyond its processes: HOURVANE_TMP, HOURVANE_NETWORK,
// HOURVANE_HIDE, HOURVANE_SHOW and HOURVANE_REQUIRE_BOX; and the pieces of a caller's slot,
// HOURVANE_NETWORK_FD and HOURVANE_GROUP_NAME.
//
// Portable code: no operating-system calls here.
#pragma once

#include <cstdint>

#include "platform/program.h"

/// Reads the seven variables into the run's box. False, with the runner's value error line
/// written, for a HOURVANE_TMP that is not a positive decimal number.
bool child_box_read(platform::BoxRequest& request);

/// After a run whose start failed with platform::BOX_INCOMPLETE: one line on standard error
/// names what the box lacked, and the runner ends with that code as a run-time stop.
[[noreturn]] void child_box_stop(const platform::ProgramEnd& end);
