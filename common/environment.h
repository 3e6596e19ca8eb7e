// Environment lookup by name, as the programs ask for their settings.
//
// Portable code: no operating-system calls here.
#pragma once

#include "common/short_string.h"

/// The value of the first environment entry that begins with the requested name upper-cased
/// (letters a to z only, cut to 31 characters) and "=", compared case-sensitively: at most 255
/// characters. Empty when no entry matches.
String environment_value(StringView requested);
