// The runner's command line: the arguments as the platform delivers them, and the child's
// path and command tail built from them.
//
// Portable code: no operating-system calls here.
#pragma once

#include <cstdint>

#include "common/short_string.h"

/// The index-th argument (1-based) as a short string, cut at 255 characters; empty past the last.
String command_argument(uint16_t index);

/// The child command tail: every argument from the third on, each followed by one blank, the
/// whole cut at 255 characters. Empty with two arguments.
String child_command_tail();
