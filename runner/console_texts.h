// The runner's console texts: banner, usage, the error line, and the coprocessor notice.
//
// Portable code: no operating-system calls here.
#pragma once

#include "common/short_string.h"

/// The banner line and an empty line.
void write_banner();

/// "Usage:", the usage line and an empty line.
void write_usage();

/// "Error: wrong TIME value: " and the argument as given, as one line.
void write_time_error(StringView argument);

/// The same line for another setting: "Error: wrong " name " value: " and the value.
void write_value_error(StringView name, StringView value);

/// "Numeric co-processor required", as one line.
void write_coprocessor_required();
