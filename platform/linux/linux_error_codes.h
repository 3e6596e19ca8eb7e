// The one mapping of Linux error numbers to the codes of the file services.
#pragma once

#include <cstdint>

/// The code for errno value error. With path, a missing file whose directory is missing too
/// is 3 (path not found) rather than 2.
uint16_t linux_error_code(int error, const char* path = nullptr);
